// The invitation-code screen and the invited list.
#include <QJsonArray>
#include <QJsonObject>

#include "GiftTestSupport.h"
#include "ScreenGallery.h"
#include "ScrollView.h"
#include "TableView.h"
#include "TextField.h"
#include "invitatedViewController.h"
#include "receiveInviteGiftController.h"

namespace {

class invitationScreensTest : public GiftScreensFixture
{
protected:
    receiveInviteGiftController *openCode(const QString &code)
    {
        auto *screen = new receiveInviteGiftController;
        screen->setCodeStr(code);
        screen->setTownArray(QJsonArray{QJsonObject{{"cname", "电信一区·赤壁"}}, QJsonObject{{"cname", "网通一区·长坂坡"}}});
        return pushed(screen);
    }
    invitatedViewController *openList(int n)
    {
        QJsonArray invited;
        for (int i = 0; i < n; ++i)
            invited.append(QJsonObject{{"uid", QString::number(10002 + i)}, {"key", QStringLiteral("SLYQ-%1").arg(i)}});
        auto *screen = new invitatedViewController;
        screen->setInviteArray(invited);
        return pushed(screen);
    }
};

} // namespace

TEST_F(invitationScreensTest, TheCodeGoesAsTypedAndTheReplyIsShown)
{
    seedLogin(QStringLiteral("10002"));
    receiveInviteGiftController *screen = openCode(QStringLiteral("YQ0001"));
    EXPECT_EQ(screen->title(), QStringLiteral("特权礼包"));
    EXPECT_EQ(screen->theTextField()->text(), QStringLiteral("YQ0001"));
    ASSERT_EQ(screen->theTableView()->numberOfRows(0), 2);
    screen->didSelectRow(screen->theTableView(), IndexPath::forRow(1, 0));
    EXPECT_EQ(text(screen->townLabel()), QStringLiteral("网通一区·长坂坡"));
    EXPECT_FALSE(screen->theTableView()->isHidden());

    // Whatever is typed arrives as one value, the chosen region nowhere.
    int sentCount = 0;
    for (const QString &code : {QStringLiteral("&uid=x"), QStringLiteral("a=b"), QStringLiteral("1+1"), QStringLiteral("#7"),
                                QStringLiteral("邀请码"), QString()}) {
        screen->theTextField()->setText(code);
        screen->sendBtnAction();
        ASSERT_TRUE(waitForOp(QStringLiteral("msg_activate"), ++sentCount)) << code.toStdString();
        const StandinRequest last = standin().requestsFor(QStringLiteral("giftpack_op")).last();
        EXPECT_EQ(last.queryValue(QStringLiteral("code")), code);
        EXPECT_TRUE(last.query.hasQueryItem(QStringLiteral("code")));
        EXPECT_EQ(last.queryValue(QStringLiteral("uid")), QStringLiteral("10002"));
        EXPECT_FALSE(last.query.hasQueryItem(QStringLiteral("city")));
    }

    // Replies.
    struct Case
    {
        const char *name;
        QByteArray body;
        StandinFault::Kind fault;
        QString toast;
    };
    const Case cases[] = {
        {"accepted", "{\"code\":1}", StandinFault::None, QStringLiteral("提交成功，您的好友可以领取礼包了")},
        {"refused", "{\"code\":0,\"msg\":\"<b>邀请码\\\"无效\\\"</b> & 过期\"}", StandinFault::None,
         QStringLiteral("提交失败，<b>邀请码\"无效\"</b> & 过期")},
        {"refused without msg", "{\"code\":2}", StandinFault::None, QStringLiteral("提交失败，")},
        {"empty object", "{}", StandinFault::None, QString()},
        {"not JSON", "<html>", StandinFault::None, QString()},
        {"empty", "", StandinFault::None, QString()},
        {"500", {}, StandinFault::Fail, QStringLiteral("提交失败，请稍后重试")},
        {"dropped", {}, StandinFault::Drop, QStringLiteral("提交失败，请稍后重试")},
    };
    for (const Case &c : cases) {
        gifts()->clearOpReplies();
        if (c.fault != StandinFault::None)
            gifts()->setOpFault(QStringLiteral("msg_activate"), c.fault);
        else
            gifts()->setOpReply(QStringLiteral("msg_activate"), c.body);
        Toast::fireTimer();
        screen->sendBtnAction();
        EXPECT_TRUE(screen->progressOverlay()) << c.name;
        ASSERT_TRUE(waitForOp(QStringLiteral("msg_activate"), ++sentCount)) << c.name;
        EXPECT_TRUE(settled(screen)) << c.name;
        waitFor([] { return false; }, 50);
        EXPECT_EQ(toast(), c.toast) << c.name;
        EXPECT_EQ(screen->navigationController()->topViewController(), screen) << c.name;
    }
}

