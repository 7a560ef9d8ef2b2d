// The friends hub: sign-in, its tabs, the address book, dispatch of the chat frames, the
// sends, and the decisions around logout and lost connections.
#include <QJsonObject>

#include "ClickRecords.h"
#include "Button.h"
#include "FriendCells.h"
#include "ImageView.h"
#include "Label.h"
#include "ScreenGallery.h"
#include "SearchBar.h"
#include "SearchDisplayController.h"
#include "SmsComposer.h"
#include "aroundFriendController.h"
#include "FriendsTestSupport.h"
#include "friendInfoViewController.h"
#include "newFriendViewController.h"

namespace {

// Builds an address-book row. An empty nick falls back to the id as fName, markName is the pinyin
// of fName, and groupFlag is its first letter upper-cased, so user("7", "") is filed under "7".
// Only status 1, used here for pending requests, gets a greeting word.
friendRule user(const QString &id, const QString &nick, int status = 0, const QString &avatar = QStringLiteral("H001"))
{
    friendRule f;
    f.fId = id;
    f.nickName = nick;
    f.fName = nick.isEmpty() ? id : nick;
    f.markName = BussinessUtil::pingying(f.fName);
    f.groupFlag = f.markName.left(1).toUpper();
    f.avatar = avatar;
    f.sex = QStringLiteral("男");
    f.status = status;
    f.word = status == 1 ? QStringLiteral("加个好友") : QString();
    return f;
}

// Frame payload whose content is a list of rows, the shape the hub acts on as a result list.
QVariantMap listMessage(const QList<friendRule> &users)
{
    return {{QStringLiteral("content"), QVariant::fromValue(users)}};
}

// Frame payload whose content is a plain number instead of a list. The tests use it for the
// not-found and nothing-to-add paths.
QVariantMap numberMessage(int n)
{
    return {{QStringLiteral("content"), n}};
}

class FriendsHubTest : public FriendsFixture
{
};

} // namespace

TEST_F(FriendsHubTest, ASeededLoginConnectsFillsTheTabsAndSendsTheGiftReport)
{
    friendsViewController *hub = openHubOnline();
    // Signing in online sends 8, 17 and then 29 twice. The test waits for both 29s before checking
    // the order, then for the gift report carrying op=login, the uid and a non-empty token.
    ASSERT_TRUE(waitFor([&] { return wire().count(29) == 2; }));
    const QList<int> commands = wire();
    EXPECT_EQ(commands.mid(0, 4), QList<int>({8, 17, 29, 29}));
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack_op")));
    const StandinRequest report = standin().requestsFor(QStringLiteral("giftpack_op")).first();
    EXPECT_EQ(report.queryValue(QStringLiteral("op")), QStringLiteral("login"));
    EXPECT_EQ(report.queryValue(QStringLiteral("uid")), QStringLiteral("20001"));
    EXPECT_FALSE(report.queryValue(QStringLiteral("token")).isEmpty());

    // The friend list, the two waiting requests and the three waiting messages.
    EXPECT_EQ(hub->groupKeyArray.first(), friendsViewController::kNewFriends);
    EXPECT_EQ(hub->addressTableView()->sectionIndexTitles(), hub->groupKeyArray);
    EXPECT_TRUE(hub->groupKeyArray.contains(QStringLiteral("7"))); // "7号马超"
    EXPECT_EQ(hub->myself.nickName, QStringLiteral("霜岚小将"));
    // The request badge fills in asynchronously. The chat badge is read only after viewDidAppear.
    ASSERT_TRUE(waitFor([&] { return hub->requestBadgeLabel()->text() == QStringLiteral("2"); }));
    hub->viewDidAppear(false);
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QStringLiteral("3"));
    ASSERT_GE(hub->unReadArray.size(), 2);
    EXPECT_GT(hub->unReadArray.first().unReadNum, 0);
    EXPECT_EQ(hub->profileAddressLabel()->text(), QStringLiteral("河北省 石家庄市"));

    // One picture per tab at 480. Tab 1 is selected last, so the address book is current again.
    ScreenGallery::save(window.get(), QStringLiteral("friends_address_480"));
    hub->bottomBtnAction(0);
    ScreenGallery::save(window.get(), QStringLiteral("friends_chats_480"));
    hub->bottomBtnAction(2);
    ScreenGallery::save(window.get(), QStringLiteral("friends_add_480"));
    hub->bottomBtnAction(3);
    ScreenGallery::save(window.get(), QStringLiteral("friends_profile_480"));
    hub->bottomBtnAction(1);

    // A friend request accepted by a fixture player comes back as a friend.
    chat()->clearReceivedFrames();
    friendRule player = user(QStringLiteral("10012"), QStringLiteral("黄忠"));
    // Frame 21 naming a non-friend opens the profile in mode 1. The greeting typed into checkField
    // goes out as frame 12 with its UTF-8 bytes as content.
    hub->socketReadSuccess(21, listMessage({player}));
    auto *profile = qobject_cast<friendInfoViewController *>(top());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->comeFrom, 1);
    profile->addFriendBtnAction();
    profile->layout()->outlet<TextField>(QStringLiteral("checkField"))->setText(QStringLiteral("老将军，带带我"));
    profile->sendBtnAction();
    ASSERT_TRUE(waitForSent(12));
    EXPECT_EQ(sent(12).first().content, QStringLiteral("老将军，带带我").toUtf8());
    // After sending, the hub shows again, and the accepted player eventually appears in the book.
    ASSERT_TRUE(waitFor([&] { return hub->isVisible(); }));
    ASSERT_TRUE(waitFor([&] {
        for (const friendRule &f : hub->adressArray)
            if (f.fId == QStringLiteral("10012"))
                return true;
        return false;
    }));
}

