// The one-to-one chat on the in-process stand-in: paging and time labels, sending and
// receiving text, emoticons and pictures, the panels, and what leaving the screen does.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "../common/TimeLimit.h"
#include "AccountService.h"
#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "DBOperator.h"
#include "EmoteTextLabel.h"
#include "Environment.h"
#include "ImagePickerController.h"
#include "ImageView.h"
#include "KeyboardNotifier.h"
#include "Label.h"
#include "MarkupParser.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "TextField.h"
#include "TextFrame.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "Timer.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "Window.h"
#include "chatViewController.h"

namespace {

// Runs every pending deleteLater deletion now. Tests call it after dismissing a chat, so the
// screen, its rows and its timers are really gone before the next open() or before a QPointer to
// them is checked.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The logged-in user: SetUp writes this id to the user defaults and gets a chat token for it, and
// the server's isOnline(kMe) is what open() waits for.
const QString kMe = QStringLiteral("10001");
// The partner of every chat opened through open(), unless a test changes theFriend first.
const QString kFriend = QStringLiteral("10002");
// A third address-book entry whose messages reach the same receiver but must not be appended to
// kFriend's chat.
const QString kOther = QStringLiteral("10003");

// Builds one record for store() or receive(). The type defaults to 0, a text; count() reads 1 as a
// picture and 2 as a voice message.
chatRecordRule message(const QString &from, const QString &to, const QString &text, const QString &time, int type = 0)
{
    chatRecordRule r;
    r.fromUserId = from;
    r.toUserId = to;
    r.contentType = type;
    r.content = text;
    r.time = time;
    return r;
}

// A fixed moment plus secondsAfter, written as "yyyy-MM-dd HH:mm:ss". Time labels carry only
// minutes, so tests compare them with at(n).left(16). For example, at(1300) and at(1310) give the
// same label.
QString at(int secondsAfter)
{
    return QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(secondsAfter).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The frame without its time text, for comparing what was sent with what is expected.
QByteArray timeless(const QByteArray &frame) { return ChatServerService::withTime(frame, QByteArray()); }

// The font of a text bubble.
QFont box15()
{
    // Arial at 15 pixels, which the bubble test measures each wrapped line with to check that no
    // line is wider than its box.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    return f;
}

// Each test gets a fresh app delegate, store context, window and root screen, against the
// fixture's in-process chat and account servers.
class ChatScreenTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        // With animations off, panel, keyboard and scroll changes are applied at once, so the next
        // line of a test can read the new geometry.
        Environment::instance().setAnimationsEnabled(false);
        setHeight(480);
        registerCommunityScreens();
        BussinessUtil::setTheSocket({});
        UserDefaults &d = UserDefaults::standard();
        // The chat base URL is "host:port". section() takes the text before the first colon as
        // host_ip and everything after it as host_port.
        const QString chat = standin().baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), chat.section(QLatin1Char(':'), 0, 0));
        d.setString(QStringLiteral("host_port"), chat.section(QLatin1Char(':'), 1));
        d.setString(QStringLiteral("friend_login_uid"), kMe);
        d.setString(QStringLiteral("friend_login_username"), QStringLiteral("赵子龙"));
        // A token the account service issued for kMe, so the chat server accepts the login the
        // screen makes on opening.
        d.setString(QStringLiteral("friend_login_token"), standin().part<AccountService>()->issueChatToken(kMe));
        BussinessUtil::setInternetReachable(true);
        // The store context comes from this delegate. Each chat gets it in open(), and DBOperator
        // calls in the tests use the same one, so what a chat stores is what the tests query.
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
        context = app->managedObjectContext();
        ASSERT_NE(context, nullptr);
        friendRule me;
        me.fId = kMe;
        me.fName = me.nickName = QStringLiteral("常山赵子龙");
        me.avatar = QStringLiteral("H011");
        theFriend.fId = kFriend;
        theFriend.fName = theFriend.nickName = QStringLiteral("卧龙先生");
        theFriend.avatar = QStringLiteral("H021");
        friendRule other;
        other.fId = kOther;
        other.fName = other.nickName = QStringLiteral("弓腰姬");
        // kFriend and kOther must be in the address book before their messages are stored or
        // shown.
        DBOperator::insertAddress({me, theFriend, other}, 18);
        // Every test starts from empty conversations.
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        DBOperator::coreDatadeleteChatRecord(kOther, context);
        DBOperator::updateChatMessageFlag(kFriend);
        window = std::make_unique<Window>();
        // Every chat is presented on top of this root screen and dismissed from it; home is a
        // QPointer so it reads null if the window takes it down.
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The chat is dismissed before the window goes, so it lets go of the connection's receiver
        // (see LeavingResetsTheUnreadCountAndTheReceiver) while the delegate still exists.
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        window.reset();
        // Deletions queued by the window's teardown run before the delegate and its connection are
        // released.
        flushDeletes();
        Application::instance().setDelegate(nullptr);
        app.reset();
        BussinessUtil::setTheSocket({});
        ScreenRegistry::restoreAppScreens();
        Clock::reset();
        setHeight(480);
        StandinFixture::TearDown();
    }
    // Sets both the environment's height and CommonUtil's screen size, so layouts read from either
    // agree.
    static void setHeight(int h)
    {
        Environment::instance().setScreenHeight(h);
        CommonUtil::setScreensize(h);
    }
    ChatServerService *server() { return standin().part<ChatServerService>(); }
    // A fresh window at the given screen height.
    void remakeWindow(int height)
    {
        // Resetting the unique_ptr destroys the old window with its root screen, so home is set
        // again to the new root.
        setHeight(height);
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
    }
    // Counts the requests the chat server saw with key "frame:29" sent from kMe;
    // AnAcceptedLoginGetsTheChatsOwnPostLogin calls these PostLogins. Each match adds a bool, 0 or
    // 1.
    int postLogins()
    {
        int n = 0;
        for (const StandinRequest &r : standin().requests(StandinServer::Chat))
            n += r.key == QLatin1String("frame:29") && r.queryValue(QStringLiteral("from")) == kMe;
        return n;
    }
    // Looks at the first line whose content is the file name. It gives null when that line has no
    // widget, as for a row out of view, or when the row has no "messagePicture" child.
    static ImageView *pictureView(chatViewController *chat, const QString &file)
    {
        for (int i = 0; i < chat->lines().size(); ++i) {
            if (chat->lines().at(i).record.content == file) {
                QWidget *row = chat->widgetForLine(i);
                return row ? row->findChild<ImageView *>(QStringLiteral("messagePicture")) : nullptr;
            }
        }
        return nullptr;
    }

    // An ASSERT in a void helper leaves only the helper: the test is marked failed but its next
    // line still runs.
    void store(const chatRecordRule &r) { ASSERT_TRUE(DBOperator::coreDataInsertChatRecord(r, context)); }

    // Opens the chat as the friends hub does and waits until it is the connected receiver.
    chatViewController *open()
    {
        // Made by class name through the registry, as the friends hub makes it. A screen of any
        // other type gives nullptr after a failed EXPECT.
        ViewController *made = ScreenRegistry::create(QStringLiteral("chatViewController"));
        auto *chat = qobject_cast<chatViewController *>(made);
        EXPECT_TRUE(chat);
        if (!chat)
            return nullptr;
        // As the friends hub hands it over.
        EXPECT_TRUE(QMetaObject::invokeMethod(chat, "setTheFriend", Q_ARG(friendRule, theFriend)));
        chat->setManagedObjectContext(context);
        home->presentViewController(new NavigationController(chat), false);
        // The chat is ready for the tests once the server reports kMe online, that is, once its
        // login has been accepted.
        EXPECT_TRUE(waitFor([&] { return server()->isOnline(kMe); })) << "logged in and past its 29";
        return chat;
    }
    // Pulls at the top and lets the delayed load run.
    static void pull(chatViewController *chat)
    {
        // Reaching the top and ending deceleration is what creates the delayed-load timer. fire()
        // then runs the load at once instead of waiting for the timer's delay.
        chat->theScrollView()->setContentOffset(QPoint(0, 0));
        chat->scrollViewDidEndDecelerating(chat->theScrollView());
        ASSERT_NE(chat->loadMoreTimer(), nullptr);
        chat->loadMoreTimer()->fire();
    }
    // Pulls the message area down by dy from its middle with the mouse, in small steps.
    static void pullDown(chatViewController *chat, int dy)
    {
        // The drag starts in the middle of the area and moves in four equal parts before the
        // release. For example, dy = 120 moves to 30, 60, 90 and 120 points below the press.
        ScrollView *area = chat->theScrollView();
        const QPoint p = area->rect().center();
        QTest::mousePress(area, Qt::LeftButton, {}, p);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(area, p + QPoint(0, dy * i / 4));
        QTest::mouseRelease(area, Qt::LeftButton, {}, p + QPoint(0, dy));
    }
    // Only the contents, in list order, so whole pages can be compared as one string list.
    static QStringList contents(const QList<chatRecordRule> &list)
    {
        QStringList out;
        for (const chatRecordRule &r : list)
            out << r.content;
        return out;
    }
    // Rows laid out (in view or not) by what their widget is named.
    static int count(chatViewController *chat, const QString &name)
    {
        int n = 0;
        for (const ChatLine &line : chat->lines()) {
            if (line.kind != ChatLine::Message)
                continue;
            const bool own = line.bubbleKind == chatViewController::kOwn;
            const bool coded = line.record.content.contains('[') && line.record.content.contains(']');
            const int type = line.record.contentType;
            // For example, "好[微笑]" of type 0 counts as "emoteBubble", and "[" alone as
            // "textBubble".
            const QString bubble = type == 1 ? "pictureBubble" : type == 2 ? "voiceBubble" : coded ? "emoteBubble" : "textBubble";
            const QString node = type == 2 ? (own ? "SenderVoiceNode" : "ReceiverVoiceNode") : QString();
            n += name == (own ? "ownRow" : "friendRow") || name == bubble || name == node;
        }
        return n;
    }
    // Row widgets that exist, shown or waiting for reuse.
    static int rowWidgets(chatViewController *chat)
    {
        QWidget *content = chat->theScrollView()->contentView();
        return int(content->findChildren<QWidget *>("friendRow").size() + content->findChildren<QWidget *>("ownRow").size());
    }
    // The last line is in view with its bottom on the input bar's top edge, and the area
    // shows no blank band under it.
    static void expectEndOnTheInputBar(chatViewController *chat, const char *step)
    {
        ScrollView *area = chat->theScrollView();
        // The offset is the largest one, so nothing scrolls further down.
        EXPECT_EQ(area->contentOffset().y(), area->maximumContentOffset().y()) << step;
        const int last = int(chat->lines().size()) - 1;
        QWidget *row = chat->widgetForLine(last);
        ASSERT_TRUE(row) << step;
        ASSERT_TRUE(row->isVisible()) << step;
        // The row's bottom edge, mapped into the chat's view, must equal the input bar's y. A gap
        // or an overlap of even one point fails here.
        EXPECT_EQ(row->mapTo(chat->view(), QPoint(0, row->height())).y(), chat->bottomView()->y()) << step;
    }
    // The row of the message `text` is on screen: its widget shows in the message area,
    // unclipped in part at least, with the text's box.
    static bool onScreen(chatViewController *chat, const QString &text)
    {
        // Only the first line with this text is judged: the loop returns at the first match.
        // Picture and voice rows have no TextView, so they give false.
        for (int i = 0; i < chat->lines().size(); ++i) {
            if (chat->lines().at(i).kind != ChatLine::Message || chat->lines().at(i).record.content != text)
                continue;
            QWidget *row = chat->widgetForLine(i);
            auto *box = row ? row->findChild<TextView *>() : nullptr;
            return box && box->isVisible() && !row->visibleRegion().isEmpty() && box->text() == text
                   && QRect(row->mapTo(chat->theScrollView(), QPoint(0, 0)), row->size()).intersects(chat->theScrollView()->rect());
        }
        return false;
    }
    static const ChatLine *lineOf(chatViewController *chat, const QString &text)
    {
        // Gives the address of the element inside chat->lines(). Tests look it up again after
        // anything that may append, as inside their waits.
        for (const ChatLine &line : chat->lines()) {
            if (line.kind == ChatLine::Message && line.record.content == text)
                return &line;
        }
        return nullptr;
    }
    static void receive(chatViewController *chat, const QString &text, int second = 0)
    {
        // Hands a received message straight to the screen, as the connection does for type 3,
        // without going through the server. The second argument sets its time through at().
        chat->socketReadSuccess(3, {{"content", QVariant::fromValue(message(kFriend, kMe, text, at(second)))}});
    }
    // Before a run in a forked child, which has this thread only: nothing left over may wait
    // for another.
    static void settleBeforeFork()
    {
        // Queued events, deferred deletions, thread-pool jobs and the text layouts still on the
        // worker are all finished here. The forked child then starts with nothing that waits on a
        // thread it does not have.
        QCoreApplication::processEvents();
        flushDeletes();
        QThreadPool::globalInstance()->waitForDone();
        chatViewController::finishTextLayouts();
    }
    unReadRule conversation(const QString &id)
    {
        // The summary row for one partner from kMe's conversation list. A default unReadRule is
        // returned when there is none, so a missing row reads as empty content.
        for (const unReadRule &u : DBOperator::queryUnReadMessage(kMe)) {
            if (u.friendID == id)
                return u;
        }
        return {};
    }

    std::unique_ptr<AppDelegate> app;
    ManagedObjectContext *context = nullptr;
    friendRule theFriend;
    std::unique_ptr<Window> window;
    // A QPointer, because the window owns the root screen and TearDown must see whether it still
    // exists.
    QPointer<ViewController> home;
};

