#pragma once

#include <QStringList>

#include "ViewController.h"
#include "WeakDelegate.h"

class MailComposer;
class QLineEdit;
class QPlainTextEdit;

// Told how the user left the composer; the delegate dismisses it.
class MailComposerDelegate
{
public:
    enum Result { Cancelled, Saved, Sent, Failed };
    virtual ~MailComposerDelegate() = default;
    virtual void mailComposeController(MailComposer *controller, Result result, const QString &error) = 0;
};

// A small mail form shown as a modal screen: recipients, subject and body, with "取消" and
// "发送". The fields are data: nothing of them is put together into an address. A sent
// mail goes to the outbox (channel "mail"). The app asks canSendMail() before offering it.
class MailComposer : public ViewController
{
    Q_OBJECT
public:
    explicit MailComposer(QObject *parent = nullptr);

    static bool canSendMail();
    // The addresses of a typed recipients line: split at commas, blanks trimmed, empty
    // parts left out (shared with the text-message composer).
    static QStringList recipientList(const QString &typed);

    void setMailComposeDelegate(MailComposerDelegate *delegate);
    MailComposerDelegate *mailComposeDelegate() const;

    void setToRecipients(const QStringList &to);
    QStringList toRecipients() const;
    void setSubject(const QString &subject);
    QString subject() const;
    void setMessageBody(const QString &body, bool isHTML);
    QString messageBody() const;
    bool isBodyHTML() const { return m_isHTML; }

    // The form's buttons (tests press them as a user would).
    void send();
    void cancel();

protected:
    void loadView() override;

private:
    void finish(MailComposerDelegate::Result result, const QString &error);

    WeakDelegate<MailComposerDelegate> m_delegate;
    QStringList m_to;
    QString m_subject;
    QString m_body;
    bool m_isHTML = false;
    bool m_finished = false;
    QPointer<QLineEdit> m_toEdit;
    QPointer<QLineEdit> m_subjectEdit;
    QPointer<QPlainTextEdit> m_bodyEdit;
};