TEST_F(FriendsHubTest, TheAddressBookGroupsBySortKeyWithRequestsFirst)
{
    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    // Each case stores friends and requests, rebuilds the book, and expects the keys in order with
    // the rows per section. In case 1, the own record under C and two names under A give A:2, C:1.
    // In case 3, Zed and 赵云 share Z, 9号 opens a digit section, and the empty nick falls back to id
    // 7.
    const struct
    {
        const char *name;
        QList<friendRule> friends;
        QList<friendRule> requests;
        QStringList keys;
        QList<int> rows;
    } cases[] = {
        {"no requests", {user("20001", "常山赵子龙"), user("2", "阿斗"), user("3", "安平")}, {}, {"A", "C"}, {2, 1}},
        {"with a request", {user("2", "阿斗")}, {user("9", "貂蝉", 1)}, {"新的朋友", "A"}, {1, 1}},
        {"shared and digit sections", {user("4", "Zed"), user("5", "9号"), user("6", "赵云"), user("7", "")}, {},
         {"7", "9", "Z"}, {1, 1, 2}},
    };
    for (const auto &c : cases) {
        // Emptied for each case so that no earlier rows leak into the next.
        runSql(QStringLiteral("DELETE FROM addressTable"));
        DBOperator::insertAddress(c.friends, 18);
        // Requests are stored with 12 and friends with 18. Only rows stored with 12 bring in the
        // new-friends section, as case 2 shows.
        if (!c.requests.isEmpty())
            DBOperator::insertAddress(c.requests, 12);
        hub->updateAddressTable();
        EXPECT_EQ(hub->groupKeyArray, c.keys) << c.name;
        EXPECT_EQ(hub->addressTableView()->sectionIndexTitles(), c.keys) << c.name;
        QList<int> rows;
        for (int s = 0; s < hub->addressTableView()->numberOfSections(); ++s)
            rows << hub->addressTableView()->numberOfRows(s);
        EXPECT_EQ(rows, c.rows) << c.name;
    }

    // The user's own record offers no delete; the request row neither; a friend does.
    runSql(QStringLiteral("DELETE FROM addressTable"));
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗")}, 18);
    DBOperator::insertAddress({user("9", "貂蝉", 1)}, 12);
    // reloadMyself lets canEditRow recognise the own record. That record sits in section 2 (C),
    // behind the new-friends and A sections.
    hub->reloadMyself();
    hub->updateAddressTable();
    TableView *table = hub->addressTableView();
    EXPECT_FALSE(hub->canEditRow(table, IndexPath::forRow(0, 0)));          // 新的朋友
    EXPECT_TRUE(hub->canEditRow(table, IndexPath::forRow(0, 1)));           // 阿斗 (a)
    EXPECT_FALSE(hub->canEditRow(table, IndexPath::forRow(0, 2)));          // own record (c)

    // The pinyin search: Chinese text matches nothing, its pinyin does, case ignored.
    const struct
    {
        QString text;
        int hits;
    } searches[] = {{QStringLiteral("ADOU"), 1}, {QStringLiteral("阿斗"), 0}, {QStringLiteral("zi"), 1}, {QStringLiteral("o"), 2}};
    for (const auto &s : searches) {
        hub->filterAddress(s.text);
        EXPECT_EQ(hub->filterAdressArray.size(), s.hits) << s.text.toStdString();
    }
}