// The numbers below follow from at(): m1 to m5 are 1300 to 2500 seconds, 300 apart; m6, m8, m9 and
// m10 are 5000 + 301 × i, that is 6806, 7408, 7709 and 8010.
TEST_F(ChatScreenTest, PagesOfTenNewestFirstWithTimeLabels)
{
    // Empty: the first page is the 30-point strip; a pull offers a further empty page.
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->navigationItem()->title(), QStringLiteral("卧龙先生"));
    // An empty conversation still opens on page 1, and its content is only the 30-point strip at
    // the top.
    EXPECT_EQ(chat->pageIndex(), 1);
    EXPECT_EQ(chat->theScrollViewHeight(), 30);
    EXPECT_FALSE(chat->progressOverlay());
    // On an empty conversation a pull still advances to page 2, and nothing is loaded.
    pull(chat);
    EXPECT_EQ(chat->pageIndex(), 2);
    EXPECT_TRUE(chat->chatRecordArray().isEmpty());
    // Dismissed and deleted, so the next open() reads the stored records on a fresh screen.
    home->dismissViewControllerAnimated(false);
    flushDeletes();

    // Eleven: the newest ten, then the eleventh with a label of its own. Messages 300 s
    // apart share a label, 301 s apart do not; an unreadable time gets none.
    store(message(kFriend, kMe, "m0", at(0)));
    // Odd i are sent by kMe and even i by kFriend, so both row kinds appear. i == 7 gets a time
    // that is not a date.
    for (int i = 1; i <= 10; ++i)
        store(message(i % 2 ? kMe : kFriend, i % 2 ? kFriend : kMe, QStringLiteral("m%1").arg(i),
                      i == 7 ? QStringLiteral("昨天") : at(i <= 5 ? 1000 + 300 * i : 5000 + 301 * i)));
    chat = open();
    ASSERT_TRUE(chat);
    // The records are ordered newest first by their time text. The non-date text compares after
    // every digit-led date, so m7 counts as the newest, and m0, the oldest, is left out of the
    // first ten.
    EXPECT_EQ(contents(chat->chatRecordArray()), QString("m7 m10 m9 m8 m6 m5 m4 m3 m2 m1").split(' '))
        << "an unreadable time sorts as text, after every date";
    // Collects the time-label texts of one loaded page; page 0 is the first page loaded, page 1
    // the next one a pull brings.
    const auto labelsOf = [&](int page) {
        QStringList labels;
        for (const ChatLine &line : chat->lines()) {
            if (line.kind == ChatLine::Time && line.page == page)
                labels << line.time;
        }
        return labels;
    };
    const QStringList labels = labelsOf(0);
    // m1 (first of the page), m6 (after 1000 + 1500), m8 and m9, m10 (301 s steps); m2..m5
    // are 300 s apart, m7 unreadable.
    EXPECT_EQ(labels.size(), 5) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(at(1300).left(16)));
    EXPECT_EQ(labels.first(), at(1300).left(16)) << "the oldest message's label stands first";
    // The labels in view are shown as labels.
    QStringList shown;
    // Only visible label widgets count, since rows out of view may have none, and every shown text
    // must be one of page 0's labels.
    for (Label *l : chat->theScrollView()->contentView()->findChildren<Label *>(QStringLiteral("timeLabel"))) {
        if (l->isVisible())
            shown << l->text();
    }
    EXPECT_FALSE(shown.isEmpty());
    for (const QString &text : shown)
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    EXPECT_EQ(chat->theScrollView()->contentOffset().y(), chat->theScrollView()->maximumContentOffset().y())
        << "the first page shows the end of the conversation";
    // The pull brings only m0, as page 1, with a label of its own.
    pull(chat);
    EXPECT_EQ(chat->chatRecordArray().size(), 11);
    EXPECT_EQ(chat->chatRecordArray().last().content, QStringLiteral("m0"));
    EXPECT_EQ(labelsOf(1), QStringList{at(0).left(16)});
    // The lowest bottom edge of page 1's lines must lie at or above the top of the rest, so a
    // loaded page sits above everything already shown.
    int olderBottom = 0;
    int newerTop = INT_MAX;
    for (const ChatLine &line : chat->lines()) {
        if (line.page == 1)
            olderBottom = qMax(olderBottom, line.y + line.height);
        else
            newerTop = qMin(newerTop, line.y);
    }
    EXPECT_EQ(chat->lines().first().y, 30) << "under the strip";
    EXPECT_LE(olderBottom, newerTop) << "older pages go on top";
    // 11 is no multiple of 10: no further pull.
    chat->theScrollView()->setContentOffset(QPoint(0, 0));
    chat->scrollViewDidEndDecelerating(chat->theScrollView());
    EXPECT_EQ(chat->loadMoreTimer(), nullptr);
}

