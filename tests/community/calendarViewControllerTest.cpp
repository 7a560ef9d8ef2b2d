// The sign-in calendar against the stand-ins: login, sign info, signing, months, bubble,
// region picker, and the phone binding screen.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "AlertView.h"
#include "CalendarTestSupport.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "DownloadQueue.h"
#include "WebView.h"
#include "Image.h"
#include "DBOperator.h"
#include "InAppBrowserController.h"
#include "NotificationCenter.h"
#include "ProgressOverlay.h"
#include "ScreenGallery.h"
#include "TableViewCell.h"
#include "boundViewController.h"
#include "calendarViewController.h"

namespace {

// Path of the activities request. Its "s" query holds the start of the month asked, which
// activityMonthsAsked reads back.
const QString kActivities = QStringLiteral("Wbsrv/GetTelAD.aspx");

// Compact JSON bytes used as the server's reply bodies.
QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Fixture for the sign-in calendar. It opens the screen for a stored login, and reads both the
// HTTP requests and the chat frames the servers recorded.
class CalendarTest : public CalendarFixture
{
protected:
    // Waits for four things before returning: the month in signmonthArray (sign info applied), the
    // same month in actMonthArray (activities applied), frame 17 on the chat wire, and no HTTP
    // request still running. EXPECT rather than ASSERT reports a missed wait but still returns the
    // screen.
    calendarViewController *openSignedIn(const QString &uid = QStringLiteral("10001"))
    {
        storeLogin(uid);
        auto *screen = present<calendarViewController>(QStringLiteral("calendarViewController"));
        if (!screen)
            return nullptr;
        // The month report, the socket login's sign info, and the activities.
        EXPECT_TRUE(waitFor([&] { return screen->signmonthArray().contains(QStringLiteral("2026-12")); }));
        EXPECT_TRUE(waitFor([&] { return screen->actMonthArray().contains(QStringLiteral("2026-12")); }));
        EXPECT_TRUE(waitFor([&] { return wire().contains(QStringLiteral("17")); }));
        EXPECT_TRUE(waitFor([&] { return !screen->httpRequest() || screen->httpRequest()->isFinished(); }));
        return screen;
    }
    // Keeps the first seven characters of each activities request's "s" value, the year-month
    // prefix of the month start, in the order the requests were made.
    QStringList activityMonthsAsked()
    {
        QStringList months;
        for (const StandinRequest &r : standin().requestsFor(kActivities))
            months << r.queryValue(QStringLiteral("s")).left(7);
        return months;
    }
    // Chat requests are keyed like "frame:8"; mid(6) drops the "frame:" prefix and leaves the
    // frame number, so "frame:8" becomes "8".
    QStringList wire()
    {
        QStringList out;
        for (const StandinRequest &r : standin().requests(StandinServer::Chat))
            out << r.key.mid(6);
        return out;
    }
    // The point of a day's cell in the month view on show.
    static QPoint cellOf(calendarViewController *screen, int day)
    {
        const int index = day + SignCalendarView::firstWeekday(screen->calendarView()->currentMonth()) - 2;
        return QPoint((index % 7) * 46 + 20, 60 + (index / 7) * 46 + 20);
    }
    // Unlike the binding fixture, this also counts as settled when no HTTP request exists yet.
    static bool settled(calendarViewController *screen)
    {
        return waitFor([&] { return !screen->progressOverlay() && (!screen->httpRequest() || screen->httpRequest()->isFinished()); });
    }
};

} // namespace

// Every place where characters 3 to 6 occur again further on is starred as well: in 18812341234
// the "1234" appears twice, giving 188********. Seven characters or fewer stay as they are, and
// 12345678 becomes 123****8.
TEST(CalendarPhoneMask, MasksEveryPlaceOfTheMiddleFourCharacters)
{
    const struct
    {
        const char *phone, *shown;
    } cases[] = {
        {"13812345678", "138****5678"}, // characters 3-6 once only
        {"18812341234", "188********"}, // "1234" a second time further on
        {"15823412341", "158********"},
        {"1381234", "1381234"},         // seven characters: as it is
        {"12345678", "123****8"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calendarViewController::maskPhone(QString::fromLatin1(c.phone)), QString::fromLatin1(c.shown)) << c.phone;
}

TEST_F(CalendarTest, AReusedLoginShowsTheMonthsSignInfoAndSigns)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("每日签到"));
    EXPECT_TRUE(screen->loginWebView()->isHidden());
    // Frame order on the wire: 8, then 17, then two 29 frames.
    ASSERT_TRUE(waitFor([&] { return wire().size() >= 4; }));
    EXPECT_EQ(wire().mid(0, 4), QStringList({"8", "17", "29", "29"}));

    // The bound demo account signed 11-13 December.
    EXPECT_EQ(screen->userLabel()->text(), QStringLiteral("10001"));
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("138****5678"));
    EXPECT_EQ(screen->areaLabel()->text(), QStringLiteral("电信二区 三英战吕布"));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到3天"));
    EXPECT_EQ(screen->continusLabel()->text(), QStringLiteral("连续签到3天"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_phoneNum")), QStringLiteral("13812345678"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_select_town")), QStringLiteral("2"));
    EXPECT_TRUE(screen->signBtn()->isEnabled());
    EXPECT_EQ(screen->signBtn()->title(), QStringLiteral("签到"));
    EXPECT_TRUE(screen->townView()->isHidden());
    EXPECT_FALSE(screen->calendarView()->signDates().isEmpty());
    EXPECT_FALSE(screen->calendarView()->markedDates().isEmpty());
    // The first sign info request spans the first to the last day of the month on show and carries
    // the login's uid.
    const StandinRequest info = opCalls(QStringLiteral("get_qiandao_info")).first();
    EXPECT_EQ(info.queryValue(QStringLiteral("s")), QStringLiteral("2026-12-01"));
    EXPECT_EQ(info.queryValue(QStringLiteral("e")), QStringLiteral("2026-12-31"));
    EXPECT_EQ(info.queryValue(QStringLiteral("id")), QStringLiteral("10001"));

    // A good sign disables the button, changes its title, raises both counts by one and adds
    // today's midnight to signDateArray.
    screen->signBtn()->click();
    ASSERT_TRUE(waitForOp(QStringLiteral("qiandao")));
    ASSERT_TRUE(waitFor([&] { return !screen->signBtn()->isEnabled(); }));
    EXPECT_EQ(screen->signBtn()->title(), QStringLiteral("已签"));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到4天"));
    EXPECT_EQ(screen->continusLabel()->text(), QStringLiteral("连续签到4天"));
    EXPECT_FALSE(screen->progressOverlay());
    EXPECT_TRUE(screen->signDateArray().contains(QDateTime(today(), QTime(0, 0))));
    ScreenGallery::save(window.get(), QStringLiteral("community_calendar_signed"));
}