TEST_F(FriendsHubTest, TheHubActsOnEachFrameItReceives)
{
    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗")}, 18);
    hub->updateAddressTable();
    NavigationController *nav = hub->navigationController();

    // Frame 1000 carries a status text that goes to the navigation title, while the hub's own
    // title stays on its tab name.
    hub->socketReadSuccess(1000, {{QStringLiteral("content"), QStringLiteral("连接中...")}});
    EXPECT_EQ(nav->title(), QStringLiteral("连接中..."));
    EXPECT_EQ(hub->title(), QStringLiteral("聊天"));

    // A number in frame 18 changes nothing. A list adds its rows, here 安平 as the third.
    hub->socketReadSuccess(18, numberMessage(4));
    EXPECT_EQ(hub->adressArray.size(), 2);
    hub->socketReadSuccess(18, listMessage({user("3", "安平")}));
    EXPECT_EQ(hub->adressArray.size(), 3);

    // Frame 21 cases: a list holding a friend opens the profile in mode 0, and a list of strangers
    // opens it in mode 1. A number or an empty list opens nothing and shows the not-found toast.
    const struct
    {
        const char *name;
        QVariantMap message;
        int comeFrom; // -1: nothing opens, the toast shows
    } searches[] = {
        {"a friend", listMessage({user("2", "阿斗"), user("5", "别人")}), 0},
        {"a stranger", listMessage({user("5", "别人")}), 1},
        {"a number", numberMessage(0), -1},
        {"an empty list", listMessage({}), -1},
    };
    for (const auto &c : searches) {
        // Clears any toast left by the previous case, so toast() reads this one.
        Toast::fireTimer();
        hub->socketReadSuccess(21, c.message);
        auto *profile = qobject_cast<friendInfoViewController *>(top());
        if (c.comeFrom < 0) {
            EXPECT_FALSE(profile) << c.name;
            EXPECT_EQ(toast(), QStringLiteral("找不到相关信息!")) << c.name;
            continue;
        }
        ASSERT_TRUE(profile) << c.name;
        EXPECT_EQ(profile->comeFrom, c.comeFrom) << c.name;
        nav->popToRootViewControllerAnimated(false);
    }

    // Frame 23 with a number drops the progress overlay and pushes nothing. With a list, it pushes
    // the nearby screen holding the one hit and the hub's three-row book.
    hub->showProgress();
    hub->socketReadSuccess(23, numberMessage(0));
    EXPECT_FALSE(hub->progressOverlay());
    EXPECT_EQ(top(), hub);
    hub->socketReadSuccess(23, listMessage({user("5", "别人")}));
    auto *around = qobject_cast<aroundFriendController *>(top());
    ASSERT_TRUE(around);
    EXPECT_EQ(around->friendArray.size(), 1);
    EXPECT_EQ(around->addressArray.size(), 3);
    nav->popToRootViewControllerAnimated(false);

    // A request and an acceptance rebuild the book and the badges.
    DBOperator::insertAddress({user("9", "貂蝉", 1)}, 12);
    hub->socketReadSuccess(12, {});
    EXPECT_EQ(hub->groupKeyArray.first(), friendsViewController::kNewFriends);
    EXPECT_EQ(hub->requestBadgeLabel()->text(), QStringLiteral("1"));

    // An echo of a profile change shows the new own record.
    DBOperator::updateFriendInfo(QJsonObject{{QStringLiteral("userID"), QStringLiteral("20001")},
                                             {QStringLiteral("personalizedSign"), QStringLiteral("新的签名")}});
    hub->socketReadSuccess(26, {{QStringLiteral("content"), QStringLiteral("20001")}});
    EXPECT_EQ(hub->profileSignLabel()->text(), QStringLiteral("新的签名"));

    // A lost connection during a nearby search hides the overlay.
    hub->showProgress();
    hub->socketDisConnect();
    EXPECT_FALSE(hub->progressOverlay());
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));
}

TEST_F(FriendsHubTest, TabsLogTheirClickIdsAndBadgesCountTo99)
{
    // Zero shows nothing, counts up to 99 show the number, and anything above 99 is capped at 99+.
    EXPECT_EQ(badgeText(0), QString());
    EXPECT_EQ(badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(badgeText(100), QStringLiteral("99+"));

    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    // Cleared so that only these taps are logged. Tapping the tab already shown logs nothing, so
    // five taps give three ids. The right button shows on tab 2 and hides on tab 3.
    clearClicks();
    hub->bottomBtnAction(1); // the tab shown: nothing
    hub->bottomBtnAction(2);
    EXPECT_TRUE(hub->rightButton() && hub->rightButton()->isVisible());
    hub->bottomBtnAction(3);
    EXPECT_FALSE(hub->rightButton() && hub->rightButton()->isVisible());
    hub->bottomBtnAction(0);
    hub->bottomBtnAction(0);
    EXPECT_EQ(clicks(), QStringList({"S035", "S036", "S033"}));
    // The current tab's button uses the click variant of its image, while the others keep the
    // plain one.
    EXPECT_EQ(hub->layout()->outlet<Button>(QStringLiteral("chatBtn"))->backgroundImageName(), QStringLiteral("聊天click"));
    EXPECT_EQ(hub->layout()->outlet<Button>(QStringLiteral("addressBtn"))->backgroundImageName(), QStringLiteral("通讯录"));
    EXPECT_TRUE(hub->chatTableView()->isVisible());

    // Unread counts on the friends' rows feed the badge.
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗")}, 18);
    // The unread number stored on the friend's row drives the badge text and the unread image,
    // which shows only when n > 0.
    for (int n : {99, 100, 0}) {
        runSql(QStringLiteral("UPDATE addressTable SET unReadNum = %1 WHERE userID = '2'").arg(n));
        hub->updateNotifyNum();
        auto *label = hub->chatBadgeLabel();
        EXPECT_EQ(label->text(), badgeText(n)) << n;
        EXPECT_EQ(hub->layout()->outlet<ImageView>(QStringLiteral("chatUnreadImageV"))->isVisible(), n > 0) << n;
    }
}

TEST_F(FriendsHubTest, ConversationRowsShowTheirOwnAvatarAndDeleteWhatTheyOffer)
{
    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    hub->bottomBtnAction(0);
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗"), user("3", "安平", 0, QString())}, 18);
    hub->reloadMyself();
    // Stores one incoming message for the own account and bumps the sender's unread count. An
    // ASSERT failing inside returns from the lambda only, not from the test.
    const auto receive = [&](const QString &from, const QString &text) {
        chatRecordRule r;
        r.fromUserId = from;
        r.toUserId = QStringLiteral("20001");
        r.content = text;
        r.time = QStringLiteral("1764550000");
        ASSERT_TRUE(DBOperator::coreDataInsertChatRecord(r, app->managedObjectContext()));
        DBOperator::updateUnReadNum(0, from, text, r.time);
    };
    TableView *table = hub->chatTableView();
    const auto rowCell = [&](int row) { return static_cast<chatUnReadCell *>(table->cellForRow(IndexPath::forRow(row, 0))); };

    receive(QStringLiteral("2"), QStringLiteral("在吗"));
    receive(QStringLiteral("2"), QStringLiteral("军师有令"));
    hub->updateChatTable();
    hub->updateNotifyNum();
    // Two messages from one sender fold into one conversation row, whose count gives the badge 2.
    ASSERT_EQ(hub->unReadArray.size(), 1);
    ASSERT_TRUE(rowCell(0));
    EXPECT_TRUE(rowCell(0)->imageView->imageName().isEmpty()) << "阿斗's own picture";
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QStringLiteral("2"));

    // 安平 has no picture: the row reused from 阿斗 shows the default one; the badge drops the
    // deleted conversation's count at once.
    receive(QStringLiteral("3"), QStringLiteral("报"));
    ASSERT_TRUE(hub->canEditRow(table, IndexPath::forRow(0, 0)));
    hub->commitDelete(table, IndexPath::forRow(0, 0));
    ASSERT_EQ(hub->unReadArray.size(), 1);
    EXPECT_EQ(hub->unReadArray.first().friendID, QStringLiteral("3"));
    ASSERT_TRUE(rowCell(0));
    // 安平 moves to row 0 and its cell, possibly reused from 阿斗, must show the default picture
    // rather than the previous one.
    EXPECT_EQ(rowCell(0)->imageView->imageName(), QStringLiteral("friend_avatar"));
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QStringLiteral("1"));

    // A pending request's greeting lists it, with no stored message: no delete is offered
    // (deleting would leave the row), and its greeting stays for the request list.
    DBOperator::insertAddress({user("9", "貂蝉", 1)}, 12);
    hub->updateChatTable();
    ASSERT_EQ(hub->unReadArray.size(), 2);
    EXPECT_EQ(hub->unReadArray.at(1).friendID, QStringLiteral("9"));
    EXPECT_TRUE(hub->canEditRow(table, IndexPath::forRow(0, 0)));
    EXPECT_FALSE(hub->canEditRow(table, IndexPath::forRow(1, 0)));
    table->swipeLeftAt(table->rectForRow(IndexPath::forRow(1, 0)).center());
    EXPECT_EQ(table->deleteButton(), nullptr);
}