TEST_F(ChatScreenTest, LiveTrafficNeitherRepeatsNorSkipsOlderPages)
{
    // Twenty stored, one minute apart; the first page shows m19 to m10.
    for (int i = 0; i < 20; ++i)
        store(message(kFriend, kMe, QStringLiteral("m%1").arg(i), at(60 * i)));
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Three arrive and one goes out while the screen is open.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QStringLiteral("live%1").arg(i).toUtf8(), kFriend));
    // Ten stored plus the three live ones.
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 13; }));
    chat->inputTextField()->setText(QStringLiteral("我也来"));
    chat->sendBtnAction();
    pull(chat);
    // The pull must return the ten records older than m10, m9 to m0, so the list holds the twenty
    // stored ones, none twice and none missing, despite the four newer messages.
    QStringList seen = contents(chat->chatRecordArray());
    EXPECT_EQ(seen.size(), 20);
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 20);
    EXPECT_EQ(chat->chatRecordArray().last().content, QStringLiteral("m0"));
    // The delayed load belongs to the screen.
    chat->theScrollView()->setContentOffset(QPoint(0, 0));
    chat->scrollViewDidEndDecelerating(chat->theScrollView());
    // Held by QPointer, which reads null once the timer is deleted with the dismissed screen.
    QPointer<Timer> pending = chat->loadMoreTimer();
    ASSERT_TRUE(pending);
    home->dismissViewControllerAnimated(false);
    flushDeletes();
    EXPECT_FALSE(pending) << "gone with the screen";
}

