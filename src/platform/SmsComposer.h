#pragma once

#include <QPointer>
#include <QStringList>

#include "ViewController.h"
#include "WeakDelegate.h"

class SmsComposer;
class QLineEdit;
class QPlainTextEdit;

// Told how the user left the text-message composer; the delegate dismisses it.
class SmsComposerDelegate
{
public:
    enum Result { Cancelled, Sent, Failed };
    virtual ~SmsComposerDelegate() = default;
    virtual void messageComposeViewController(SmsComposer *controller, Result result) = 0;
};

// A small text-message form shown as a modal screen: recipients and body, with "取消" and
// "发送". A sent message goes to the outbox (channel "sms") with the recipients and the body
// as the user left them; when the outbox cannot be written the result is Failed. The app
// asks canSendText() before offering it. One result per composer.
class SmsComposer : public ViewController
{
    Q_OBJECT
public:
    explicit SmsComposer(QObject *parent = nullptr);

    static bool canSendText();

    void setMessageComposeDelegate(SmsComposerDelegate *delegate);
    SmsComposerDelegate *messageComposeDelegate() const;

    void setRecipients(const QStringList &to);
    QStringList recipients() const;
    void setBody(const QString &body);
    QString body() const;

    // The form's buttons (tests press them as a user would).
    void send();
    void cancel();

protected:
    void loadView() override;

private:
    void finish(SmsComposerDelegate::Result result);

    WeakDelegate<SmsComposerDelegate> m_delegate;
    QStringList m_to;
    QString m_body;
    bool m_finished = false;
    QPointer<QLineEdit> m_toEdit;
    QPointer<QPlainTextEdit> m_bodyEdit;
};
