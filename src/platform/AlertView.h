#pragma once

#include <QStringList>

#include "ModalOverlay.h"

class AlertView;

// Answer of an alert: which button the user tapped (the cancel button is index 0 when
// there is one, the other buttons follow in order).
class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertView(AlertView *alertView, int buttonIndex) = 0;
};

// A non-blocking alert centred over the key window on a dimmed background. The box keeps a
// margin to the screen's edges: a long title or message scrolls inside it (view
// "alertTexts") and the buttons always show. show() returns at once; a tap on a button closes the alert, then answers the delegate and clicked().
// The alert deletes itself once closed. A delegate that is a QObject and has gone away by
// then is not called.
class AlertView : public ModalOverlay
{
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {},
              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setDelegate(AlertViewDelegate *delegate);
    AlertViewDelegate *delegate() const;

    int firstOtherButtonIndex() const;

    // Alerts on screen now, oldest first (tests find them here).
    static QList<AlertView *> visibleAlerts();
    static AlertView *visibleAlert();

protected:
    void build() override;
    void answerDelegate(int buttonIndex) override;

    QString m_title;
    QString m_message;
    AlertViewDelegate *m_delegate = nullptr;
};