TEST_F(ChatScreenTest, APullAtTheTopLoadsTheOlderPageWhateverTheContentsHeight)
{
    // An empty conversation is shorter than the area: a pull shows the indicator, the area
    // springs back, and the next page loads.
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // The precondition for this part: the content is no taller than the area, so the area has
    // nowhere to scroll.
    ASSERT_LE(chat->theScrollView()->contentSize().height(), chat->theScrollView()->height());
    pullDown(chat, 120);
    ASSERT_TRUE(chat->loadMoreTimer()) << "a pull on a short conversation";
    EXPECT_TRUE(chat->activityIndicator()->isVisible());
    EXPECT_TRUE(chat->activityIndicator()->isAnimating());
    // The area springs back to the top while the indicator runs.
    EXPECT_EQ(chat->theScrollView()->contentOffset(), QPoint(0, 0));
    chat->loadMoreTimer()->fire();
    EXPECT_EQ(chat->pageIndex(), 2);
    EXPECT_FALSE(chat->activityIndicator()->isVisible());
    home->dismissViewControllerAnimated(false);
    flushDeletes();

    // Eleven stored, the area scrolled to its top (as it is after reopening a conversation
    // that fits): a pull loads the eleventh once, and what was at the top stays in its place,
    // also when the eleventh is a long text whose lines come from the worker after the pull.
    const QString oldest[] = {QStringLiteral("m0"), QStringLiteral("长坂坡 ").repeated(1200)};
    for (const QString &first : oldest) {
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        store(message(kFriend, kMe, first, at(0)));
        for (int i = 1; i <= 10; ++i)
            store(message(kFriend, kMe, QStringLiteral("m%1").arg(i), at(400 * i)));
        chat = open();
        ASSERT_TRUE(chat);
        ScrollView *area = chat->theScrollView();
        // The area is at its top before the pull, as after reopening a conversation that fits.
        area->setContentOffset(QPoint(0, 0));
        // A line's y on screen, content y less the area's offset, which stays the same if the
        // offset is moved by whatever the load adds above.
        const auto screenY = [&](const QString &content) {
            for (const ChatLine &line : chat->lines()) {
                if (line.kind == ChatLine::Message && line.record.content == content)
                    return line.y - area->contentOffset().y();
            }
            return INT_MIN;
        };
        const int before = screenY(QStringLiteral("m1"));
        // The first drag arms the timer. The second comes while it is still pending and must not
        // start a second load, so one fire() brings the eleventh once.
        pullDown(chat, 120);
        ASSERT_TRUE(chat->loadMoreTimer()) << "a pull with the area at its top";
        pullDown(chat, 120);
        chat->loadMoreTimer()->fire();
        EXPECT_EQ(contents(chat->chatRecordArray()), QString("m10 m9 m8 m7 m6 m5 m4 m3 m2 m1").split(' ') << first);
        EXPECT_EQ(count(chat, "friendRow"), 11) << "loaded once";
        // Waits until the oldest line has its laid-out lines; for the long text these come from
        // the worker after the load.
        ASSERT_TRUE(waitFor([&] { return bool(lineOf(chat, first)->text.lines); })) << "laid out";
        // Only the text at or past kLayOutAwayFrom grows past 55 points, and it grows after the
        // load was placed.
        EXPECT_EQ(lineOf(chat, first)->height > 55, first.size() >= chatViewController::kLayOutAwayFrom) << "grown after the pull";
        // m1 keeps its place on screen, also after the long text's late growth above it.
        EXPECT_EQ(screenY(QStringLiteral("m1")), before) << "the view stays put, " << first.size() << " characters";
        EXPECT_FALSE(chat->loadMoreTimer());
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(ChatScreenTest, APullLoadsOnlyWhatIsOlderThanTheOldestMessageShown)
{
    // Conversations that opened empty: what was sent and received here is all there is.
    const struct
    {
        const char *name;
        // stored is the number of records kept in the store before the chat opens.
        int stored;        // older messages stored before the chat opens
        // Entries at even indexes are typed and sent; odd ones are injected as the friend's
        // answers.
        QStringList sent;  // then, alternately, a text sent and the friend's answer
    } cases[] = {
        {"a first chat", 0, {QStringLiteral("你好"), QStringLiteral("得令！")}},
        {"a long first session flung to the top", 0, QString("一 二 三 四 五 六 七 八 九 十 十一 十二 十三 十四 十五").split(' ')},
        {"after a page of history", 12, {QStringLiteral("在吗"), QStringLiteral("在")}},
    };
    for (const auto &c : cases) {
        // Each case begins from an empty conversation.
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        for (int i = 0; i < c.stored; ++i)
            store(message(kFriend, kMe, QStringLiteral("old%1").arg(i), at(60 * i)));
        chatViewController *chat = open();
        ASSERT_TRUE(chat) << c.name;
        for (int i = 0; i < c.sent.size(); ++i) {
            if (i % 2 == 0) {
                chat->inputTextField()->setText(c.sent.at(i));
                chat->sendBtnAction();
            } else {
                ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, c.sent.at(i).toUtf8(), kFriend));
                // Waits for the stored page, at most ten rows, plus the answers so far. For
                // example, at i = 3 that is (3 + 1) / 2 = 2 answers.
                ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") >= qMin(c.stored, 10) + (i + 1) / 2; })) << c.name;
            }
        }
        // The message contents in display order, time lines left out.
        const auto shown = [&] {
            QStringList out;
            for (const ChatLine &line : chat->lines()) {
                if (line.kind == ChatLine::Message)
                    out << line.record.content;
            }
            return out;
        };
        const auto labels = [&] {
            return std::count_if(chat->lines().cbegin(), chat->lines().cend(),
                                 [](const ChatLine &l) { return l.kind == ChatLine::Time; });
        };
        const QStringList before = shown();
        const auto labelsBefore = labels();
        pull(chat);
        QStringList older;
        // With 12 stored, i starts at 2 and counts down, prepending old1 and then old0. With
        // nothing stored beyond the first ten, the list stays empty.
        for (int i = qMax(0, c.stored - 10); i-- > 0;)
            older.prepend(QStringLiteral("old%1").arg(i));
        // The pull must bring only what is older than the oldest row shown. The messages sent and
        // received here must not come back a second time.
        EXPECT_EQ(shown().join(' '), (older + before).join(' ')) << c.name << ": the page before the oldest shown, once";
        // When nothing is older, even the number of time labels stays the same.
        if (older.isEmpty())
            EXPECT_EQ(labels(), labelsBefore) << c.name << ": nothing older, nothing loaded";
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(ChatScreenTest, LongTextsWithoutBreakPointsAreMeasuredAndShownInLinearTime)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Whether the row of `text` is in view showing all of it.
    const auto shows = [](chatViewController *screen, const QString &text) {
        for (int i = 0; i < screen->lines().size(); ++i) {
            if (screen->lines().at(i).record.content != text)
                continue;
            QWidget *row = screen->widgetForLine(i);
            auto *box = row ? row->findChild<TextView *>() : nullptr;
            // A line holds fewer than 40 of the letters.
            return box && box->isVisible() && box->text() == text && box->height() > text.size() / 40 * 15;
        }
        return false;
    };
    const struct
    {
        const char *name;
        int size;
        unsigned limitSeconds;
    } cases[] = {
        {"100 KB", 100 * 1024, 5},
        {"1 MB", 1024 * 1024, 15},
    };
    for (const auto &c : cases) {
        // runLimited runs the body in a forked child with a time limit. Work left over on other
        // threads would be missing there, so it is finished here first.
        settleBeforeFork();
        const LimitedRun run = runLimited([&] {
            // One unbroken run of a single letter, so the layout finds no place to break a line.
            const QString text(c.size, QChar(u'a'));
            // Arriving in the open chat: laid out on the worker.
            receive(chat, text);
            // The case's limit in seconds doubles as the wait in milliseconds.
            if (!waitFor([&] { return shows(chat, text); }, c.limitSeconds * 1000))
                return false;
            // Pushed out of view by short ones, then scrolled back into view.
            for (int i = 0; i < 30; ++i)
                receive(chat, QStringLiteral("嗯"), i);
            QCoreApplication::processEvents();
            if (shows(chat, text))
                return false;
            // Back at the top, where the long text is the first message, it must show again from
            // its kept layout.
            chat->theScrollView()->setContentOffset(QPoint(0, 0));
            QCoreApplication::processEvents();
            if (!shows(chat, text))
                return false;
            // Stored, and shown when the chat is opened again.
            if (!DBOperator::coreDataInsertChatRecord(message(kFriend, kMe, text, at(10000)), context))
                return false;
            home->dismissViewControllerAnimated(false);
            flushDeletes();
            chatViewController *again = open();
            return again && waitFor([&] { return shows(again, text); }, c.limitSeconds * 1000);
        }, c.limitSeconds);
        // The elapsed time is printed for every case, passed or not.
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

TEST_F(ChatScreenTest, ABigTextArrivingOrReadFromAPageHoldsNothingUp)
{
    // Four million line breaks: their lines come from the worker long after the texts that
    // follow are on screen, arriving and read from the page of a chat opened again.
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const QStringList after{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    settleBeforeFork();
    const LimitedRun run = runLimited([&] {
        // Four million line breaks between two words, which take the worker far longer than the
        // three short texts after them take to appear.
        const QString big = QStringLiteral("first") + QString(4'000'000, QChar(u'\n')) + QStringLiteral("last");
        receive(chat, big);
        for (const QString &text : after)
            receive(chat, text, 1);
        QCoreApplication::processEvents();
        for (const QString &text : after) {
            // The three short ones must be on screen right after one turn of the event loop, while
            // the big one's lines are still being made.
            if (!onScreen(chat, text))
                return false;
        }
        // All four are stored, so the reopened chat reads the big one from its page together with
        // the short ones.
        if (!DBOperator::coreDataInsertChatRecord(message(kFriend, kMe, big, at(0)), context))
            return false;
        for (const QString &text : after) {
            if (!DBOperator::coreDataInsertChatRecord(message(kFriend, kMe, text, at(1)), context))
                return false;
        }
        home->dismissViewControllerAnimated(false);
        flushDeletes();
        chatViewController *again = open();
        if (!again)
            return false;
        QCoreApplication::processEvents();
        for (const QString &text : after) {
            if (!onScreen(again, text))
                return false;
        }
        return true;
    }, 15);
    std::printf("[ timing   ] arriving and reopening: %lld ms\n", static_cast<long long>(run.elapsedMs));
    EXPECT_TRUE(run.finished) << "did not finish within its limits";
    EXPECT_TRUE(run.passed);
}

TEST_F(ChatScreenTest, ALongTextWithEmoticonCodesIsLaidOutOnTheWorkerOnceAndShownAsLaidOut)
{
    // Words opening with an emoticon code, past the length laid out at once.
    const QString text = MarkupParser::expressionCodes().at(0) + QStringLiteral("zilong rides north ").repeated(300);
    ASSERT_GE(text.size(), chatViewController::kLayOutAwayFrom);
    // Its row shows the lines made on the worker, every one of them, the emoticon too, and
    // shows them again when scrolled back into view, laying nothing out.
    const auto shownAsLaidOut = [&](chatViewController *chat, const char *step) {
        // The worker's emoticon layout must be attached to the line before the widget is looked
        // at.
        ASSERT_TRUE(waitFor([&] { return bool(lineOf(chat, text)->text.emote); })) << step;
        const ChatLine *line = lineOf(chat, text);
        // The line's index in lines(), found from its address.
        const int index = int(line - chat->lines().constData());
        ScrollView *area = chat->theScrollView();
        const int away = line->y + line->height + area->height();
        for (const int offset : {line->y + line->height / 2, away, line->y}) {
            area->setContentOffset(QPoint(0, offset));
            QWidget *row = chat->widgetForLine(index);
            if (offset == away) {
                // Past the row, either the offset lies beyond the end the area allows, or the row
                // has no widget left.
                EXPECT_TRUE(offset > area->maximumContentOffset().y() || !row) << step << ": scrolled away";
                continue;
            }
            ASSERT_TRUE(row && row->isVisible()) << step << " at " << offset;
            auto *label = row->findChild<EmoteTextLabel *>();
            ASSERT_TRUE(label) << step;
            // grab() paints the row, so a layout done while painting would show in layoutCount().
            row->grab();
            EXPECT_EQ(label->laidOutText(), line->text.emote) << step;
            EXPECT_EQ(label->layoutCount(), 0) << step << ": drawn as laid out";
            EXPECT_EQ(label->size(), line->text.emote->size) << step;
            EXPECT_GT(label->height(), text.size() / 40 * 15) << step;
            const QList<TextFrame::Line> &lines = line->text.emote->frame->lines();
            ASSERT_FALSE(lines.isEmpty()) << step;
            // The last laid-out line ends at the end of the label's text, so no part of the text
            // is left off.
            EXPECT_EQ(lines.last().start + lines.last().length, label->attributedText().length()) << step;
            // The one code becomes one picture box, named for expression 0.
            ASSERT_EQ(label->pictureBoxes().size(), 1) << step;
            EXPECT_EQ(label->pictureBoxes().first().first, MarkupParser::pictureName(0)) << step;
        }
    };
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    receive(chat, text);
    for (int i = 0; i < 20; ++i)
        receive(chat, QStringLiteral("嗯"), i);
    // The batch is appended, the worker's answer not yet taken: the row waits with a
    // placeholder, its text not laid out on the main thread.
    QCoreApplication::sendPostedEvents(chat, QEvent::MetaCall);
    ASSERT_TRUE(lineOf(chat, text));
    // A nonzero layout field marks the line as waiting on the worker, while it has no emoticon
    // layout yet.
    EXPECT_NE(lineOf(chat, text)->layout, 0u) << "handed to the worker";
    EXPECT_FALSE(lineOf(chat, text)->text.emote);
    shownAsLaidOut(chat, "arriving");
    // Read from the page of the chat opened again.
    store(message(kFriend, kMe, text, at(0)));
    home->dismissViewControllerAnimated(false);
    flushDeletes();
    chat = open();
    ASSERT_TRUE(chat);
    shownAsLaidOut(chat, "reopening");
}

TEST_F(ChatScreenTest, EveryRowAfterATextTallerThanAWidgetShows)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ScrollView *area = chat->theScrollView();
    // A million line breaks are some 17 million points of lines, more than a widget may be.
    const QString big = QStringLiteral("first") + QString(1'000'000, QChar(u'\n')) + QStringLiteral("last");
    const QStringList after{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")};
    receive(chat, big);
    for (const QString &text : after)
        receive(chat, text, 1);
    // The wait allows up to 300 seconds for the worker.
    ASSERT_TRUE(waitFor([&] { return lineOf(chat, big) && lineOf(chat, big)->text.lines; }, 300000));
    const ChatLine big0 = *lineOf(chat, big);
    EXPECT_GT(big0.height, 10'000'000);
    // The row's height is kept within what a widget may be, while the whole content is taller. The
    // area therefore cannot lay out one content widget of the content's full height.
    EXPECT_LE(big0.height, QWIDGETSIZE_MAX) << "no row is taller than a widget may be";
    EXPECT_GT(area->contentSize().height(), QWIDGETSIZE_MAX);
    // The lines came with the view at the end, and it stays there.
    EXPECT_EQ(area->contentOffset().y(), area->maximumContentOffset().y());
    for (const QString &text : after)
        EXPECT_TRUE(onScreen(chat, text)) << text.toStdString() << " at the end";
    // Scrolled up to the big text's end, to its start, and down again: what is there shows.
    const struct
    {
        int offset;
        QStringList shown;
    } stops[] = {
        {big0.y + big0.height - area->height() / 2, {big, after[0]}},
        {0, {big}},
        {big0.y + big0.height / 2, {big}},
        {area->maximumContentOffset().y(), after},
    };
    for (const auto &stop : stops) {
        area->setContentOffset(QPoint(0, stop.offset));
        // At every stop the content widget stays within the widget limit.
        EXPECT_LE(area->contentView()->height(), QWIDGETSIZE_MAX);
        for (const QString &text : stop.shown)
            EXPECT_TRUE(onScreen(chat, text)) << text.left(8).toStdString() << " at " << stop.offset;
    }
    // Texts still on the worker when the chat closes come to nothing.
    receive(chat, QString(200'000, QChar(u'x')));
    QCoreApplication::processEvents();
    home->dismissViewControllerAnimated(false);
    flushDeletes();
    chatViewController::finishTextLayouts();
    QCoreApplication::processEvents();
}

TEST_F(ChatScreenTest, TextGoesOutStoredAndShownOnlyWhenConnected)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Typed markup and one emoticon code, to check that the markup goes out and is stored exactly
    // as typed.
    const QString text = QStringLiteral("明日辰时 <b>攻城</b> [微笑]");
    chat->inputTextField()->setText(text);
    const int before = chat->theScrollViewHeight();
    // The return key sends: it returns true and clears the field.
    EXPECT_TRUE(chat->textFieldShouldReturn(chat->inputTextField()));
    EXPECT_TRUE(chat->inputTextField()->text().isEmpty());
    // kFriend has no session on the server, so the frame waits in the server's queue for them.
    ASSERT_TRUE(waitFor([&] { return server()->queuedFor(kFriend) == 1; })) << "the friend is offline: queued";
    // The frames are compared without their time text, which differs from one call to the next.
    EXPECT_EQ(timeless(server()->queued(kFriend).first()),
              timeless(BussinessUtil::getWriteSOcketData(3, kFriend, 1, kMe, 1, 0, 0, text.toUtf8())));
    // The area grows by the new row.
    EXPECT_GT(chat->theScrollViewHeight(), before);
    EXPECT_EQ(count(chat, "ownRow"), 1);
    // Queried newest first, with no cutoff time, the single record is the one just sent.
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].content, text);
    EXPECT_EQ(stored[0].fromUserId, kMe);
    EXPECT_EQ(stored[0].contentType, 0);
    EXPECT_EQ(conversation(kFriend).content, text);
    // A message sent by kMe leaves the unread count at zero.
    EXPECT_EQ(conversation(kFriend).unReadNum, 0);
    // The typed markup shows as text; the code as a picture.
    auto *label = chat->theScrollView()->contentView()->findChild<EmoteTextLabel *>(QStringLiteral("emoteLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->attributedText().string().startsWith(QStringLiteral("明日辰时 <b>攻城</b> ")));
    EXPECT_EQ(label->images().size(), 1);

    // Offline: "发送失败", the text stays, nothing is stored.
    server()->dropConnection(kMe);
    ASSERT_TRUE(waitFor([&] { return chat->navigationItem()->title() == QStringLiteral("未连接..."); }));
    BussinessUtil::setInternetReachable(false);
    chat->inputTextField()->setText(QStringLiteral("还在吗"));
    chat->sendBtnAction();
    EXPECT_EQ(Toast::lastText(), QStringLiteral("发送失败"));
    // The text stays in the field to be sent again, and the store still holds just the earlier
    // record.
    EXPECT_EQ(chat->inputTextField()->text(), QStringLiteral("还在吗"));
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), 1);
}

TEST_F(ChatScreenTest, OnlyThisFriendsKnownMessagesAreAppended)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const struct
    {
        QString from;
        int type;
        QByteArray content;
        // rows is the number of friend rows expected after the case; conversation is the summary
        // expected, and a null QString means it is not checked.
        int rows;           // friend rows after it
        QString conversation;
    } cases[] = {
        {kFriend, 0, QByteArrayLiteral("<img src=\"/etc/passwd\"> a<3"), 1, QStringLiteral("<img src=\"/etc/passwd\"> a<3")},
        {kOther, 0, QByteArrayLiteral("我是别人"), 1, QStringLiteral("<img src=\"/etc/passwd\"> a<3")},
        {kFriend, 2, QByteArrayLiteral("voice-bytes"), 2, QStringLiteral("语音消息")},
        {kFriend, 14, QByteArrayLiteral("x"), 2, QStringLiteral("语音消息")},
        {kFriend, 0, QByteArray("\xff\xfe\xfd", 3), 3, QString()},
        {kFriend, 0, QString(10000, QChar(u'长')).toUtf8(), 4, QString(10000, QChar(u'长'))},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(server()->injectFrame(kMe, 3, c.type, c.content, c.from));
        ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == c.rows; })) << c.type;
        // One more turn after the count is reached, so any second append of the same frame would
        // show in the exact count below.
        QCoreApplication::processEvents();
        EXPECT_EQ(count(chat, "friendRow"), c.rows);
        if (!c.conversation.isNull())
            EXPECT_EQ(conversation(kFriend).content, c.conversation);
    }
    // Of all the rows, only the type 2 one has a receiver voice node.
    EXPECT_EQ(count(chat, "ReceiverVoiceNode"), 1);
    // The first one, scrolled back into view, shows as it came.
    chat->theScrollView()->setContentOffset(QPoint(0, 0));
    QWidget *first = chat->widgetForLine(0);
    ASSERT_TRUE(first);
    auto *text = first->findChild<TextView *>(QStringLiteral("messageText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("<img src=\"/etc/passwd\"> a<3"));
}

