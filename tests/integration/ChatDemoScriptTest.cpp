// The README's chat demo, as a person would run it on a fresh home against fresh stand-ins:
// the hub signs in with the demo account's login, the waiting messages make conversations,
// and the first conversation answers one of them.
#include <QImage>

#include <gtest/gtest.h>

#include "BussinessUtil.h"
#include "ChatServerService.h"
#include "ReadmeScript.h"

namespace {

using ChatDemoScript = AppProcessFixture;

} // namespace

TEST_F(ChatDemoScript, TheFirstConversationOpensAndTheTextGoesOut)
{
    const QString script = readmeScript(QStringLiteral("# chat demo"));
    ASSERT_TRUE(script.contains(QLatin1String("tap chatCell0"))) << "the README shows the demo";
    QString output;
    ASSERT_TRUE(runWithDemoLogin(script, QStringLiteral("chat.txt"), &output));
    EXPECT_EQ(m_app.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(QImage(m_dir.path() + QStringLiteral("/chat.png")).size(), QSize(320, 480));

    // The text went to one of the friends who wrote (both are offline: it waits for them).
    ChatServerService *chat = standin().part<ChatServerService>();
    QStringList sent;
    for (const QString &friendId : {QStringLiteral("10002"), QStringLiteral("10005")}) {
        for (const QByteArray &frame : chat->queued(friendId)) {
            const QVariantMap message = BussinessUtil::receiveDataParse(frame);
            if (message.value(QStringLiteral("command")).toInt() == 3)
                sent << message.value(QStringLiteral("content")).toString();
        }
    }
    EXPECT_EQ(sent, QStringList{QStringLiteral("今晚八点见[微笑]，不见不散")}) << output.toStdString();
}