TEST_F(CalendarTest, RefusedAndBrokenSignRepliesKeepTheButton)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    const struct
    {
        const char *name;
        QByteArray body;
        QString toast;
    } cases[] = {
        {"refused today", json({{"code", 0}, {"msg", "今天已经签过了<b>"}, {"date", "2026-12-14"}}), QStringLiteral("今天已经签过了<b>")},
        {"refused, server a day behind", json({{"code", 0}, {"msg", "x"}, {"date", "2026-12-13"}}),
         QStringLiteral("手机当前日期与服务器端日期不符，请检查日期设置")},
        {"not JSON", QByteArray("<html>busy</html>"), QStringLiteral("签到失败，请稍后重试")},
        {"a list", QByteArray("[1]"), QStringLiteral("签到失败，请稍后重试")},
    };
    // Counts the qiandao calls made so far, so each wait is for this case's own request.
    int calls = 0;
    for (const auto &c : cases) {
        signIn()->setOpReply(QStringLiteral("qiandao"), c.body);
        screen->signBtn()->click();
        ++calls;
        ASSERT_TRUE(waitForOp(QStringLiteral("qiandao"), calls)) << c.name;
        ASSERT_TRUE(settled(screen)) << c.name;
        EXPECT_EQ(Toast::lastText(), c.toast) << c.name;
        EXPECT_TRUE(screen->signBtn()->isEnabled()) << c.name;
        EXPECT_EQ(screen->signBtn()->title(), QStringLiteral("签到")) << c.name;
    }
    // None of the refusals changed the month's count.
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到3天"));

    // A failed request only hides the overlay.
    standin().setMethodFault(QStringLiteral("userlogin"), StandinFault::Fail);
    screen->signBtn()->click();
    ASSERT_TRUE(waitForOp(QStringLiteral("qiandao"), calls + 1));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen->signBtn()->isEnabled());
}

TEST_F(CalendarTest, MonthsAreFetchedOnceAndPastMonthsOnlyAddMarks)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    SignCalendarView *month = screen->calendarView();
    // The past month's sign-ins are added as stamps, but the current month's count and button are
    // left alone. The view's signDates list mirrors signDateArray entry for entry.
    month->showPreviousMonth();
    ASSERT_TRUE(waitFor([&] { return screen->signmonthArray().contains(QStringLiteral("2026-11")); }));
    ASSERT_TRUE(settled(screen));
    // November's sign-ins are stamped; this month's count and button stay.
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到3天"));
    EXPECT_GT(screen->signDateArray().size(), 10);
    EXPECT_EQ(month->signDates().size(), screen->signDateArray().size());

    month->showNextMonth();
    // Two steps forward reach a month that lies ahead, for which only activities are asked.
    month->showNextMonth(); // January 2027 lies ahead: activities only
    ASSERT_TRUE(waitFor([&] { return screen->actMonthArray().contains(QStringLiteral("2027-01")); }));
    // These steps revisit only months already loaded. Activities are asked once per month in the
    // order first shown, sign info is never asked for the future month, and the past month is
    // asked once.
    month->showPreviousMonth();
    month->showPreviousMonth();
    month->showNextMonth();
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(activityMonthsAsked(), QStringList({"2026-12", "2026-11", "2027-01"}));
    QStringList infoMonths;
    for (const StandinRequest &r : opCalls(QStringLiteral("get_qiandao_info")))
        infoMonths << r.queryValue(QStringLiteral("s")).left(7);
    EXPECT_FALSE(infoMonths.contains(QStringLiteral("2027-01")));
    EXPECT_EQ(infoMonths.count(QStringLiteral("2026-11")), 1);
    // The activity of each month is listed once, with its start.
    EXPECT_EQ(screen->signActArray().size(), screen->startDateArray().size());
    // The reply lists two activities per month across the three months shown.
    EXPECT_EQ(screen->signActArray().size(), 6);
}