TEST_F(ChatScreenTest, EmoticonPanelAppendsCodes)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const QStringList codes = MarkupParser::expressionCodes();
    // The panel holds the parser's codes in the same order.
    EXPECT_EQ(chat->expressionArray(), codes);
    // Five pages, each as wide as the 320-point screen, 1600 in all, and 160 points high.
    EXPECT_EQ(chat->expressionScrollView()->contentSize(), QSize(1600, 160));
    EXPECT_EQ(chat->pageControl()->numberOfPages(), 5);
    auto *last = chat->expressionScrollView()->contentView()->findChild<QWidget *>(QStringLiteral("expressionPage4"));
    ASSERT_TRUE(last);
    // With 100 codes, four pages of 21 take codes 0 to 83, leaving 16 for the last page.
    EXPECT_EQ(last->findChildren<Button *>().size(), 16) << "codes 84 to 99";
    auto *b5 = chat->expressionScrollView()->contentView()->findChild<Button *>(QStringLiteral("expression5"));
    ASSERT_TRUE(b5);
    // Buttons are 24 points square, 44 points apart, from x = 15 and y = 20; button 5 stands at x
    // = 235.
    EXPECT_EQ(b5->geometry(), QRect(15 + 44 * 5, 20, 24, 24));
    b5->click();
    chat->expressionScrollView()->contentView()->findChild<Button *>(QStringLiteral("expression99"))->click();
    // Each click appends its code to the field's text.
    EXPECT_EQ(chat->inputTextField()->text(), codes[5] + codes[99]);
    // An offset of 640 is two screen widths, so the page control shows page 2.
    chat->expressionScrollView()->setContentOffset(QPoint(640, 0));
    chat->scrollViewDidEndDecelerating(chat->expressionScrollView());
    EXPECT_EQ(chat->pageControl()->currentPage(), 2);
}

TEST_F(ChatScreenTest, BubblesTakeTheirSizeFromTheText)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Measured as the text box lays its text out: every character shows, long words too.
    const struct
    {
        QString text;
        bool wrapped;
    } cases[] = {
        {QStringLiteral("好"), false},
        {QStringLiteral("明日辰时长坂坡集合"), false},
        {QString(60, QChar(u'6')), true},
        {QStringLiteral("哈哈 ") + QString(70, QChar(u'h')) + QStringLiteral(" 笑死"), true},
        {QStringLiteral("子龙，明日辰时长坂坡集合，带上青釭剑，莫要误了时辰。主公有令，违者军法处置！"), true},
        {QStringLiteral("第一行\n第二行"), true},
        // Decomposed: 28 letters, whose advances one by one add up to far more than 200,
        // join into 11 syllables on one line.
        {QStringLiteral("안녕하십니까반갑습니다").normalized(QString::NormalizationForm_D), false},
    };
    const QFontMetricsF metrics(box15());
    for (const auto &c : cases) {
        int h = 0;
        // messageRow builds a row with no parent, reports its height through h, and the row is
        // deleted at the end of each case.
        QWidget *row = chat->messageRow(message(kFriend, kMe, c.text, at(0)), chatViewController::kFriend, nullptr, &h);
        auto *b = row->findChild<QWidget *>(QStringLiteral("textBubble"));
        ASSERT_TRUE(b);
        auto *box = b->findChild<TextView *>();
        ASSERT_TRUE(box);
        // The box shows the lines it was measured with, every one within its margins.
        const TextMeasure::PlainTextPtr laid = box->laidOutText();
        ASSERT_TRUE(laid) << c.text.toStdString();
        EXPECT_EQ(box->text(), c.text);
        ASSERT_FALSE(laid->lines.isEmpty());
        EXPECT_EQ(laid->lines.last().start + laid->lines.last().length, c.text.size());
        // Every laid-out line, with the spaces at its ends trimmed, must fit the box's width less
        // its 14 points of margin; the half point allows for rounding.
        for (const TextMeasure::Line &line : laid->lines) {
            const QString shown = c.text.mid(line.start, line.length).trimmed();
            EXPECT_LE(metrics.horizontalAdvance(shown), box->width() - 14 + 0.5) << "cut: " << shown.toStdString();
        }
        EXPECT_EQ(b->pos(), QPoint(50, 5));
        EXPECT_EQ(box->pos(), QPoint(10, 0));
        if (c.wrapped) {
            // A wrapping text fills a 220-point bubble, with a 215-point box and a layout width of
            // 195.
            EXPECT_EQ(b->width(), 220) << c.text.toStdString();
            EXPECT_EQ(box->size(), QSize(215, b->height() - 6)) << c.text.toStdString();
            EXPECT_EQ(laid->width, 195);
            // The box's height is the laid-out height plus its 14 points of margin: no line
            // missing, none added.
            EXPECT_EQ(laid->height + 14, box->height()) << "every line, no blank ones: " << c.text.toStdString();
        } else {
            // A single line takes its bubble width from the text's advance plus 26, with a fixed
            // height of 40.
            EXPECT_EQ(b->width(), QFontMetrics(box15()).horizontalAdvance(c.text) + 26) << c.text.toStdString();
            EXPECT_EQ(b->height(), 40) << c.text.toStdString();
            EXPECT_EQ(box->size(), QSize(b->width() - 2, 35)) << c.text.toStdString();
            EXPECT_EQ(laid->lines.size(), 1);
            EXPECT_LE(laid->height + 14, box->height()) << c.text.toStdString();
        }
        // The row is 15 points taller than its bubble.
        EXPECT_EQ(h, b->height() + 15);
        delete row;
    }
    // Own rows stand at the right edge; emoticon bubbles follow the label's fitting size.
    const QStringList codes = MarkupParser::expressionCodes();
    int h = 0;
    // kOwn places the row on the right: its bubble ends at x = 270.
    QWidget *one = chat->messageRow(message(kMe, kFriend, codes[0], at(0)), chatViewController::kOwn, nullptr, &h);
    auto *b = one->findChild<QWidget *>(QStringLiteral("emoteBubble"));
    ASSERT_TRUE(b);
    auto *small = b->findChild<EmoteTextLabel *>();
    ASSERT_LE(small->height(), 21) << "one emoticon fits a line";
    // One emoticon keeps the bubble 40 high; the width is the label's plus 20.
    EXPECT_EQ(b->size(), QSize(small->width() + 20, 40));
    EXPECT_EQ(b->pos(), QPoint(270 - b->width(), 5));
    EXPECT_EQ(small->pos(), QPoint(4, 8));
    delete one;
    // Twelve codes wrap to more than one line, so the bubble grows with the label by 20 each way,
    // and a friend's label sits at x = 13 rather than 4.
    QWidget *many = chat->messageRow(message(kFriend, kMe, codes.mid(0, 12).join(QString()), at(0)),
                                     chatViewController::kFriend, nullptr, &h);
    b = many->findChild<QWidget *>(QStringLiteral("emoteBubble"));
    auto *label = b->findChild<EmoteTextLabel *>();
    EXPECT_GT(label->height(), 21);
    EXPECT_EQ(b->size(), QSize(label->width() + 20, label->height() + 20));
    EXPECT_EQ(label->pos(), QPoint(13, 8));
    delete many;
}