namespace {

// Hands every question to the hub and counts the reloads (each starts by asking for the
// sections).
class CountingSource : public TableViewDataSource
{
public:
    explicit CountingSource(friendsViewController *hub) : hub(hub) {}
    // Every reload starts with this call, so counting it counts reloads; every answer still comes
    // from the hub.
    int numberOfSections(TableView *t) override
    {
        ++reloads;
        return hub->numberOfSections(t);
    }
    int numberOfRows(TableView *t, int section) override { return hub->numberOfRows(t, section); }
    TableViewCell *cellForRow(TableView *t, const IndexPath &p) override { return hub->cellForRow(t, p); }
    bool canEditRow(TableView *t, const IndexPath &p) override { return hub->canEditRow(t, p); }

    friendsViewController *hub;
    int reloads = 0;
};

} // namespace

TEST_F(FriendsHubTest, ABurstRefreshesTheConversationsAndBadgesOncePerBatch)
{
    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    hub->bottomBtnAction(0);
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗")}, 18);
    hub->reloadMyself();
    ChatConnection *connection = app->chatConnection();
    // readBytes reaches the hub only because the hub is the connection's delegate.
    ASSERT_EQ(connection->thesocketdelegate(), static_cast<socketDelegate *>(hub));
    CountingSource counting(hub);
    // Counting replaces the hub as data source and is removed at the end, before the local object
    // goes out of scope.
    hub->chatTableView()->setDataSource(&counting);

    const int batch = ChatConnection::kBatchSize;
    // Two full batches plus 50 frames make three batches, so three reloads are expected.
    const int total = 2 * batch + 50;
    QByteArray burst;
    for (int i = 0; i < total; ++i)
        burst += BussinessUtil::getWriteSOcketData(3, QStringLiteral("20001"), 1, QStringLiteral("2"), 1, 0, 0,
                                                   QByteArray::number(i));
    connection->readBytes(burst);
    // The first batch is stored and told; the hub reads the list once the loop turns.
    EXPECT_EQ(counting.reloads, 0);
    ASSERT_TRUE(waitFor([&] { return !hub->unReadArray.isEmpty() && hub->unReadArray.first().content == QString::number(total - 1); }));
    // A predicate that never holds just runs the loop for 50 ms, so any extra reload would still
    // be counted.
    waitFor([] { return false; }, 50);
    EXPECT_EQ(counting.reloads, 3) << "one per batch of " << batch;
    ASSERT_EQ(hub->unReadArray.size(), 1);
    // Every frame counts as unread in the one conversation, and the badge shows the capped text.
    EXPECT_EQ(hub->unReadArray.first().unReadNum, total);
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QStringLiteral("99+"));
    hub->chatTableView()->setDataSource(hub);
}

