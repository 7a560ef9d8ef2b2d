/*
 * Tests for MailComposer and SmsComposer, which report one result to their delegate and on a send
 * append a JSON record to the shared Outbox file. The tests check that texts are stored verbatim,
 * that a composer answers only once, that a failed write reports Failed, and that a deleted
 * delegate hears nothing. Outbox::records() reads the file line by line, skips lines that are not
 * JSON objects, and can filter by channel. The fixture clears the Outbox before and after each
 * test because the file persists on disk.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include "Environment.h"
#include "MailComposer.h"
#include "Outbox.h"
#include "SmsComposer.h"

namespace {

// Collects every result reported, so the tests can check that each composer answers exactly once.
struct Recorder : QObject, MailComposerDelegate
{
    QList<Result> results;
    void mailComposeController(MailComposer *, Result result, const QString &) override { results.append(result); }
};

class MailComposerTest : public ::testing::Test
{
protected:
    void SetUp() override { Outbox::clear(); }
    void TearDown() override { Outbox::clear(); }
};

TEST_F(MailComposerTest, SendsSubjectAndBodyAsTheyAre)
{
    // Texts that would change a mailto: address if they were pasted into one.
    const QString subject = QStringLiteral("活动 & 新闻?body=x");
    // Contains ? & = and # so the stored body proves nothing was parsed or escaped as a URL.
    const QString body = QStringLiteral("http://example.org/a?b=1&subject=evil#top");
    Recorder recorder;
    MailComposer composer;
    composer.setMailComposeDelegate(&recorder);
    composer.setSubject(subject);
    composer.setMessageBody(body, false);
    composer.view(); // the form shows what was set
    composer.send();

    EXPECT_EQ(recorder.results, QList<MailComposerDelegate::Result>{MailComposerDelegate::Sent});
    const auto mails = Outbox::records(QStringLiteral("mail"));
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("subject").toString(), subject);
    EXPECT_EQ(mails[0].value("body").toString(), body);
    // setMessageBody(body, false) marks the body as plain text, and the record keeps that as html
    // false.
    EXPECT_FALSE(mails[0].value("html").toBool());
    // The Outbox file must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(Outbox::path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Cancel after a send is ignored, since the composer has already given its single answer.
    composer.cancel(); // one answer per composer
    EXPECT_EQ(recorder.results.size(), 1);
}

TEST_F(MailComposerTest, CancelSendsNothing)
{
    Recorder recorder;
    MailComposer composer;
    composer.setMailComposeDelegate(&recorder);
    composer.setSubject(QStringLiteral("s"));
    composer.cancel();
    EXPECT_EQ(recorder.results, QList<MailComposerDelegate::Result>{MailComposerDelegate::Cancelled});
    EXPECT_TRUE(Outbox::records().isEmpty());
}

struct SmsRecorder : QObject, SmsComposerDelegate
{
    QList<Result> results;
    void messageComposeViewController(SmsComposer *, Result result) override { results.append(result); }
};

TEST_F(MailComposerTest, TextMessagesGoToTheOutboxOnceAndOnlyWhenSent)
{
    {
        SmsRecorder recorder;
        SmsComposer composer;
        composer.setMessageComposeDelegate(&recorder);
        composer.setRecipients({QStringLiteral("13800000000")});
        composer.setBody(QStringLiteral("邀请码：a&b=c"));
        composer.view();
        composer.send();
        composer.cancel();
        EXPECT_EQ(recorder.results, QList<SmsComposerDelegate::Result>{SmsComposerDelegate::Sent});
        const auto texts = Outbox::records(QStringLiteral("sms"));
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0].value("body").toString(), QStringLiteral("邀请码：a&b=c"));
        EXPECT_EQ(texts[0].value("to").toArray().first().toString(), QStringLiteral("13800000000"));
    }
    {
        SmsRecorder recorder;
        SmsComposer composer;
        composer.setMessageComposeDelegate(&recorder);
        composer.cancel();
        EXPECT_EQ(recorder.results, QList<SmsComposerDelegate::Result>{SmsComposerDelegate::Cancelled});
        // The Outbox is not cleared between these blocks, so the one record is still the send from
        // the first block, and cancel has added none.
        EXPECT_EQ(Outbox::records(QStringLiteral("sms")).size(), 1);
    }
    {
        // An outbox that cannot be written is a failed send, never a sent one.
        QFile::remove(Outbox::path());
        // A directory at the Outbox path makes the append fail, which must come back as Failed.
        ASSERT_TRUE(QDir().mkpath(Outbox::path()));
        SmsRecorder recorder;
        SmsComposer composer;
        composer.setMessageComposeDelegate(&recorder);
        composer.send();
        EXPECT_EQ(recorder.results, QList<SmsComposerDelegate::Result>{SmsComposerDelegate::Failed});
        QDir(Outbox::path()).removeRecursively();
    }
    {
        // A delegate that is gone hears nothing.
        SmsComposer composer;
        auto *recorder = new SmsRecorder;
        composer.setMessageComposeDelegate(recorder);
        // The delegate is deleted before send, and the send must not reach it.
        delete recorder;
        composer.send();
    }
    Environment::instance().setCanSendText(false);
    // canSendText() follows the Environment flag each time it is called.
    EXPECT_FALSE(SmsComposer::canSendText());
    Environment::instance().setCanSendText(true);
    EXPECT_TRUE(SmsComposer::canSendText());
}

TEST_F(MailComposerTest, OutboxSkipsDamagedLines)
{
    // Each append writes one JSON line whose channel field is the given name.
    ASSERT_TRUE(Outbox::append(QStringLiteral("wechat"), {{"text", "one"}}));
    {
        QFile f(Outbox::path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Neither line is a JSON object, so records() skips both and keeps only the two real
        // records on either side.
        f.write("not json\n[1,2]\n");
    }
    ASSERT_TRUE(Outbox::append(QStringLiteral("weibo"), {{"text", "two"}}));
    const auto all = Outbox::records();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value("channel").toString(), "wechat");
    EXPECT_EQ(all[1].value("text").toString(), "two");
    EXPECT_EQ(Outbox::records(QStringLiteral("weibo")).size(), 1);
}

} // namespace
