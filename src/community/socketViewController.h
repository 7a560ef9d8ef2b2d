#pragma once

#include <QPointer>

#include "BaseViewController.h"
#include "TcpSocket.h"

class ManagedObjectContext;

// The base of the community screens: a screen with the back button and request slot of
// BaseViewController that also carries the chat store's context, which it hands on to every
// screen it opens. The screens reach the chat connection only through AppDelegate.
class socketViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit socketViewController(const QString &nibName = QString(), QObject *parent = nullptr);

    ManagedObjectContext *managedObjectContext() const { return m_managedObjectContext; }
    void setManagedObjectContext(ManagedObjectContext *context) { m_managedObjectContext = context; }

    // A socket reference kept for the screens; nothing reads or writes through it.
    TcpSocket *client() const { return m_client; }
    void setClient(TcpSocket *client) { m_client = client; }

    // Hands this screen's context to a screen it is about to open (when that one is a
    // community screen too).
    void handOnContext(ViewController *next) const;
    // Hands next this screen's context and pushes it onto this screen's navigation stack;
    // without a stack, next is deleted.
    void pushScreen(ViewController *next);

private:
    // Owned by AppDelegate, which outlives every screen.
    ManagedObjectContext *m_managedObjectContext = nullptr;
    QPointer<TcpSocket> m_client;
};