// Each line-break character becomes one space, and CR LF counts as a single break. So 一\r\n二\r三
// keeps single spaces, "\n\n" gives two spaces, and a trailing break leaves a trailing space.
TEST_F(FriendsHubTest, LineBreaksInServerTextsShowAsSpacesOnOneLine)
{
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("常山\n赵子龙"), QStringLiteral("常山 赵子龙")},
        {QStringLiteral("一\r\n二\r三"), QStringLiteral("一 二 三")},
        {QStringLiteral("\n\n"), QStringLiteral("  ")},
        {QStringLiteral("甲\u2028乙\u2029丙\u0085丁\v戊\f"), QStringLiteral("甲 乙 丙 丁 戊 ")},
        {QStringLiteral("无换行"), QStringLiteral("无换行")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(oneLineText(c.text), c.shown) << c.text.toStdString();

    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    // Names, signs and greetings containing breaks are stored, so the book row, the conversation
    // row and the request row must all show them flattened.
    friendRule broken = user("2", "阿\n斗");
    broken.perSign = QStringLiteral("扶不起\r\n的");
    friendRule asking = user("9", "貂\n蝉", 1);
    asking.word = QStringLiteral("加个\n好友");
    DBOperator::insertAddress({user("20001", "常山赵子龙"), broken}, 18);
    DBOperator::insertAddress({asking}, 12);
    hub->reloadMyself();
    hub->updateAddressTable();
    TableView *table = hub->addressTableView();
    // Row 0 of section 1 is used because section 0 is the new-friends entry, brought in by the
    // stored request.
    auto *row = static_cast<addressCell *>(table->cellForRow(IndexPath::forRow(0, 1)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->text(), QStringLiteral("阿 斗"));
    EXPECT_EQ(row->signLabel->text(), QStringLiteral("扶不起 的"));
    hub->bottomBtnAction(0);
    hub->updateChatTable();
    ASSERT_FALSE(hub->unReadArray.isEmpty());
    auto *conversation = static_cast<chatUnReadCell *>(hub->chatTableView()->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->nameLabel->text(), QStringLiteral("貂 蝉"));
    EXPECT_EQ(conversation->desLabel->text(), QStringLiteral("加个 好友"));
    auto *requests = new newFriendViewController;
    hub->navigationController()->pushViewController(requests, false);
    auto *request = static_cast<uncheckFriendCell *>(requests->layout()->outlet<TableView>(QStringLiteral("theTableView"))
                                                         ->cellForRow(IndexPath::forRow(0, 0)));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->nameLabel->text(), QStringLiteral("貂 蝉"));
    EXPECT_EQ(request->signLabel->text(), QStringLiteral("加个 好友"));
}