TEST_F(ChatScreenTest, PanelsAndKeyboardMoveTheInputBar)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // The input bar is 44 high and starts at y = 372, where the area of 372 points ends.
    EXPECT_EQ(chat->originFrame(), QRect(0, 372, 320, 44)) << "the 568 layout less 88";
    EXPECT_EQ(chat->scrollFrame(), QRect(0, 0, 320, 372));
    // A keyboard 216 high, with its top at 264 on the 480-point screen.
    const Notification keyboard{KeyboardNotifier::kWillShow, nullptr, {{"endFrame", QRect(0, 264, 320, 216)}}};
    const struct
    {
        const char *step;
        std::function<void()> act;
        int barY;
        int areaHeight;
        bool expression;
        bool file;
    } steps[] = {
        {"emoticons", [&] { chat->inputTypeBtnAction(1); }, 156, 156, true, false},
        {"pictures while raised", [&] { chat->inputTypeBtnAction(2); }, 156, 156, false, true},
        {"pictures again", [&] { chat->inputTypeBtnAction(2); }, 372, 372, false, false},
        {"pictures", [&] { chat->inputTypeBtnAction(2); }, 156, 156, false, true},
        {"tap", [&] { chat->tapTheScrollView(); }, 372, 372, false, false},
        {"keyboard", [&] { chat->keyboardWillShow(keyboard); }, 156, 156, false, false},
        {"keyboard closes", [&] { chat->textFieldDidEndEditing(chat->inputTextField()); }, 372, 372, false, false},
        {"unknown tag", [&] { chat->inputTypeBtnAction(7); }, 372, 372, false, false},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(chat->bottomView()->y(), s.barY) << s.step;
        EXPECT_EQ(chat->theScrollView()->height(), s.areaHeight) << s.step;
        EXPECT_EQ(chat->expressionView()->isVisible(), s.expression) << s.step;
        EXPECT_EQ(chat->fileView()->isVisible(), s.file) << s.step;
    }
    // Tag 0 switches the voice view on and off and swaps the button's image between its two names.
    chat->inputTypeBtnAction(0);
    EXPECT_TRUE(chat->voiceChatView()->isVisible());
    EXPECT_EQ(chat->voiceBtn()->imageName(), QStringLiteral("keyboardBtn"));
    chat->inputTypeBtnAction(0);
    EXPECT_FALSE(chat->voiceChatView()->isVisible());
    EXPECT_EQ(chat->voiceBtn()->imageName(), QStringLiteral("voiceBtn"));
}

TEST_F(ChatScreenTest, PicturesGoOutScaledAndThePickerHandsTheReceiverBack)
{
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("camp.png"));
    // A 480 by 320 picture; the sent copy is checked later at a quarter of that size.
    ASSERT_TRUE(QImage(QStringLiteral(":/images/map01.png")).scaled(480, 320).save(png));
    // A file with a picture's suffix that holds text, so it cannot be read as a picture.
    const QString text = files.filePath(QStringLiteral("note.png"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a picture");
    t.close();
    const QString movie = files.filePath(QStringLiteral("clip.mp4"));
    QFile m(movie);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("....");
    m.close();

    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("在吗"), kFriend));
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 1; }));
    // A message received while the chat is open still counts as unread until the chat is covered
    // or left.
    EXPECT_EQ(conversation(kFriend).unReadNum, 1);
    // Opening the picker covers the chat, which must give up the receiver and reset the unread
    // count. The picker must close after picking and hand the receiver back to the chat.
    auto pick = [&](const QString &path) {
        chat->fileBtnAction(0);
        ImagePickerController *picker = chat->picker();
        EXPECT_TRUE(picker);
        if (!picker)
            return;
        EXPECT_EQ(app->chatConnection()->thesocketdelegate(), nullptr) << "the covered chat let go of the receiver";
        EXPECT_EQ(conversation(kFriend).unReadNum, 0) << "and reset the unread count";
        QSignalSpy done(picker, &ImagePickerController::finishedPicking);
        picker->pick(path);
        // Waits up to ten seconds for the picker to finish; flushDeletes then removes it before
        // its closing is checked.
        EXPECT_TRUE(done.wait(10000));
        flushDeletes();
        EXPECT_EQ(home->presentedViewController()->presentedViewController(), nullptr) << "the picker closed";
        EXPECT_EQ(app->chatConnection()->thesocketdelegate(), chat) << "and the chat took the receiver back";
    };

    // The text file is picked first, then the movie. Only the movie's toast is checked, and
    // neither puts anything in the queue.
    pick(text);
    pick(movie);
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂不支持视频"));
    EXPECT_EQ(server()->queuedFor(kFriend), 0);

    pick(png);
    ASSERT_TRUE(waitFor([&] { return server()->queuedFor(kFriend) == 1; }));
    // The queued frame is parsed back to check that it is of type 1, a picture.
    const QVariantMap frame = BussinessUtil::receiveDataParse(server()->queued(kFriend).first());
    EXPECT_EQ(frame.value("messageType").toInt(), 1);
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0].contentType, 1);
    const QString file = CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + stored[0].content;
    const QImage sent(file);
    // 480 × 320 went out at 120 × 80.
    EXPECT_EQ(sent.width(), 120);
    EXPECT_EQ(sent.height(), 80);
    // The stored picture may be read and written by its owner only.
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(conversation(kFriend).content, QStringLiteral("图片"));
    EXPECT_EQ(count(chat, "pictureBubble"), 1);

    // The picture cannot be written: nothing goes out or is stored.
    const QString folder = CommonUtil::getChatDirectory(QStringLiteral("chatImage"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    pick(png);
    EXPECT_EQ(server()->queuedFor(kFriend), 1);
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), stored.size());
    QFile::remove(folder);
}

TEST_F(ChatScreenTest, LeavingResetsTheUnreadCountAndTheReceiver)
{
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("一"), kFriend));
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("二"), kFriend));
    // The two received while the chat is open count as unread.
    ASSERT_TRUE(waitFor([&] { return conversation(kFriend).unReadNum == 2; }));
    // A refused login shows in the title.
    chat->socketReadSuccess(8, {{"content", 0}});
    EXPECT_EQ(chat->navigationItem()->title(), QStringLiteral("未连接..."));
    home->dismissViewControllerAnimated(false);
    // Dismissing resets the unread count and leaves the connection with no receiver.
    EXPECT_EQ(conversation(kFriend).unReadNum, 0);
    EXPECT_EQ(app->chatConnection()->thesocketdelegate(), nullptr);
}