TEST_F(CalendarTest, BubbleShowsTheFirstActivityOfTheDayAndOpensItsPage)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    SignCalendarView *month = screen->calendarView();
    // Pictures land in the cache.
    ASSERT_TRUE(waitFor([&] { return screen->downloadQueue() && screen->downloadQueue()->operationCount() == 0; }));
    ASSERT_TRUE(waitFor([&] {
        for (const signActivityRule &a : screen->signActArray())
            if (a.sid == 501)
                return !a.image.isNull();
        return false;
    }));

    // A day without an activity: nothing.
    month->touchAt(cellOf(screen, 5));
    EXPECT_FALSE(screen->bubble());
    // The 12th holds two activities: the first of the reply wins.
    month->touchAt(cellOf(screen, 12));
    ASSERT_TRUE(screen->bubble());
    EXPECT_TRUE(screen->bubble()->bubbleData().startsWith(QStringLiteral("虎牢关双倍经验\n")));
    EXPECT_EQ(screen->bubble()->shownText(), QStringLiteral("虎牢关双倍经验\n每晚20:00—22:00，挑战虎牢关获得双倍经验。"));
    EXPECT_TRUE(screen->bubble()->isVisible());
    ScreenGallery::save(window.get(), QStringLiteral("community_calendar_bubble"));
    // A tap while it shows only closes it; the next one opens one again.
    month->touchAt(cellOf(screen, 3));
    EXPECT_FALSE(screen->bubble());
    month->touchAt(cellOf(screen, 3));
    ASSERT_TRUE(screen->bubble());
    EXPECT_TRUE(screen->bubble()->bubbleData().startsWith(QStringLiteral("桃园结义签到礼")));

    // Its tap opens the page in the browser, without the share button.
    const QString link = screen->bubble()->urlStr();
    EXPECT_TRUE(link.endsWith(QStringLiteral("/activity/sign_501.html")));
    screen->touchBubble(link);
    auto *browser = qobject_cast<InAppBrowserController *>(screen->navigationController()->topViewController());
    ASSERT_TRUE(browser);
    browser->goBack();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An empty link closes the bubble.
    screen->touchBubble(QString());
    EXPECT_FALSE(screen->bubble());
}

TEST_F(CalendarTest, ALoginThatNoLongerHoldsSignsInAgainOnANewConnection)
{
    // A code of -1 marks the login as lapsed. The screen asks for the login page, toasts the
    // server's message, shows the web view, keeps no month, and the chat client goes away.
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"), json({{"code", -1}, {"msg", "登录已失效，请重新登录"}}));
    storeLogin(QStringLiteral("10002"));
    auto *screen = present<calendarViewController>(QStringLiteral("calendarViewController"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("登录已失效，请重新登录"));
    EXPECT_FALSE(screen->loginWebView()->isHidden());
    EXPECT_TRUE(screen->signmonthArray().isEmpty());
    // The old connection is gone with the old login.
    ASSERT_TRUE(waitFor([&] { return !app->chatConnection()->client(); }));

    // The player signs in on the page as another account.
    signIn()->clearOpReplies();
    WebView *web = screen->loginWebView();
    ASSERT_TRUE(signInOnLoginPage(web, QStringLiteral("赵子龙"), QStringLiteral("changban")));
    // (a sign info of the old login may still come back while the page loads)
    ASSERT_TRUE(waitFor([&] {
        const QList<StandinRequest> infos = opCalls(QStringLiteral("get_qiandao_info"));
        return !infos.isEmpty() && infos.last().queryValue(QStringLiteral("id")) == QStringLiteral("10001")
            && screen->phoneNumLabel()->text() == QStringLiteral("138****5678") && web->isHidden();
    }, 60000));
    // The newest socket login frame and the newest sign info both carry the token stored by the
    // page sign-in.
    const QString token = UserDefaults::standard().stringValue(QStringLiteral("friend_login_token"));
    QList<StandinRequest> logins;
    for (const StandinRequest &r : standin().requests(StandinServer::Chat))
        if (r.key == QLatin1String("frame:8"))
            logins << r;
    // (the old connection may have gone before its own login went out)
    ASSERT_FALSE(logins.isEmpty());
    EXPECT_EQ(logins.last().queryValue(QStringLiteral("uid")), QStringLiteral("10001"));
    EXPECT_EQ(logins.last().queryValue(QStringLiteral("token")), token);
    const StandinRequest info = opCalls(QStringLiteral("get_qiandao_info")).last();
    EXPECT_EQ(info.queryValue(QStringLiteral("id")), QStringLiteral("10001"));
    EXPECT_EQ(info.queryValue(QStringLiteral("token")), token);
    EXPECT_TRUE(web->isHidden());
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("138****5678"));
}