TEST_F(FriendsHubTest, SendsGoOutByteForByte)
{
    friendsViewController *hub = openHubOnline();
    chat()->clearReceivedFrames();

    // The nearby search's position: each coordinate on its own, the map's first.
    UserDefaults &d = UserDefaults::standard();
    // Each coordinate is picked on its own. The map key wins when stored, even a stored 0; the
    // home key is the fallback; nothing stored gives an empty string. Map latitude only pairs 30.5
    // with the home longitude.
    const struct
    {
        const char *name;
        QVariant mapLat, mapLng, homeLat, homeLng;
        const char *lat, *lng;
    } positions[] = {
        {"home fix only", {}, {}, 30.27415, 120.15515, "30.27415", "120.15515"},
        {"map fix wins", 30.5, 120.25, 30.27415, 120.15515, "30.5", "120.25"},
        {"a stored 0 counts", 0.0, 120.25, 30.27415, 120.15515, "0", "120.25"},
        {"map latitude only", 30.5, {}, {}, 120.15515, "30.5", "120.15515"},
        {"nothing stored", {}, {}, {}, {}, "", ""},
    };
    for (const auto &c : positions) {
        // An invalid value removes the key, so one case's values never carry into the next.
        const auto put = [&d](const char *key, const QVariant &v) {
            if (v.isValid())
                d.setDouble(QString::fromLatin1(key), v.toDouble());
            else
                d.remove(QString::fromLatin1(key));
        };
        put("BMKMAP_LATITUDE", c.mapLat);
        put("BMKMAP_LONGITUDE", c.mapLng);
        put("KEY_PREFERENCE_LOCATION_LATITUDE", c.homeLat);
        put("KEY_PREFERENCE_LOCATION_LONGITUDE", c.homeLng);
        EXPECT_EQ(friendsViewController::nearbyCoordinateText(QStringLiteral("BMKMAP_LATITUDE"),
                                                              QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE")),
                  QString::fromLatin1(c.lat))
            << c.name;
        EXPECT_EQ(friendsViewController::nearbyCoordinateText(QStringLiteral("BMKMAP_LONGITUDE"),
                                                              QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE")),
                  QString::fromLatin1(c.lng))
            << c.name;
    }
    // Without a position: the alert, and nothing sent.
    hub->rightBtnAction();
    ASSERT_TRUE(AlertView::visibleAlert());
    EXPECT_EQ(AlertView::visibleAlert()->title(), QStringLiteral("口袋霜岚传"));
    AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);

    d.setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE"), 30.27415);
    d.setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE"), 120.15515);
    hub->rightBtnAction();
    ASSERT_TRUE(waitForSent(22));
    const QByteArray expected = QByteArray::fromHex("00000047"
                                                    "0000000f00000008" "33302e3237343135"
                                                    "0000001000000009" "3132302e3135353135"
                                                    "0000000100000005" "3230303031"
                                                    "0000000500000001" "46"
                                                    "0000001100000004" "00000000");
    // Compared as hex so that a mismatch prints readable bytes; the frame is addressed to the
    // server.
    EXPECT_EQ(sent(22).first().content.toHex(), expected.toHex());
    EXPECT_EQ(sent(22).first().receiver, QStringLiteral("server"));
    auto *around = qobject_cast<aroundFriendController *>(top());
    // Reassigned inside the wait, since the screen appears only after the reply.
    ASSERT_TRUE(waitFor([&] { return (around = qobject_cast<aroundFriendController *>(top())) != nullptr; }));
    EXPECT_FALSE(hub->progressOverlay());
    ScreenGallery::save(window.get(), QStringLiteral("friends_nearby_480"));
    hub->navigationController()->popToRootViewControllerAnimated(false);

    // Deleting a friend: RemoveFriend without content, and the row leaves.
    TableView *table = hub->addressTableView();
    IndexPath adou;
    // Takes the first editable row, which skips the new-friends entry and the own record.
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRows(s); ++r)
            if (hub->canEditRow(table, IndexPath::forRow(r, s)) && !adou.isValid())
                adou = IndexPath::forRow(r, s);
    ASSERT_TRUE(adou.isValid());
    const int before = int(hub->adressArray.size());
    hub->commitDelete(table, adou);
    ASSERT_TRUE(waitForSent(14));
    // RemoveFriend carries no content and receiver type 1, and the row leaves the book at once.
    EXPECT_TRUE(sent(14).first().content.isEmpty());
    EXPECT_EQ(sent(14).first().receiverType, 1);
    EXPECT_EQ(hub->adressArray.size(), before - 1);

    // The avatar pick goes out once, on the appearance after it.
    BussinessUtil::setImageName(QStringLiteral("H020"));
    // Two appearances after one pick still send frame 26 once. The 200 ms wait would catch a late
    // second send, and the pending name is cleared afterwards.
    hub->viewDidAppear(false);
    hub->viewDidAppear(false);
    ASSERT_TRUE(waitForSent(26));
    waitFor([] { return false; }, 200);
    ASSERT_EQ(sent(26).size(), 1);
    EXPECT_EQ(sent(26).first().content.toHex(), QByteArray::fromHex("000000100000000600000004" "48303230").toHex());
    EXPECT_EQ(sent(26).first().sender, QStringLiteral("20001"));
    EXPECT_EQ(BussinessUtil::returnImageName(), QString());

    // Accepting a request: AcceptFriend 00 00 00 01, and the status of this account's row
    // only (another account on this device keeps its pending request from the same user).
    auto *requests = new newFriendViewController;
    hub->navigationController()->pushViewController(requests, false);
    // The book holds two requests. A row for the same requester under another loginID checks that
    // acceptance changes only this account's row. Ordered by loginID, 20001 becomes 0 while other
    // stays 1.
    ASSERT_EQ(requests->friendArray.size(), 2);
    ScreenGallery::save(window.get(), QStringLiteral("friends_requests_480"));
    const QString requester = requests->friendArray.first().fId;
    runSql(QStringLiteral("INSERT INTO addressTable (userID, nickName, status, loginID) VALUES ('%1', 'x', 1, 'other')").arg(requester));
    requests->passFriendRequest(0);
    EXPECT_EQ(requests->friendArray.size(), 1);
    ASSERT_TRUE(waitForSent(25));
    EXPECT_EQ(sent(25).first().content.toHex(), QByteArrayLiteral("00000001"));
    EXPECT_EQ(sent(25).first().receiver, requester);
    DBConnection db(kChatDb);
    DBQuery q(db.handle(), QStringLiteral("SELECT loginID, status FROM addressTable WHERE userID = ? ORDER BY loginID"), {requester});
    QStringList rows;
    while (q.next())
        rows << q.text(0) + QLatin1Char('=') + QString::number(q.integer(1));
    EXPECT_EQ(rows, QStringList({"20001=0", "other=1"}));

    // An empty greeting still goes out, empty, and the profile leaves.
    hub->navigationController()->popToRootViewControllerAnimated(false);
    // A stranger's greeting left empty is still sent, with empty content, to that stranger, and
    // the profile pops back to the hub.
    hub->socketReadSuccess(21, listMessage({user("10014", "甘宁")}));
    auto *profile = qobject_cast<friendInfoViewController *>(top());
    ASSERT_TRUE(profile);
    profile->addFriendBtnAction();
    profile->sendBtnAction();
    ASSERT_TRUE(waitForSent(12));
    EXPECT_TRUE(sent(12).last().content.isEmpty());
    EXPECT_EQ(sent(12).last().receiver, QStringLiteral("10014"));
    EXPECT_EQ(top(), hub);
}