TEST_F(ChatScreenTest, GalleryShowsEveryRowKindAtBothHeights)
{
    const QStringList codes = MarkupParser::expressionCodes();
    QTemporaryDir files;
    const QString picture = QStringLiteral("chat_gallery.png");
    // The picture row below names this file, so it is written into the chat picture folder first.
    QImage(QStringLiteral(":/images/map03.png")).scaled(120, 80).save(CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + "/" + picture);
    for (int height : {480, 568}) {
        remakeWindow(height);
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        store(message(kFriend, kMe, QStringLiteral("子龙，明日辰时长坂坡集合，带上青釭剑。"), at(0)));
        // An own text with two emoticon codes, the only row of the set that counts as an emote
        // bubble.
        store(message(kMe, kFriend, QStringLiteral("得令") + codes[20] + codes[18] + QStringLiteral(" 攻略见 http://www.shuanglan.cn/guide"), at(30)));
        store(message(kFriend, kMe, picture, at(400), 1));
        store(message(kMe, kFriend, QStringLiteral("好"), at(420)));
        store(message(kFriend, kMe, QString(60, QChar(u'6')), at(430)));
        store(message(kFriend, kMe, QStringLiteral("/tmp/voice.caf"), at(900), 2));
        store(message(kMe, kFriend, QStringLiteral("/tmp/voice2.caf"), at(960), 2));
        chatViewController *chat = open();
        ASSERT_TRUE(chat);
        EXPECT_EQ(count(chat, "pictureBubble"), 1);
        EXPECT_EQ(count(chat, "ReceiverVoiceNode"), 1);
        EXPECT_EQ(count(chat, "SenderVoiceNode"), 1);
        EXPECT_EQ(count(chat, "emoteBubble"), 1);
        // Screenshots are taken only after the picture has loaded, so it shows in them.
        EXPECT_TRUE(waitFor([&] {
            ImageView *view = pictureView(chat, picture);
            return view && !view->image().isNull();
        }));
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("chat_%1").arg(height)).isEmpty());
        chat->inputTypeBtnAction(1);
        // The emoticon panel is opened for the second shot.
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("chat_%1_emoticons").arg(height)).isEmpty());
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(ChatScreenTest, TheFixtureFriendAnswersWithEmoticonsAndAPicture)
{
    // The friend answers sent messages on its own: an emoticon reply to the first, a picture to
    // the second.
    theFriend.fId = QStringLiteral("10020");
    theFriend.fName = QStringLiteral("赵云");
    theFriend.avatar = QStringLiteral("H011");
    DBOperator::insertAddress({theFriend}, 18);
    DBOperator::coreDatadeleteChatRecord(theFriend.fId, context);
    // The server stamps its frames with a time in milliseconds for this test only and is switched
    // back at the end.
    server()->setTimeInMilliseconds(true);
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    chat->inputTextField()->setText(QStringLiteral("子龙，今晚攻城"));
    chat->sendBtnAction();
    ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == 1; }));
    EXPECT_EQ(count(chat, "emoteBubble"), 1) << "the reply carries emoticon codes";
    chat->inputTextField()->setText(QStringLiteral("发张图片看看"));
    chat->sendBtnAction();
    ASSERT_TRUE(waitFor([&] { return count(chat, "pictureBubble") == 1; }));
    const QList<chatRecordRule> stored = DBOperator::coreDataqueryChatRecordBefore(theFriend.fId, kMe, {}, context);
    // Two sent and two answers; the newest, first in the list, is the picture.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].contentType, 1);
    // The server's time in milliseconds is stored as a date of today.
    EXPECT_EQ(stored[0].time.left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QImage picture(CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + stored[0].content);
    EXPECT_FALSE(picture.isNull());
    server()->setTimeInMilliseconds(false);
}

TEST_F(ChatScreenTest, WithoutAStoreTheConversationIsEmptyAndNothingIsStored)
{
    ViewController *made = ScreenRegistry::create(QStringLiteral("chatViewController"));
    auto *chat = qobject_cast<chatViewController *>(made);
    ASSERT_TRUE(chat);
    // Stored before the screen gets a null context, so an empty conversation shows that nothing is
    // read without a store.
    store(message(kFriend, kMe, QStringLiteral("旧消息"), at(0)));
    chat->setTheFriend(theFriend);
    chat->setManagedObjectContext(nullptr);
    home->presentViewController(new NavigationController(chat), false);
    ASSERT_TRUE(waitFor([&] { return server()->isOnline(kMe); }));
    EXPECT_TRUE(chat->chatRecordArray().isEmpty());
    EXPECT_EQ(chat->theScrollViewHeight(), 30);
    chat->inputTextField()->setText(QStringLiteral("在吗"));
    chat->sendBtnAction();
    EXPECT_EQ(count(chat, "ownRow"), 1) << "sent and shown";
    // The one stored before opening is all the store holds: the sent message was not added.
    EXPECT_EQ(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).size(), 1) << "but not stored";
}

TEST_F(ChatScreenTest, TheLastMessageSitsOnTheInputBarAfterSendsArrivalsAndClosedPanels)
{
    for (int height : {480, 568}) {
        remakeWindow(height);
        DBOperator::coreDatadeleteChatRecord(kFriend, context);
        // Thirty messages, every third one from kMe, more than the area can show.
        for (int i = 0; i < 30; ++i)
            store(message(i % 3 ? kFriend : kMe, i % 3 ? kMe : kFriend, QStringLiteral("第%1条：今晚攻城").arg(i), at(60 * i)));
        chatViewController *chat = open();
        ASSERT_TRUE(chat);
        // The keyboard's top stands 216 points above the bottom of the screen at each height.
        const QRect keyboardFrame(0, height - 216, 320, 216);
        const Notification keyboard{KeyboardNotifier::kWillShow, nullptr, {{"endFrame", keyboardFrame}}};
        const struct
        {
            const char *step;
            std::function<void()> act;
        } steps[] = {
            {"opened", [] {}},
            {"typed with the keyboard up", [&] {
                 chat->keyboardWillShow(keyboard);
                 chat->inputTextField()->setText(QStringLiteral("收到，马上到"));
             }},
            {"sent with the return key", [&] { chat->textFieldShouldReturn(chat->inputTextField()); }},
            {"keyboard closed", [&] { chat->textFieldDidEndEditing(chat->inputTextField()); }},
            {"sent with the button from the emoticons", [&] {
                 chat->inputTypeBtnAction(1);
                 chat->inputTextField()->setText(QStringLiteral("好[微笑]"));
                 chat->sendBtnAction();
             }},
            {"received at the end", [&] {
                 // The ASSERTs in this lambda leave only the lambda; expectEndOnTheInputBar still
                 // runs afterwards.
                 const int before = count(chat, "friendRow");
                 ASSERT_TRUE(server()->injectFrame(kMe, 3, 0, QByteArrayLiteral("城门已开"), kFriend));
                 ASSERT_TRUE(waitFor([&] { return count(chat, "friendRow") == before + 1; }));
             }},
            {"picture panel opened", [&] { chat->inputTypeBtnAction(2); }},
            {"picture panel closed", [&] { chat->inputTypeBtnAction(2); }},
            {"emoticons closed by a tap", [&] {
                 chat->inputTypeBtnAction(1);
                 chat->tapTheScrollView();
             }},
        };
        // After every step the last row ends exactly at the bar's top.
        for (const auto &s : steps) {
            s.act();
            expectEndOnTheInputBar(chat, s.step);
        }
        // After the last step no panel or keyboard is up, so the bar is back at its first place.
        EXPECT_EQ(chat->bottomView()->geometry(), chat->originFrame());
        EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("chat_%1_sent").arg(height)).isEmpty());
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(ChatScreenTest, ABurstIsAppendedOncePerTurnWithWidgetsOnlyForRowsInView)
{
    store(message(kFriend, kMe, QStringLiteral("先到的一条"), at(0)));
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Three thousand messages, each handed over in its own call, all within one turn of the event
    // loop.
    const int n = 3000;
    // One call per message, all in one turn of the event loop, as the connection tells them.
    for (int i = 0; i < n; ++i) {
        const chatRecordRule r = message(kFriend, kMe, QStringLiteral("第%1条").arg(i), at(i));
        chat->socketReadSuccess(3, {{"content", QVariant::fromValue(r)}});
    }
    // The calls only queue the messages; nothing is appended until the event loop turns.
    EXPECT_EQ(count(chat, "friendRow"), 1) << "appended when the event loop turns";
    QCoreApplication::processEvents();
    // The queued messages are then appended together, the first stored one with them.
    ASSERT_EQ(count(chat, "friendRow"), n + 1);
    EXPECT_EQ(chat->lines().last().record.content, QStringLiteral("第2999条"));
    expectEndOnTheInputBar(chat, "after the burst");
    const auto textOf = [](QWidget *row) {
        auto *box = row ? row->findChild<TextView *>() : nullptr;
        return box ? box->text() : QString();
    };
    EXPECT_EQ(textOf(chat->widgetForLine(int(chat->lines().size()) - 1)), QStringLiteral("第2999条"));
    // Only the rows in view get widgets: fewer than 30 for over 3000 lines.
    EXPECT_LT(rowWidgets(chat), 30);
    // Scrolling through shows every row from the few widgets there are.
    ScrollView *area = chat->theScrollView();
    // Steps of 200 points from the end to the top, so each part of the content comes into view
    // once.
    for (int y = area->maximumContentOffset().y(); y > 0; y -= 200)
        area->setContentOffset(QPoint(0, y));
    area->setContentOffset(QPoint(0, 0));
    EXPECT_EQ(textOf(chat->widgetForLine(1)), QStringLiteral("先到的一条"));
    EXPECT_LT(rowWidgets(chat), 30);
    // Every line that has a widget now must have its widget at its own y, showing its own text, so
    // no widget keeps an earlier line's content.
    int shown = 0;
    for (int i = 0; i < chat->lines().size(); ++i) {
        if (QWidget *row = chat->widgetForLine(i)) {
            ++shown;
            EXPECT_EQ(row->y(), chat->lines().at(i).y);
            if (chat->lines().at(i).kind == ChatLine::Message) {
                EXPECT_EQ(textOf(row), chat->lines().at(i).record.content);
            }
        }
    }
    EXPECT_GT(shown, 3);
    // A message sent now comes after all of them.
    chat->inputTextField()->setText(QStringLiteral("慢点说"));
    chat->sendBtnAction();
    EXPECT_EQ(chat->lines().last().record.content, QStringLiteral("慢点说"));
    expectEndOnTheInputBar(chat, "sent after the burst");
}