TEST_F(invitationScreensTest, TheInvitedListCountsDownToNoMore)
{
    const struct
    {
        int n;
        QString tips;
    } cases[] = {
        {0, QStringLiteral("成功邀请0名好友，您得到了0个礼包。您还可以再获得5个礼包，请继续邀请好友！")},
        {2, QStringLiteral("成功邀请2名好友，您得到了2个礼包。您还可以再获得3个礼包，请继续邀请好友！")},
        {6, QStringLiteral("成功邀请6名好友，您得到了6个礼包。您还可以再获得0个礼包，请继续邀请好友！")},
    };
    for (const auto &c : cases) {
        makeWindow(480);
        invitatedViewController *list = openList(c.n);
        EXPECT_EQ(list->title(), QStringLiteral("邀请好友礼包"));
        EXPECT_EQ(text(list->tipsLabel()), c.tips);
        EXPECT_EQ(list->theScrollView()->contentSize(), QSize(320, 160 + 70 * c.n));
        for (int i = 0; i < c.n; ++i) {
            auto *label = list->theScrollView()->findChild<QLabel *>(QStringLiteral("invitedLabel%1").arg(i));
            auto *key = list->theScrollView()->findChild<TextField *>(QStringLiteral("invitedKey%1").arg(i));
            ASSERT_TRUE(label && key) << i;
            EXPECT_EQ(label->text(), QStringLiteral("成功邀请：%1").arg(10002 + i));
            EXPECT_EQ(label->geometry(), QRect(20, 80 + 70 * i, 280, 20));
            EXPECT_EQ(key->text(), QStringLiteral("SLYQ-%1").arg(i));
            EXPECT_EQ(key->geometry(), QRect(20, 105 + 70 * i, 280, 35));
            EXPECT_FALSE(key->isEnabled());
            EXPECT_TRUE(key->alignment() & Qt::AlignHCenter);
        }
    }
}

TEST_F(invitationScreensTest, Gallery)
{
    for (int height : {480, 568}) {
        makeWindow(height);
        receiveInviteGiftController *code = openCode(QStringLiteral("YQ0001512"));
        code->didSelectRow(code->theTableView(), IndexPath::forRow(0, 0));
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_code_%1").arg(height)).isEmpty());
        makeWindow(height);
        openList(3);
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_invited_%1").arg(height)).isEmpty());
    }
    EXPECT_TRUE(Layout::missingOutlets().filter(QStringLiteral("invit")).isEmpty())
        << Layout::missingOutlets().join(QLatin1Char(' ')).toStdString();
}

TEST_F(invitationScreensTest, AnAnswerForALoginReplacedMeanwhileShowsNothing)
{
    seedLogin(QStringLiteral("10002"));
    receiveInviteGiftController *screen = openCode(QStringLiteral("YQ10001"));
    Toast::fireTimer();
    screen->sendBtnAction();
    seedLogin(QStringLiteral("10003")); // another account signs in before the answer is back
    ASSERT_TRUE(waitForOp(QStringLiteral("msg_activate")));
    ASSERT_TRUE(settled(screen));
    EXPECT_FALSE(screen->progressOverlay());
    EXPECT_EQ(toast(), QString());
}