TEST_F(FriendsHubTest, WithoutAConnectionNothingTheUserTakesAsDoneHappens)
{
    seedLogin(QStringLiteral("20001"), false);
    // openHub without the online step leaves the hub disconnected for every action below.
    friendsViewController *hub = openHub();
    DBOperator::insertAddress({user("20001", "常山赵子龙"), user("2", "阿斗")}, 18);
    hub->reloadMyself();
    hub->updateAddressTable();

    // A friend delete deletes nothing.
    hub->commitDelete(hub->addressTableView(), IndexPath::forRow(0, 0));
    EXPECT_EQ(hub->adressArray.size(), 2);
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));

    // A friend request keeps its panel and greeting.
    hub->socketReadSuccess(21, listMessage({user("5", "别人")}));
    auto *profile = qobject_cast<friendInfoViewController *>(top());
    ASSERT_TRUE(profile);
    profile->addFriendBtnAction();
    auto *field = profile->layout()->outlet<TextField>(QStringLiteral("checkField"));
    field->setText(QStringLiteral("你好"));
    profile->sendBtnAction();
    EXPECT_EQ(top(), profile);
    EXPECT_TRUE(profile->layout()->outlet<QWidget>(QStringLiteral("checkView"))->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("你好"));
    EXPECT_EQ(profile->title(), QStringLiteral("未连接..."));
    ScreenGallery::save(window.get(), QStringLiteral("friends_profile_greeting_480"));
    hub->navigationController()->popToRootViewControllerAnimated(false);

    // An avatar that is no plain picture id leaves the picture as it was.
    ImageView *icon = hub->layout()->outlet<ImageView>(QStringLiteral("iconImageView"));
    // The cache key stays equal only while the image is untouched. Each malformed id (a relative
    // path, a file name, a resource path, empty) must leave it so.
    const qint64 shown = icon->image().cacheKey();
    for (const char *bad : {"../H001", "H001.png", ":/images/H001", ""}) {
        runSql(QStringLiteral("UPDATE addressTable SET avatar = '%1' WHERE userID = '20001'").arg(QLatin1String(bad)));
        hub->reloadMyself();
        hub->updateMyselfSetting();
        EXPECT_EQ(icon->image().cacheKey(), shown) << bad;
    }

    // The text-message invitation and its results.
    Environment::instance().setCanSendText(false);
    hub->messageShareBtnAction();
    ASSERT_TRUE(AlertView::visibleAlert());
    EXPECT_EQ(AlertView::visibleAlert()->title(), QStringLiteral("提示信息"));
    AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    Environment::instance().setCanSendText(true);
    const struct
    {
        SmsComposerDelegate::Result result;
        QString toast;
    } results[] = {{SmsComposerDelegate::Sent, QStringLiteral("发送成功")},
                   {SmsComposerDelegate::Failed, QStringLiteral("发送失败")},
                   {SmsComposerDelegate::Cancelled, QString()}};
    for (const auto &r : results) {
        Toast::fireTimer();
        hub->messageShareBtnAction();
        auto *composer = qobject_cast<SmsComposer *>(hub->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->body(), QStringLiteral("我在使用口袋霜岚传好友聊天功能"));
        hub->messageComposeViewController(composer, r.result);
        EXPECT_EQ(toast(), r.toast);
        EXPECT_FALSE(hub->presentedViewController());
    }
}

TEST_F(FriendsHubTest, LogoutClosesTheConnectionThenForgetsTheLogin)
{
    friendsViewController *hub = openHubOnline();
    BussinessUtil::setImageName(QStringLiteral("H020"));
    ASSERT_TRUE(app->chatConnection()->client());
    QPointer<friendsViewController> guard(hub);
    // Logout drops the client and socket and clears the six login keys and the pending avatar. It
    // leaves nothing presented on home, and the server ends up with no connection.
    hub->logOutBtnAction();
    EXPECT_FALSE(app->chatConnection()->client());
    EXPECT_TRUE(BussinessUtil::returnTheSocket().isNull());
    for (const char *key : {"last_login_time", "friend_login_token", "friend_login_uid", "host_ip", "host_port", "friend_login_username"})
        EXPECT_EQ(defaultsText(key), QString()) << key;
    EXPECT_EQ(BussinessUtil::returnImageName(), QString());
    EXPECT_FALSE(home->presentedViewController());
    ASSERT_TRUE(waitFor([&] { return chat()->connectionCount() == 0; }));
}

TEST_F(FriendsHubTest, ASearchHitOpensAndDeletesLikeARowOfTheBook)
{
    friendsViewController *hub = openHubOnline();
    SearchDisplayController *display = hub->searchDisplay();
    ASSERT_TRUE(display);
    auto *bar = hub->layout()->outlet<SearchBar>(QStringLiteral("theSearchBar"));
    // Focusing the bar shows Cancel. qiao finds nothing because its only match is a pending
    // request; MA finds book rows, shown in the results table.
    bar->becomeFirstResponder();
    EXPECT_TRUE(bar->showsCancelButton());
    bar->setText(QStringLiteral("qiao")); // 小乔 has only asked to be a friend
    EXPECT_TRUE(hub->filterAdressArray.isEmpty());
    bar->setText(QStringLiteral("MA"));   // 7号马超
    QStringList names;
    for (const friendRule &f : hub->filterAdressArray)
        names << f.fName;
    ASSERT_FALSE(names.isEmpty());
    TableView *results = display->searchResultsTableView();
    ASSERT_TRUE(results->isVisible());
    EXPECT_EQ(results->numberOfRows(0), names.size());
    ScreenGallery::save(window.get(), QStringLiteral("friends_search_480"));

    // A tap opens the hit's profile as a friend.
    hub->didSelectRow(results, IndexPath::forRow(0, 0));
    auto *profile = qobject_cast<friendInfoViewController *>(top());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->comeFrom, 0);
    EXPECT_EQ(profile->theFriend.fName, names.first());
    hub->navigationController()->popToRootViewControllerAnimated(false);

    // Deleting a hit: RemoveFriend, and the hits are rebuilt without it.
    chat()->clearReceivedFrames();
    const QString gone = hub->filterAdressArray.first().fId;
    // Deleting a hit sends RemoveFriend to it and rebuilds both the hit list and the results table
    // without it.
    hub->commitDelete(results, IndexPath::forRow(0, 0));
    ASSERT_TRUE(waitForSent(14));
    EXPECT_EQ(sent(14).first().receiver, gone);
    EXPECT_EQ(hub->filterAdressArray.size(), names.size() - 1);
    for (const friendRule &f : hub->filterAdressArray)
        EXPECT_NE(f.fId, gone);
    EXPECT_EQ(results->numberOfRows(0), names.size() - 1);

    // Cancel ends the editing and the search.
    bar->pressCancel();
    EXPECT_FALSE(results->isVisible());
    EXPECT_FALSE(bar->isFirstResponder());
}

