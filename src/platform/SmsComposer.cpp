/*
 * Builds a text-message form and reports exactly one result to a delegate. Recipients and body sit
 * in m_to and m_body until loadView creates the editors. After that the editors hold the live
 * values, and the setters write to both. send packs the current recipients and body into a JSON
 * object and appends it to the outbox. send and cancel both end in finish, which reports the first
 * result and ignores any later call.
 */
#include "SmsComposer.h"

#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Button.h"
#include "Environment.h"
#include "MailComposer.h"
#include "Outbox.h"
#include "TopBarScreen.h"

SmsComposer::SmsComposer(QObject *parent) : ViewController(parent) {}

bool SmsComposer::canSendText()
{
    return Environment::instance().canSendText();
}

void SmsComposer::setMessageComposeDelegate(SmsComposerDelegate *delegate)
{
    m_delegate = delegate;
}

SmsComposerDelegate *SmsComposer::messageComposeDelegate() const
{
    return m_delegate.get();
}

void SmsComposer::setRecipients(const QStringList &to)
{
    m_to = to;
    if (m_toEdit)
        m_toEdit->setText(to.join(QStringLiteral(", ")));
}

QStringList SmsComposer::recipients() const
{
    // Once the view exists, the line edit's text is parsed again on each call, so whatever the
    // user typed wins over the list given to setRecipients.
    return m_toEdit ? MailComposer::recipientList(m_toEdit->text()) : m_to;
}

void SmsComposer::setBody(const QString &body)
{
    m_body = body;
    if (m_bodyEdit)
        m_bodyEdit->setPlainText(body);
}

QString SmsComposer::body() const
{
    return m_bodyEdit ? m_bodyEdit->toPlainText() : m_body;
}

void SmsComposer::loadView()
{
    const TopBarScreen screen = makeTopBarScreen(
        QStringLiteral("smsBar"),
        QStringLiteral("background: rgb(246,246,246); border-bottom: 1px solid rgb(200,200,200);"), 8);
    const QColor blue(0, 122, 255);
    Button *cancelButton = makeTopBarButton(screen.bar, QStringLiteral("取消"), blue, 60);
    cancelButton->setObjectName(QStringLiteral("smsCancel"));
    auto *title = new QLabel(QStringLiteral("新信息"), screen.bar);
    title->setAlignment(Qt::AlignCenter);
    Button *sendButton = makeTopBarButton(screen.bar, QStringLiteral("发送"), blue, 60);
    sendButton->setObjectName(QStringLiteral("smsSend"));
    screen.barLayout->addWidget(cancelButton);
    screen.barLayout->addWidget(title, 1);
    screen.barLayout->addWidget(sendButton);

    auto *form = new QFormLayout;
    form->setContentsMargins(10, 8, 10, 8);
    // The editors start from whatever was set before the view loaded.
    m_toEdit = new QLineEdit(m_to.join(QStringLiteral(", ")), screen.root);
    m_toEdit->setObjectName(QStringLiteral("smsTo"));
    form->addRow(QStringLiteral("收件人:"), m_toEdit);
    screen.layout->addLayout(form);
    m_bodyEdit = new QPlainTextEdit(screen.root);
    m_bodyEdit->setObjectName(QStringLiteral("smsBody"));
    m_bodyEdit->setPlainText(m_body);
    screen.layout->addWidget(m_bodyEdit, 1);

    connect(cancelButton, &QAbstractButton::clicked, this, &SmsComposer::cancel);
    connect(sendButton, &QAbstractButton::clicked, this, &SmsComposer::send);
    setView(screen.root);
}

void SmsComposer::send()
{
    QJsonObject message;
    message.insert(QStringLiteral("to"), QJsonArray::fromStringList(recipients()));
    message.insert(QStringLiteral("body"), body());
    // The boolean returned by Outbox::append picks Sent or Failed.
    finish(Outbox::append(QStringLiteral("sms"), message) ? SmsComposerDelegate::Sent : SmsComposerDelegate::Failed);
}

void SmsComposer::cancel()
{
    finish(SmsComposerDelegate::Cancelled);
}

void SmsComposer::finish(SmsComposerDelegate::Result result)
{
    // A second press of either button after the first result reports nothing.
    if (m_finished)
        return;
    m_finished = true;
    // If the delegate is already gone, the result is dropped, but the composer still counts as
    // finished.
    if (SmsComposerDelegate *d = messageComposeDelegate())
        d->messageComposeViewController(this, result);
}