TEST_F(CalendarTest, ALapsedLoginAndAnotherAccountLeaveNothingOfTheFirst)
{
    // 10001 with its picture in the address book: its month, November, and a sign today.
    friendRule self;
    self.fId = QStringLiteral("10001");
    self.nickName = QStringLiteral("常山赵子龙");
    self.avatar = QStringLiteral("H011");
    ASSERT_TRUE(DBOperator::insertAddress({self}, 18));
    calendarViewController *screen = openSignedIn(QStringLiteral("10001"));
    ASSERT_TRUE(screen);
    const QImage firstPicture = Image::fromFile(BussinessUtil::imagePathByName(QStringLiteral("H011"))).toImage();
    ASSERT_EQ(screen->avatarView()->image().toImage(), firstPicture);
    SignCalendarView *month = screen->calendarView();
    month->showPreviousMonth();
    ASSERT_TRUE(waitFor([&] { return screen->signmonthArray().contains(QStringLiteral("2026-11")); }));
    ASSERT_TRUE(settled(screen));
    screen->signBtn()->click();
    ASSERT_TRUE(waitFor([&] { return screen->signBtn()->title() == QStringLiteral("已签"); }));
    ASSERT_EQ(screen->areaLabel()->text(), QStringLiteral("电信二区 三英战吕布"));

    // October is answered with a lapsed login; 貂蝉 (10004, new to the sign-in) signs in.
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"), json({{"code", -1}, {"msg", "登录已失效，请重新登录"}}));
    month->showPreviousMonth();
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    signIn()->clearOpReplies();
    WebView *web = screen->loginWebView();
    ASSERT_TRUE(signInOnLoginPage(web, QStringLiteral("貂蝉"), QStringLiteral("biyue")));
    // True when any sign info request for this uid has a start beginning with the given year-month
    // text.
    const auto askedFor = [&](const QString &uid, const QString &monthText) {
        for (const StandinRequest &r : opCalls(QStringLiteral("get_qiandao_info")))
            if (r.queryValue(QStringLiteral("id")) == uid && r.queryValue(QStringLiteral("s")).startsWith(monthText))
                return true;
        return false;
    };
    // Its current month and the month on show are asked for it.
    ASSERT_TRUE(waitFor([&] {
        return web->isHidden() && screen->signmonthArray().contains(QStringLiteral("2026-12"))
            && screen->signmonthArray().contains(QStringLiteral("2026-10"));
    }, 60000));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(askedFor(QStringLiteral("10004"), QStringLiteral("2026-12")));
    EXPECT_TRUE(askedFor(QStringLiteral("10004"), QStringLiteral("2026-10")));
    // Nothing of 10001 survives: no area, phone or stamps, zero counts, an open region picker and
    // a different avatar.
    EXPECT_EQ(screen->userLabel()->text(), QStringLiteral("10004"));
    EXPECT_EQ(screen->areaLabel()->text(), QString());
    EXPECT_FALSE(screen->townView()->isHidden()); // its region is still to be picked
    EXPECT_EQ(screen->phoneNumLabel()->text(), QString());
    EXPECT_NE(screen->avatarView()->image().toImage(), firstPicture);
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到0天"));
    EXPECT_EQ(screen->continusLabel()->text(), QStringLiteral("连续签到0天"));
    EXPECT_TRUE(screen->signBtn()->isEnabled());
    EXPECT_EQ(screen->signBtn()->title(), QStringLiteral("签到"));
    EXPECT_TRUE(screen->signDateArray().isEmpty());
    EXPECT_TRUE(month->signDates().isEmpty());
    // November, loaded for 10001, is asked again for 10004 and shows none of its stamps.
    month->showNextMonth();
    ASSERT_TRUE(waitFor([&] { return screen->signmonthArray().contains(QStringLiteral("2026-11")); }));
    EXPECT_TRUE(askedFor(QStringLiteral("10004"), QStringLiteral("2026-11")));
    EXPECT_TRUE(screen->signDateArray().isEmpty());
    EXPECT_TRUE(month->signDates().isEmpty());
}

