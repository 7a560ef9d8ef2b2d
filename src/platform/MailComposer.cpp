/*
 * Collects a mail's recipients, subject and body, and reports to a delegate how the user left the
 * form. The fields live in members until loadView builds the form; after that the getters read the
 * edits, and the setters write both the member and the edit. send packs the current fields into a
 * JSON object for the outbox's "mail" channel, and cancel reports a cancellation. Both go through
 * finish, which tells the delegate at most once.
 */
#include "MailComposer.h"

#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Button.h"
#include "Environment.h"
#include "Outbox.h"
#include "TopBarScreen.h"

MailComposer::MailComposer(QObject *parent) : ViewController(parent) {}

bool MailComposer::canSendMail()
{
    return Environment::instance().canSendMail();
}

void MailComposer::setMailComposeDelegate(MailComposerDelegate *delegate)
{
    m_delegate = delegate;
}

MailComposerDelegate *MailComposer::mailComposeDelegate() const
{
    return m_delegate.get();
}

void MailComposer::setToRecipients(const QStringList &to)
{
    m_to = to;
    // The edit exists only after loadView; until then the list is kept in m_to and seeds the edit
    // when the form is built.
    if (m_toEdit)
        m_toEdit->setText(to.join(QStringLiteral(", ")));
}

QStringList MailComposer::toRecipients() const
{
    return m_toEdit ? recipientList(m_toEdit->text()) : m_to;
}

QStringList MailComposer::recipientList(const QString &typed)
{
    QStringList out;
    // SkipEmptyParts drops the empty parts between adjacent commas, and the trimmed check drops
    // blank ones: "a, ,b,," gives "a", " ", "b", of which only "a" and "b" are kept.
    for (const QString &part : typed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    return out;
}

void MailComposer::setSubject(const QString &subject)
{
    m_subject = subject;
    if (m_subjectEdit)
        m_subjectEdit->setText(subject);
}

QString MailComposer::subject() const
{
    return m_subjectEdit ? m_subjectEdit->text() : m_subject;
}

void MailComposer::setMessageBody(const QString &body, bool isHTML)
{
    m_body = body;
    // The HTML flag is only stored and sent along; the body edit shows the text as plain text
    // either way.
    m_isHTML = isHTML;
    if (m_bodyEdit)
        m_bodyEdit->setPlainText(body);
}

QString MailComposer::messageBody() const
{
    return m_bodyEdit ? m_bodyEdit->toPlainText() : m_body;
}

void MailComposer::loadView()
{
    const TopBarScreen screen = makeTopBarScreen(
        QStringLiteral("mailBar"),
        QStringLiteral("background: rgb(246,246,246); border-bottom: 1px solid rgb(200,200,200);"), 8);
    QWidget *root = screen.root;
    QVBoxLayout *layout = screen.layout;
    const QColor blue(0, 122, 255);
    Button *cancelButton = makeTopBarButton(screen.bar, QStringLiteral("取消"), blue, 60);
    cancelButton->setObjectName(QStringLiteral("mailCancel"));
    auto *title = new QLabel(QStringLiteral("新邮件"), screen.bar);
    title->setAlignment(Qt::AlignCenter);
    Button *sendButton = makeTopBarButton(screen.bar, QStringLiteral("发送"), blue, 60);
    sendButton->setObjectName(QStringLiteral("mailSend"));
    screen.barLayout->addWidget(cancelButton);
    // The title takes the stretch, so the two buttons sit at the bar's ends.
    screen.barLayout->addWidget(title, 1);
    screen.barLayout->addWidget(sendButton);

    auto *form = new QFormLayout;
    form->setContentsMargins(10, 8, 10, 8);
    // Values set before the view was loaded seed the fields.
    m_toEdit = new QLineEdit(m_to.join(QStringLiteral(", ")), root);
    m_subjectEdit = new QLineEdit(m_subject, root);
    form->addRow(QStringLiteral("收件人:"), m_toEdit);
    form->addRow(QStringLiteral("主题:"), m_subjectEdit);
    layout->addLayout(form);
    m_bodyEdit = new QPlainTextEdit(root);
    m_bodyEdit->setPlainText(m_body);
    layout->addWidget(m_bodyEdit, 1);

    connect(cancelButton, &QAbstractButton::clicked, this, &MailComposer::cancel);
    connect(sendButton, &QAbstractButton::clicked, this, &MailComposer::send);
    setView(root);
}

void MailComposer::send()
{
    QJsonObject mail;
    // The getters are used so that what the user typed is sent, not the values set before the form
    // was shown.
    mail.insert(QStringLiteral("to"), QJsonArray::fromStringList(toRecipients()));
    mail.insert(QStringLiteral("subject"), subject());
    mail.insert(QStringLiteral("body"), messageBody());
    mail.insert(QStringLiteral("html"), m_isHTML);
    // The outcome depends only on whether Outbox::append succeeds; the form is not closed here,
    // since the delegate dismisses it.
    if (Outbox::append(QStringLiteral("mail"), mail))
        finish(MailComposerDelegate::Sent, QString());
    else
        finish(MailComposerDelegate::Failed, QStringLiteral("the outbox cannot be written"));
}

void MailComposer::cancel()
{
    finish(MailComposerDelegate::Cancelled, QString());
}

void MailComposer::finish(MailComposerDelegate::Result result, const QString &error)
{
    // m_finished is never reset, so a second press of either button (or 发送 after 取消) reports
    // nothing more.
    if (m_finished)
        return;
    m_finished = true;
    // With no delegate the result is dropped, but the composer still counts as finished.
    if (MailComposerDelegate *d = mailComposeDelegate())
        d->mailComposeController(this, result, error);
}