TEST_F(FriendsHubTest, ARefusedSocketLoginForgetsTheLoginAndAsksForTheLoginPage)
{
    seedLogin();
    // The chat server refuses the next login. The hub then clears the six login keys, shows the
    // offline title and requests the login page, and the wire holds the login followed by a single
    // 29.
    chat()->refuseNextLogin();
    friendsViewController *hub = openHub();
    ASSERT_TRUE(waitFor([&] { return defaultsText("friend_login_uid").isEmpty(); }));
    for (const char *key : {"last_login_time", "friend_login_token", "friend_login_uid", "host_ip", "host_port", "friend_login_username"})
        EXPECT_EQ(defaultsText(key), QString()) << key;
    EXPECT_EQ(hub->title(), QStringLiteral("未连接..."));
    EXPECT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=login")));
    ASSERT_TRUE(waitFor([&] { return wire().size() >= 2; }));
    EXPECT_EQ(wire(), QList<int>({8, 29})) << "a refused login is followed by one PostLogin only";
}

TEST_F(FriendsHubTest, AnotherAccountsLoginShowsNothingOfTheFirst)
{
    // 20001 with its friends, requests and conversations on show.
    friendsViewController *hub = openHubOnline();
    // refreshChats runs on each poll until two conversations and a chat badge are on show.
    ASSERT_TRUE(waitFor([&] { hub->refreshChats(); return hub->unReadArray.size() >= 2 && !hub->chatBadgeLabel()->text().isEmpty(); }));

    // 10001, new to the friends, signs in (as an accepted check leaves it) and is connected.
    seedLogin(QStringLiteral("10001"));
    app->setSocketDelegate(hub);
    app->setClient();
    ASSERT_TRUE(waitFor([&] { return sent(8).size() == 2; }));
    EXPECT_EQ(sent(8).last().sender, QStringLiteral("10001"));
    ASSERT_TRUE(waitFor([&] { return hub->myself.fId == QStringLiteral("10001"); }));
    EXPECT_TRUE(hub->unReadArray.isEmpty());
    EXPECT_EQ(hub->chatTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(hub->unCheckFriendArray.isEmpty());
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QString());
    EXPECT_EQ(hub->requestBadgeLabel()->text(), QString());
    // 10001's own address book: itself and its three friends, none of 20001's others.
    QStringList book;
    for (const friendRule &f : hub->adressArray)
        book << f.fId;
    // Sorted so that the order of adressArray does not matter; only 10001 and its three friends
    // remain.
    book.sort();
    EXPECT_EQ(book, QStringList({QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003"), QStringLiteral("10004")}));
}

TEST_F(FriendsHubTest, AnotherAccountsSignInShowsNothingOfTheFirstBeforeItsChatLoginIsAnswered)
{
    // 20001 with its conversations, requests, address book and profile on show.
    friendsViewController *hub = openHubOnline();
    ASSERT_TRUE(waitFor([&] { hub->refreshChats(); return hub->unReadArray.size() >= 2 && !hub->chatBadgeLabel()->text().isEmpty(); }));
    ASSERT_EQ(hub->myself.fId, QStringLiteral("20001"));

    // 10001 signs in on the hub's login page; no chat login of 10001 is ever answered.
    const QString callback = standin().baseUrl(StandinServer::Account)
        + QStringLiteral("/callback.aspx?mod=callbackLogin&uid=10001&username=zhao&token=PT9");
    // The callback URL carries uid 10001 and a token and is fed to the login web view, which leads
    // to the check request.
    hub->accountLogin()->webViewShouldStartLoad(hub->loginWebView(), QUrl::fromEncoded(callback.toUtf8()));
    ASSERT_TRUE(waitForRequests(QStringLiteral("login.aspx?op=check")));
    // After 200 ms no second chat login has gone out, yet the hub already shows nothing of 20001,
    // from the book's sections to the profile labels.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(sent(8).size(), 1);
    EXPECT_NE(hub->myself.fId, QStringLiteral("20001"));
    EXPECT_TRUE(hub->unReadArray.isEmpty());
    EXPECT_EQ(hub->chatTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(hub->adressArray.isEmpty());
    EXPECT_TRUE(hub->unCheckFriendArray.isEmpty());
    EXPECT_EQ(hub->addressTableView()->numberOfSections(), 0);
    EXPECT_EQ(hub->chatBadgeLabel()->text(), QString());
    EXPECT_EQ(hub->requestBadgeLabel()->text(), QString());
    EXPECT_EQ(hub->profileAddressLabel()->text(), QString());
    EXPECT_EQ(hub->profileSignLabel()->text(), QString());
}