TEST_F(CalendarTest, AnotherAccountSeesNoPhoneUntilItsOwnSignInfo)
{
    calendarViewController *screen = openSignedIn(QStringLiteral("10001"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("138****5678"));
    home->dismissViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Account 10002 has no phone: the stored one of 10001 is not shown, and signing binds.
    standin().clearRequests();
    // 10002's own sign info never arrives, so its phone label must stay empty rather than show
    // 10001's stored number. Signing then opens the binding screen without sending qiandao.
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"), "not json"); // its own sign info does not come
    storeLogin(QStringLiteral("10002"));
    auto *other = present<calendarViewController>(QStringLiteral("calendarViewController"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->phoneNumLabel()->text(), QString());
    ASSERT_TRUE(waitForOp(QStringLiteral("get_qiandao_info")));
    ASSERT_TRUE(settled(other));
    EXPECT_EQ(other->phoneNumLabel()->text(), QString());
    other->signBtn()->click();
    ASSERT_TRUE(qobject_cast<boundViewController *>(other->navigationController()->topViewController()));
    EXPECT_TRUE(opCalls(QStringLiteral("qiandao")).isEmpty());
    // Popping back brings the calendar into view again, and the label stays empty.
    other->navigationController()->popViewControllerAnimated(false);
    EXPECT_EQ(other->phoneNumLabel()->text(), QString()); // coming into view again

    // Its own sign info, with no phone, keeps it so.
    signIn()->clearOpReplies();
    other->calendarView()->showPreviousMonth();
    ASSERT_TRUE(waitFor([&] { return other->signmonthArray().contains(QStringLiteral("2026-11")); }));
    EXPECT_EQ(other->phoneNumLabel()->text(), QString());
}

TEST_F(CalendarTest, AnOlderHomesNumberShowsBeforeAnySignInfo)
{
    // An earlier build stored the number alone; the sign info does not come.
    UserDefaults &d = UserDefaults::standard();
    // A number stored without the friend_phoneNum_uid key is claimed by the first account that
    // opens. The uid key becomes 10002, the masked number shows, and signing goes straight to
    // qiandao.
    d.setString(QStringLiteral("friend_phoneNum"), QStringLiteral("13955556666"));
    d.remove(QStringLiteral("friend_phoneNum_uid"));
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"), "not json");
    storeLogin(QStringLiteral("10002"));
    auto *screen = present<calendarViewController>(QStringLiteral("calendarViewController"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("139****6666"));
    EXPECT_EQ(d.stringValue(QStringLiteral("friend_phoneNum_uid")), QStringLiteral("10002"));
    ASSERT_TRUE(waitForOp(QStringLiteral("get_qiandao_info")));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("139****6666"));
    // So signing signs, without the binding screen.
    screen->signBtn()->click();
    ASSERT_TRUE(waitForOp(QStringLiteral("qiandao")));
    EXPECT_FALSE(qobject_cast<boundViewController *>(screen->navigationController()->topViewController()));
    home->dismissViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Taken once: another account signing in later does not get it.
    storeLogin(QStringLiteral("10003"));
    auto *other = present<calendarViewController>(QStringLiteral("calendarViewController"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->phoneNumLabel()->text(), QString());
    EXPECT_EQ(d.stringValue(QStringLiteral("friend_phoneNum_uid")), QStringLiteral("10002"));
}

TEST_F(CalendarTest, ARefusedSocketLoginEmptiesTheKeysAndShowsTheLoginPage)
{
    storeLogin(QStringLiteral("10001"));
    // A stale token makes the socket login fail. The six login keys are emptied, the login page
    // shows, and with no token no sign info is asked.
    UserDefaults::standard().setString(QStringLiteral("friend_login_token"), QStringLiteral("stale"));
    auto *screen = present<calendarViewController>(QStringLiteral("calendarViewController"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    for (const char *key : {"last_login_time", "friend_login_token", "friend_login_uid", "host_ip", "host_port", "friend_login_username"})
        EXPECT_EQ(UserDefaults::standard().stringValue(QString::fromLatin1(key)), QString()) << key;
    EXPECT_FALSE(screen->loginWebView()->isHidden());
    EXPECT_TRUE(opCalls(QStringLiteral("get_qiandao_info")).isEmpty()); // no token, no sign info
}

TEST_F(CalendarTest, ANewAccountPicksItsRegionAndBindsItsPhone)
{
    calendarViewController *screen = openSignedIn(QStringLiteral("10002"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->phoneNumLabel()->text(), QString());
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_select_town")), QString());
    ASSERT_FALSE(screen->townView()->isHidden());
    // The picker lists five regions in rows 30 points high; the first row's text is checked.
    EXPECT_EQ(screen->townTableView()->numberOfRows(0), 5);
    ASSERT_TRUE(screen->townTableView()->cellForRow(IndexPath::forRow(0, 0)));
    EXPECT_EQ(screen->townTableView()->cellForRow(IndexPath::forRow(0, 0))->textLabel()->text(), QStringLiteral("电信一区 桃园结义"));
    EXPECT_EQ(screen->townTableView()->rectForRow(IndexPath::forRow(1, 0)).height(), 30);
    ScreenGallery::save(window.get(), QStringLiteral("community_calendar_region_picker"));

    // Nothing picked yet.
    screen->townSubmitBtn()->click();
    EXPECT_EQ(Toast::lastText(), QStringLiteral("请选择大区"));
    EXPECT_FALSE(AlertView::visibleAlert());

    // A refused binding keeps the panel; a good one hides it.
    screen->townTableView()->cellTapped(screen->townTableView()->cellForRow(IndexPath::forRow(2, 0)));
    EXPECT_EQ(screen->toWnLabel()->text(), QStringLiteral("网通一区 官渡之战"));
    EXPECT_EQ(screen->aid(), QStringLiteral("3"));
    // Binding needs the alert confirmed first; firstOtherButtonIndex is the confirming button. A
    // refusal toasts the server's msg and keeps the panel.
    signIn()->setOpReply(QStringLiteral("bind_area"), json({{"code", 0}, {"msg", "大区维护中"}}));
    screen->townSubmitBtn()->click();
    AlertView *alert = AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("口袋霜岚传"));
    EXPECT_EQ(alert->message(), QStringLiteral("绑定大区后不能再修改,确定绑定 网通一区 官渡之战 吗"));
    alert->tapButton(alert->firstOtherButtonIndex());
    ASSERT_TRUE(waitForOp(QStringLiteral("bind_area")));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("大区维护中"));
    EXPECT_FALSE(screen->townView()->isHidden());

    // The second binding succeeds. It sends areaid 3, hides the panel and stores the region's name
    // in friend_select_town, where the reused-login test saw the area value from sign info.
    signIn()->clearOpReplies();
    screen->townSubmitBtn()->click();
    ASSERT_TRUE(AlertView::visibleAlert());
    AlertView::visibleAlert()->tapButton(AlertView::visibleAlert()->firstOtherButtonIndex());
    ASSERT_TRUE(waitForOp(QStringLiteral("bind_area"), 2));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(opCalls(QStringLiteral("bind_area")).last().queryValue(QStringLiteral("areaid")), QStringLiteral("3"));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("大区绑定成功"));
    EXPECT_TRUE(screen->townView()->isHidden());
    EXPECT_EQ(screen->areaLabel()->text(), QStringLiteral("网通一区 官渡之战"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_select_town")), QStringLiteral("网通一区 官渡之战"));

    // No phone: the sign button opens the binding.
    screen->signBtn()->click();
    auto *bound = qobject_cast<boundViewController *>(screen->navigationController()->topViewController());
    ASSERT_TRUE(bound);
    EXPECT_TRUE(opCalls(QStringLiteral("qiandao")).isEmpty());
    EXPECT_EQ(bound->title(), QStringLiteral("绑定手机"));
    bound->mobileField()->setText(QStringLiteral("13900001111"));
    bound->submitBtn()->click();
    ASSERT_TRUE(waitFor([&] { return !signIn()->lastCode(QStringLiteral("13900001111")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return !bound->submitBtn()->isEnabled(); }));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("验证码已发送到手机，请稍候"));
    // The code reaches the player as the server's latest note, standing for the text message.
    EXPECT_TRUE(standin().notes().last().contains(signIn()->lastCode(QStringLiteral("13900001111"))));
    // The field is edited after asking: the number the code went to is the one bound.
    bound->mobileField()->setText(QStringLiteral("13900002222"));
    bound->SCField()->setText(signIn()->lastCode(QStringLiteral("13900001111")));
    QPointer<boundViewController> watch(bound);
    bound->confirmBtn()->click();
    // A successful bind pops back to the calendar, stores and binds the first number, and shows it
    // masked.
    ASSERT_TRUE(waitFor([&] { return screen->navigationController()->topViewController() == screen; }));
    EXPECT_EQ(Toast::lastText(), QStringLiteral("手机绑定成功，可以开始签到啦"));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_phoneNum")), QStringLiteral("13900001111"));
    EXPECT_EQ(signIn()->account(QStringLiteral("10002")).phone, QStringLiteral("13900001111"));
    EXPECT_EQ(screen->phoneNumLabel()->text(), QStringLiteral("139****1111"));

    // Now signing works.
    screen->signBtn()->click();
    ASSERT_TRUE(waitFor([&] { return !screen->signBtn()->isEnabled(); }));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到1天"));
}

TEST_F(CalendarTest, BadSignInfoRepliesChangeNothingAndKeepTheLogin)
{
    // One activity has a start that does not parse and is dropped; the other has a markup name and
    // a relative picture path and is kept. The same reply serves every case below.
    standin().setReply(kActivities, json({{"result", 1},
                                          {"list", QJsonArray{QJsonObject{{"Id", 9}, {"Name", "坏"}, {"Start", "tomorrow"}},
                                                              QJsonObject{{"Id", 10}, {"Name", "<i>好</i>"}, {"Start", "2026-12-20 10:00:00"},
                                                                          {"Imageurl", "../../etc/x.png"}}}}}));
    const struct
    {
        const char *name;
        StandinFault::Kind fault;
        QByteArray body;
    } cases[] = {
        {"not JSON", StandinFault::NonJson, {}},
        {"empty", StandinFault::Empty, {}},
        {"a list", StandinFault::None, "[1]"},
        {"no code", StandinFault::None, json({{"msg", "x"}, {"phone", "13812345678"}})},
        {"code null", StandinFault::None, "{\"code\":null,\"msg\":\"x\"}"},
        {"code as text", StandinFault::None, json({{"code", "-1"}, {"msg", "x"}})},
    };
    // Each case clears faults and forced replies, then breaks the sign info either with a method
    // fault or with a body. It clears recorded requests so the login-page check sees only this
    // case, and fires the toast timer so a leftover toast cannot count.
    for (const auto &c : cases) {
        standin().clearFaults();
        signIn()->clearOpReplies();
        if (c.fault != StandinFault::None)
            standin().setMethodFault(QStringLiteral("userlogin"), c.fault);
        else
            signIn()->setOpReply(QStringLiteral("get_qiandao_info"), c.body);
        standin().clearRequests();
        Toast::fireTimer();
        // Resetting the socket makes each screen connect anew, so its socket login asks sign info
        // too; that is why the wait below expects two calls.
        BussinessUtil::setTheSocket({}); // each screen connects anew, so its socket login asks too
        storeLogin(QStringLiteral("10001"));
        const QString token = UserDefaults::standard().stringValue(QStringLiteral("friend_login_token"));
        auto *screen = present<calendarViewController>(QStringLiteral("calendarViewController"));
        ASSERT_TRUE(screen) << c.name;
        ASSERT_TRUE(waitForOp(QStringLiteral("get_qiandao_info"), 2)) << c.name;
        ASSERT_TRUE(waitFor([&] { return !screen->actMonthArray().isEmpty(); })) << c.name;
        ASSERT_TRUE(settled(screen)) << c.name;
        // Runs queued events, so any late reaction to the bad reply happens before the checks.
        QCoreApplication::processEvents();
        // None of these bodies counts as a lapsed login. The token stays, no login page opens, no
        // toast shows, and the count keeps its placeholder.
        EXPECT_TRUE(standin().requestsFor(QStringLiteral("login.aspx?op=login")).isEmpty()) << c.name;
        EXPECT_TRUE(screen->loginWebView()->isHidden()) << c.name;
        EXPECT_FALSE(Toast::isShowing()) << c.name;
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("friend_login_token")), token) << c.name;
        EXPECT_TRUE(screen->signmonthArray().isEmpty()) << c.name;
        EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到...天")) << c.name;
        EXPECT_EQ(screen->phoneNumLabel()->text(), QString()) << c.name;
        // The start that does not parse is left out of both lists.
        ASSERT_EQ(screen->signActArray().size(), 1) << c.name;
        EXPECT_EQ(screen->startDateArray().size(), 1) << c.name;
        EXPECT_EQ(screen->signActArray().first().sid, 10) << c.name;
        // Dismisses and flushes deletes so the next case opens a new screen.
        home->dismissViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CalendarTest, TheMonthCountsEachSignedDayOnce)
{
    // A thousand entries repeat two days. One more day of the month, a day of the previous month
    // and an entry that is not a day bring the month's count to exactly 3.
    QJsonArray list;
    for (int i = 0; i < 500; ++i)
        list << "2026-12-11" << "2026-12-12";
    list << "2026-12-13" << "2026-11-30" << "not a day";
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"),
                         json({{"code", 1}, {"phone", "13812345678"}, {"area", "2"}, {"areaList", SignInService::areaList()},
                               {"continue", 3}, {"checkinList", list}}));
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到3天"));
    EXPECT_TRUE(screen->signBtn()->isEnabled());

    // Signing today adds one day; a server that names a signed day again adds none.
    signIn()->setOpReply(QStringLiteral("qiandao"), json({{"code", 1}, {"date", "2026-12-14"}, {"continue", 4}}));
    screen->signBtn()->click();
    ASSERT_TRUE(waitFor([&] { return !screen->signBtn()->isEnabled(); }));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到4天"));
    signIn()->setOpReply(QStringLiteral("qiandao"), json({{"code", 1}, {"date", "2026-12-13"}, {"continue", 4}}));
    // Called directly, since the button is disabled after today's sign.
    screen->signBtnAction();
    ASSERT_TRUE(waitForOp(QStringLiteral("qiandao"), 2));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->sumSignLabel()->text(), QStringLiteral("本月累计签到4天"));
}

TEST_F(CalendarTest, EachActivityPictureIsAskedOnce)
{
    // Many activities share three pictures; one of them cannot be had.
    QJsonArray list;
    // The 300 activities cycle through the three pictures by i % 3. Starts run over days 1 to 28,
    // padded to two digits, so i = 30 gives day 3.
    const char *const pictures[] = {"images/sign_act_501.png", "images/sign_act_502.png", "images/gone.png"};
    for (int i = 0; i < 300; ++i)
        list << QJsonObject{{"Id", 1000 + i}, {"Name", "活动"}, {"Start", QStringLiteral("2026-12-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                            {"Imageurl", pictures[i % 3]}};
    standin().setReply(kActivities, json({{"result", 1}, {"list", list}}));
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    // Quiet means the download queue exists and holds no operation.
    const auto quiet = [&] { return screen->downloadQueue() && screen->downloadQueue()->operationCount() == 0; };
    ASSERT_TRUE(waitFor(quiet));
    // Another month lists the same pictures again: nothing more is asked.
    screen->calendarView()->showPreviousMonth();
    ASSERT_TRUE(waitFor([&] { return screen->actMonthArray().contains(QStringLiteral("2026-11")); }));
    ASSERT_TRUE(waitFor(quiet));
    for (const char *picture : pictures)
        EXPECT_EQ(standin().requestsFor(QString::fromLatin1(picture)).size(), 1) << picture;
    ASSERT_EQ(screen->signActArray().size(), 600);
    for (const signActivityRule &act : screen->signActArray())
        EXPECT_EQ(act.image.isNull(), act.imageUrl.endsWith(QLatin1String("gone.png"))) << act.sid << " " << act.imageUrl.toStdString();
}

TEST_F(CalendarTest, RepliesAskedWithAReplacedTokenChangeNothing)
{
    calendarViewController *screen = openSignedIn(QStringLiteral("10001"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(screen));
    // Snapshot of everything a reply could change: phone, area, counts, button title, stamp count
    // and loaded months.
    const auto shown = [&] {
        return QStringList{screen->phoneNumLabel()->text(), screen->areaLabel()->text(), screen->sumSignLabel()->text(),
                           screen->continusLabel()->text(), screen->signBtn()->title(),
                           QString::number(screen->signDateArray().size()), screen->signmonthArray().join(QLatin1Char(','))};
    };
    const QStringList before = shown();
    ASSERT_EQ(screen->signBtn()->title(), QStringLiteral("签到"));
    // Each request goes out with the token of the moment; the same account then signs in
    // again (a new token) before the reply is back.
    const struct
    {
        const char *name, *op;
        QByteArray reply;
        std::function<void()> ask;
    } cases[] = {
        {"a lapsed login", "get_qiandao_info", json({{"code", -1}, {"msg", "登录已失效，请重新登录"}}),
         [&] { screen->calendarView()->showPreviousMonth(); }},
        {"a month's sign-ins, phone and streak", "get_qiandao_info",
         json({{"code", 1}, {"phone", "13900009999"}, {"area", "1"}, {"areaList", SignInService::areaList()}, {"continue", 9},
               {"checkinList", QJsonArray{"2026-10-03", "2026-10-04"}}}),
         [&] { screen->calendarView()->showPreviousMonth(); }},
        {"today's sign-in", "qiandao", json({{"code", 1}, {"date", "2026-12-14"}, {"continue", 9}}),
         [&] { screen->signBtn()->click(); }},
    };
    for (const auto &c : cases) {
        const QString op = QString::fromLatin1(c.op);
        signIn()->setOpReply(op, c.reply);
        const int asked = int(opCalls(op).size());
        c.ask();
        UserDefaults::standard().setString(QStringLiteral("friend_login_token"), accounts()->issueChatToken(QStringLiteral("10001")));
        ASSERT_TRUE(waitForOp(op, asked + 1)) << c.name;
        ASSERT_TRUE(settled(screen)) << c.name;
        // Even the lapsed-login reply opens no login page, since it answers a token no longer
        // stored.
        EXPECT_TRUE(standin().requestsFor(QStringLiteral("login.aspx?op=login")).isEmpty()) << c.name;
        EXPECT_TRUE(screen->loginWebView()->isHidden()) << c.name;
        EXPECT_EQ(shown(), before) << c.name;
        signIn()->clearOpReplies();
    }
}

TEST_F(CalendarTest, EachSignedDayIsStampedOnceWhateverRepliesNameIt)
{
    // The current month is asked again after every socket login: the connection is lost
    // and opened again, so two replies name the same days; then today is signed twice.
    calendarViewController *screen = openSignedIn(QStringLiteral("10001"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(screen));
    const int asked = int(opCalls(QStringLiteral("get_qiandao_info")).size());
    // Dropping the connection and calling setClient makes a new socket login, which asks the
    // current month once more, hence asked + 1.
    standin().part<ChatServerService>()->dropConnection();
    ASSERT_TRUE(waitFor([&] { return !app->chatConnection()->client(); }));
    app->setClient();
    ASSERT_TRUE(waitForOp(QStringLiteral("get_qiandao_info"), asked + 1));
    ASSERT_TRUE(settled(screen));
    signIn()->setOpReply(QStringLiteral("qiandao"), json({{"code", 1}, {"date", "2026-12-14"}, {"continue", 4}}));
    // The same date is returned by two signs in a row.
    for (int i = 0; i < 2; ++i) {
        screen->signBtnAction();
        ASSERT_TRUE(waitForOp(QStringLiteral("qiandao"), i + 1));
        ASSERT_TRUE(settled(screen));
    }
    const auto days = [](const QVariantList &list) {
        QList<QDate> out;
        for (const QVariant &d : list)
            out << d.toDateTime().date();
        return out;
    };
    // The view's stamps have no repeated day and include today. signDateArray matches them in the
    // same order, and the current month's list also holds each day once.
    const QList<QDate> marked = days(screen->calendarView()->signDates());
    ASSERT_GE(marked.size(), 2);
    EXPECT_EQ(QSet<QDate>(marked.begin(), marked.end()).size(), marked.size());
    EXPECT_TRUE(marked.contains(QDate(2026, 12, 14)));
    EXPECT_EQ(days(screen->signDateArray()), marked);
    const QList<QDate> month = days(screen->currentMonthSignArray());
    EXPECT_EQ(QSet<QDate>(month.begin(), month.end()).size(), month.size());
}

TEST_F(CalendarTest, ALapsedLoginIsNotConnectedAgainWhileTheLoginPageIsUp)
{
    calendarViewController *screen = openSignedIn(QStringLiteral("10001"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(screen));
    signIn()->setOpReply(QStringLiteral("get_qiandao_info"), json({{"code", -1}, {"msg", "登录已失效，请重新登录"}}));
    screen->calendarView()->showPreviousMonth();
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    ASSERT_TRUE(waitFor([&] { return !app->chatConnection()->client(); }));
    // Counts socket login frames so far; the foreground event must add none.
    const int logins = int(standin().requestsFor(QStringLiteral("frame:8")).size());

    // The app goes to the background and back while the login page is up.
    NotificationCenter::defaultCenter().post(QStringLiteral("GO_FORGROUND"));
    EXPECT_FALSE(app->chatConnection()->clientConnectFlag());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(app->chatConnection()->client(), nullptr);
    EXPECT_EQ(standin().requestsFor(QStringLiteral("frame:8")).size(), logins);
    EXPECT_FALSE(screen->loginWebView()->isHidden());
}

namespace {

// The screens at both heights, for a person to look at.
class CalendarGalleryTest : public CalendarTest, public ::testing::WithParamInterface<int>
{
protected:
    // Sets the screen height before the base SetUp builds the window. TearDown puts 480 back after
    // the base has torn down.
    void SetUp() override
    {
        Environment::instance().setScreenHeight(GetParam());
        CalendarTest::SetUp();
    }
    void TearDown() override
    {
        CalendarTest::TearDown();
        Environment::instance().setScreenHeight(480);
    }
    // Names a gallery file such as community_calendar_568.
    QString shot(const char *name) const { return QStringLiteral("community_%1_%2").arg(QLatin1String(name)).arg(GetParam()); }
};

} // namespace

TEST_P(CalendarGalleryTest, CalendarWithMarksAndBubblePickerAndBinding)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    // Layout depends on height: the sign button ends at 450 on 568 and at 415 on 480, and the
    // summary starts at 350 or 338.
    const int bottom = GetParam() == 568 ? 450 : 415;
    EXPECT_EQ(screen->signBtn()->geometry().bottom() + 1, bottom);
    EXPECT_EQ(screen->sumSignLabel()->parentWidget()->geometry().top(), GetParam() == 568 ? 350 : 338);
    ASSERT_TRUE(waitFor([&] { return screen->downloadQueue() && screen->downloadQueue()->operationCount() == 0; }));
    screen->calendarView()->touchAt(cellOf(screen, 22));
    ASSERT_TRUE(screen->bubble());
    const QString file = ScreenGallery::save(window.get(), shot("calendar"));
    ASSERT_FALSE(file.isEmpty());
    // The bubble's lower edge sits on the tapped point.
    EXPECT_EQ(screen->bubble()->geometry().bottom() + 1, cellOf(screen, 22).y());
    home->dismissViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Account 10002 has no region and no phone, so it shows the region picker and then the binding
    // screen.
    calendarViewController *fresh = openSignedIn(QStringLiteral("10002"));
    ASSERT_TRUE(fresh);
    ASSERT_FALSE(fresh->townView()->isHidden());
    fresh->townTableView()->cellTapped(fresh->townTableView()->cellForRow(IndexPath::forRow(1, 0)));
    ScreenGallery::save(window.get(), shot("region_picker"));
    fresh->signBtn()->click();
    auto *bound = qobject_cast<boundViewController *>(fresh->navigationController()->topViewController());
    ASSERT_TRUE(bound);
    bound->mobileField()->setText(QStringLiteral("13900001111"));
    ScreenGallery::save(window.get(), shot("binding"));
}

INSTANTIATE_TEST_SUITE_P(Heights, CalendarGalleryTest, ::testing::Values(480, 568));

TEST_F(CalendarTest, LeavingUnhooksTheScreenAndPopsWhenNotTheRoot)
{
    calendarViewController *screen = openSignedIn();
    ASSERT_TRUE(screen);
    // While shown, the screen is the chat connection's socket delegate.
    EXPECT_EQ(app->chatConnection()->thesocketdelegate(), static_cast<socketDelegate *>(screen));
    // Opened over another screen of a stack, the back button pops back to it.
    auto *nav = screen->navigationController();
    // A second calendar pushed on the same stack; its goBack only pops it, and the presentation
    // stays.
    auto *second = new calendarViewController;
    nav->pushViewController(second, false);
    ASSERT_TRUE(waitFor([&] { return second->actMonthArray().contains(QStringLiteral("2026-12")); }));
    second->goBack();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(home->presentedViewController());
    // The root of its stack leaves the presentation, unhooked from the connection.
    QPointer<calendarViewController> watch(screen);
    // Leaving from the root clears the socket delegate and drops the download queue at once; the
    // presentation is then dismissed, which the wait below covers.
    screen->goBack();
    EXPECT_FALSE(app->chatConnection()->thesocketdelegate());
    EXPECT_FALSE(screen->downloadQueue());
    ASSERT_TRUE(waitFor([&] { return !home->presentedViewController(); }));
}