TEST_F(ChatScreenTest, ReceivedPicturesAreReadOffTheScreenAtTheirShownSizeAndKept)
{
    const QString folder = CommonUtil::getChatDirectory(QStringLiteral("chatImage"));
    const QString large = QStringLiteral("chat_received_large.png");
    // A picture far larger than the row shows, in one flat colour.
    QImage picture(2400, 1800, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + large));
    const QString broken = QStringLiteral("chat_received_broken.png");
    QFile f(folder + QLatin1Char('/') + broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A PNG's opening bytes followed by text, so it fails to decode.
    f.write("\x89PNG\r\n\x1a\n not really");
    f.close();
    store(message(kFriend, kMe, large, at(0), 1));
    store(message(kFriend, kMe, broken, at(10), 1));
    // A name that climbs out of the picture folder; its row shows no image.
    store(message(kFriend, kMe, QStringLiteral("../outside.png"), at(20), 1));
    // pictureReads() is a running count, so the test compares the difference from here.
    const int reads = chatViewController::pictureReads();

    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitFor([&] {
        ImageView *view = pictureView(chat, large);
        return view && !view->image().isNull();
    }));
    // The picture is read at the row's size, 150 by 150 pixels, not its full 2400 by 1800.
    EXPECT_EQ(pictureView(chat, large)->image().size(), QSize(150, 150)) << "75 points at the screen's scale";
    // Three reads: one for each picture row, the two that fail included.
    EXPECT_EQ(chatViewController::pictureReads() - reads, 3);
    for (const QString &file : {broken, QStringLiteral("../outside.png")}) {
        ASSERT_TRUE(pictureView(chat, file));
        EXPECT_TRUE(pictureView(chat, file)->image().isNull()) << file.toStdString();
    }
    home->dismissViewControllerAnimated(false);
    flushDeletes();

    // Opened again: shown at once, nothing read again, the unreadable ones neither.
    chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(pictureView(chat, large));
    EXPECT_EQ(pictureView(chat, large)->image().size(), QSize(150, 150));
    EXPECT_EQ(chatViewController::pictureReads() - reads, 3);
}

TEST_F(ChatScreenTest, APictureReadThatIsDoneAtOnceStillFillsItsRow)
{
    // Reads that are over before the screen looks at them, as a fast worker's can be.
    int asked = 0;
    // Every read returns a future that is already finished, holding a picture of the asked size.
    chatViewController::setPictureSource([&asked](const QString &, const QSize &size) {
        ++asked;
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        return QtFuture::makeReadyFuture(picture);
    });
    // The default source is put back when the test leaves, even through a failed ASSERT.
    const auto restore = qScopeGuard([] { chatViewController::setPictureSource({}); });
    const QString stored = QStringLiteral("chat_done_at_once_stored.png");
    const QString arriving = QStringLiteral("chat_done_at_once_arriving.png");
    store(message(kFriend, kMe, stored, at(0), 1));
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    chatRecordRule r = message(kFriend, kMe, arriving, at(20), 1);
    // One picture is on the stored page and one arrives while the chat is open, so both ways of
    // asking are checked.
    chat->socketReadSuccess(3, {{QStringLiteral("content"), QVariant::fromValue(r)}});
    for (const QString &file : {stored, arriving}) {
        EXPECT_TRUE(waitFor([&] {
            ImageView *view = pictureView(chat, file);
            return view && view->image().size() == QSize(150, 150);
        }, 2000)) << file.toStdString();
    }
    // Each picture is asked for once.
    EXPECT_EQ(asked, 2);
}

TEST_F(ChatScreenTest, ABigReceivedPhotoShows)
{
    // A 2000 x 2000 photo: grain over a gradient, which the receiver stores as a PNG of
    // several MB.
    QImage photo(2000, 2000, QImage::Format_RGB32);
    // A linear congruential step per pixel; the top five bits less 16 give grain from -16 to 15
    // over a gradient of x / 8 and y / 8, which keeps the photo from compressing small.
    quint32 seed = 12345;
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, x / 8 + grain, 255), qBound(0, y / 8 + grain, 255), qBound(0, 128 + grain, 255));
        }
    }
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        // A JPEG at quality 92, which the server sends as one frame of type 1.
        ASSERT_TRUE(photo.save(&out, "JPEG", 92));
    }
    ASSERT_LT(jpeg.size(), 8 * 1024 * 1024) << "fits one frame";
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    ASSERT_TRUE(server()->injectFrame(kMe, 3, 1, jpeg, kFriend));
    // Waits up to 30 seconds for the received picture to become the last line.
    ASSERT_TRUE(waitFor([&] { return !chat->lines().isEmpty() && chat->lines().last().record.contentType == 1; }, 30000));
    const QString name = chat->lines().last().record.content;
    const QFileInfo file(CommonUtil::getChatDirectory(QStringLiteral("chatImage")) + QLatin1Char('/') + name);
    EXPECT_EQ(file.suffix(), QStringLiteral("png"));
    // The receiver stores it as a PNG of over 4 MB, under the name in its line.
    EXPECT_GT(file.size(), 4 * 1024 * 1024) << "stored as PNG, name and format unchanged";
    EXPECT_TRUE(waitFor([&] {
        ImageView *view = pictureView(chat, name);
        return view && !view->image().isNull();
    }, 30000));
    ASSERT_TRUE(pictureView(chat, name));
    // Shown at the row's 150 by 150 pixels.
    EXPECT_EQ(pictureView(chat, name)->image().size(), QSize(150, 150));
}

TEST_F(ChatScreenTest, APictureWithoutAConnectionIsNeitherSentNorStored)
{
    QTemporaryDir files;
    const QString png = files.filePath(QStringLiteral("camp.png"));
    ASSERT_TRUE(QImage(QStringLiteral(":/images/map01.png")).scaled(480, 320).save(png));
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    const QDir pictures(CommonUtil::getChatDirectory(QStringLiteral("chatImage")));
    // The picture folder's files are noted, so any file written by the failed send shows up.
    const QStringList before = pictures.entryList(QDir::Files);
    // The picture panel is open when the send fails; it must be closed afterwards.
    chat->inputTypeBtnAction(2);
    server()->dropConnection(kMe);
    ASSERT_TRUE(waitFor([&] { return chat->navigationItem()->title() == QStringLiteral("未连接..."); }));
    BussinessUtil::setInternetReachable(false);
    // The picker opens even with no connection; the send fails only after picking.
    chat->fileBtnAction(0);
    ImagePickerController *picker = chat->picker();
    ASSERT_TRUE(picker);
    QSignalSpy done(picker, &ImagePickerController::finishedPicking);
    picker->pick(png);
    ASSERT_TRUE(done.wait(10000));
    flushDeletes();
    // The failure is reported in a toast, and the picker closes.
    EXPECT_EQ(Toast::lastText(), QStringLiteral("未连接，发送失败"));
    EXPECT_EQ(home->presentedViewController()->presentedViewController(), nullptr) << "the picker closed";
    EXPECT_FALSE(chat->fileView()->isVisible());
    // The panel is closed and the bar is back at its first place.
    EXPECT_EQ(chat->bottomView()->geometry(), chat->originFrame());
    EXPECT_EQ(count(chat, "pictureBubble"), 0);
    EXPECT_EQ(server()->queuedFor(kFriend), 0);
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecordBefore(kFriend, kMe, {}, context).isEmpty());
    // Nothing was written to the picture folder.
    EXPECT_EQ(pictures.entryList(QDir::Files), before) << "no file written";
}

TEST_F(ChatScreenTest, AnAcceptedLoginGetsTheChatsOwnPostLogin)
{
    // Opening: the connection's PostLogin and the chat's, both after the accepted 8.
    chatViewController *chat = open();
    ASSERT_TRUE(chat);
    // Two PostLogins follow the accepted login: the connection's and the chat's.
    ASSERT_TRUE(waitFor([&] { return postLogins() == 2; }));
    // A further turn of the loop brings no third.
    QCoreApplication::processEvents();
    EXPECT_EQ(postLogins(), 2);
    // The chat's own: one more for each accepted 8 it hears, none for a refused one.
    chat->socketReadSuccess(8, {{"content", 1}});
    ASSERT_TRUE(waitFor([&] { return postLogins() == 3; }));
    const StandinRequest last = standin().requests(StandinServer::Chat).last();
    EXPECT_EQ(last.queryValue(QStringLiteral("to")), QStringLiteral("server"));
    EXPECT_NE(chat->navigationItem()->title(), QStringLiteral("未连接..."));
    // A refused type 8 sends none and turns the title to the not-connected text.
    chat->socketReadSuccess(8, {{"content", 0}});
    QCoreApplication::processEvents();
    EXPECT_EQ(postLogins(), 3);
    EXPECT_EQ(chat->navigationItem()->title(), QStringLiteral("未连接..."));
}

} // namespace
