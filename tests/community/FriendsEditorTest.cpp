// The profile editor, the friend profile's titles and the nearby players' distances.
#include <QTest>

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "ScreenGallery.h"
#include "TextView.h"
#include "aroundFriendController.h"
#include "editNickNameController.h"
#include "FriendsTestSupport.h"
#include "friendInfoViewController.h"

namespace {

class FriendsEditorTest : public FriendsFixture
{
protected:
    // Runs the hub's edit action for the given type and returns the screen now on top; null when
    // that is not an editor. The tests use 1 avatar, 2 nickname, 3 sex, 4 region and 5 signature.
    editNickNameController *openEditor(friendsViewController *hub, int type)
    {
        hub->editNickNameBtnAction(type);
        return qobject_cast<editNickNameController *>(top());
    }
};

// The id doubles as the name; coordinates are strings, which may hold several positions separated
// by '|'.
friendRule player(const QString &id, const QString &lat, const QString &lng)
{
    friendRule f;
    f.fId = id;
    f.fName = id;
    f.latitude = lat;
    f.longitude = lng;
    return f;
}

} // namespace

TEST_F(FriendsEditorTest, EachEditorTypeSendsItsFieldsAndLeavesOnTheEcho)
{
    friendsViewController *hub = openHubOnline();
    // Clearing frames received earlier makes the counts passed to waitForSent below count only
    // this test's frames.
    chat()->clearReceivedFrames();

    // Nickname: field 4; the editor stays until the server echoes the change.
    editNickNameController *editor = openEditor(hub, 2);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("编辑昵称"));
    EXPECT_EQ(editor->nickNamefield()->text(), QStringLiteral("霜岚小将"));
    ScreenGallery::save(window.get(), QStringLiteral("friends_edit_nickname_480"));
    editor->nickNamefield()->setText(QStringLiteral("ab"));
    editor->textFieldShouldReturn(editor->nickNamefield());
    ASSERT_TRUE(waitForSent(26));
    // Both sides are compared as hex strings, so a mismatch prints readable bytes.
    EXPECT_EQ(sent(26).last().content.toHex(), QByteArray::fromHex("0000000e00000004000000026162").toHex());
    // The editor is popped only after the echo arrives, so this waits for it.
    ASSERT_TRUE(waitFor([&] { return top() == hub; }));
    EXPECT_EQ(hub->myself.nickName, QStringLiteral("ab"));

    // Sex: "保存" sends field 5 even unchanged.
    editor = openEditor(hub, 3);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->sex, QStringLiteral("M"));
    EXPECT_EQ(editor->maleBtn()->imageName(), QStringLiteral("sexC"));
    ScreenGallery::save(window.get(), QStringLiteral("friends_edit_sex_480"));
    // Index 0 selects female: the selected image moves to the female button and the male one is
    // cleared.
    editor->sexBtnAction(0);
    EXPECT_EQ(editor->femaleBtn()->imageName(), QStringLiteral("sexC"));
    EXPECT_EQ(editor->maleBtn()->imageName(), QString());
    editor->saveSex();
    // The count is 2 because the nickname frame is still in the received list.
    ASSERT_TRUE(waitForSent(26, 2));
    EXPECT_EQ(sent(26).last().content.toHex(), QByteArray::fromHex("0000000d000000050000000146").toHex());
    ASSERT_TRUE(waitFor([&] { return top() == hub; }));

    // Region: a province with cities expands; a city saves its province and itself.
    editor = openEditor(hub, 4);
    ASSERT_TRUE(editor);
    // The row count before any province is expanded.
    const int provinces = int(editor->displayArray.size());
    ASSERT_GT(provinces, 30);
    int zhejiang = -1;
    for (int i = 0; i < provinces; ++i)
        if (editor->displayArray.at(i).nodeObject == QStringLiteral("浙江省"))
            zhejiang = i;
    ASSERT_GE(zhejiang, 0);
    // Selecting a province inserts its cities right after it, so row zhejiang + 1 is its first
    // city at level 1, whose oid names the province.
    editor->didSelectRow(editor->theTableView(), IndexPath::forRow(zhejiang, 0));
    ASSERT_GT(editor->displayArray.size(), provinces);
    const TreeViewNode city = editor->displayArray.at(zhejiang + 1);
    EXPECT_EQ(city.nodeLevel, 1u);
    EXPECT_EQ(city.oid, QStringLiteral("浙江省"));
    ScreenGallery::save(window.get(), QStringLiteral("friends_edit_region_480"));
    editor->didSelectRow(editor->theTableView(), IndexPath::forRow(zhejiang + 1, 0));
    ASSERT_TRUE(waitForSent(26, 3));
    UserRecord region;
    region.fields << UserField::text(UserField::Province, QStringLiteral("浙江省")) << UserField::text(UserField::City, city.nodeObject);
    // The expected bytes come from userRecordData with a province field and a city field rather
    // than being written out by hand.
    EXPECT_EQ(sent(26).last().content, BussinessUtil::userRecordData(region));
    ASSERT_TRUE(waitFor([&] { return top() == hub; }));

    // Avatar: only the title, nothing sent.
    editor = openEditor(hub, 1);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("设置头像"));
    // The avatar editor sends nothing and does not leave on its own, so the test pops it.
    hub->navigationController()->popToRootViewControllerAnimated(false);

    // An echo about another user leaves the editor open.
    editor = openEditor(hub, 2);
    // Content 10002 is not the signed-in 20001, so the editor stays; the 20001 echo below makes it
    // leave.
    editor->socketReadSuccess(26, {{QStringLiteral("content"), QStringLiteral("10002")}});
    EXPECT_EQ(top(), editor);
    editor->socketReadSuccess(26, {{QStringLiteral("content"), QStringLiteral("20001")}});
    EXPECT_EQ(top(), hub);
}

TEST_F(FriendsEditorTest, TheSignatureIsCountedCutAndSent)
{
    friendsViewController *hub = openHubOnline();
    chat()->clearReceivedFrames();
    // The emoji takes two UTF-16 units, so a cut at 30 units could split it.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString thirtyOne = QString(31, QLatin1Char('a'));
    const struct
    {
        const char *name;
        QString stored;
        QString typed;
        QString label;    // after the change
        QString sentText; // empty: nothing sent
        bool leaves;
    } cases[] = {
        {"plain", QStringLiteral("一身是胆"), QStringLiteral("龙胆亮银枪"), QStringLiteral("25"), QString(), false},
        {"31 units cut to 30", QStringLiteral("x"), thirtyOne, QStringLiteral("0"), QString(), false},
        {"emoji at the cut", QStringLiteral("x"), QString(29, QLatin1Char('b')) + emoji, QStringLiteral("0"), QString(), false},
        {"sent on a line break", QStringLiteral("x"), QStringLiteral("新签名\n"), QString(), QStringLiteral("新签名"), true},
        {"newline only, stored empty", QString(), QStringLiteral("\n"), QString(), QString(), true},
        {"newline only, stored text", QStringLiteral("x"), QStringLiteral("\n"), QString(), QString(), false},
    };
    // Writes the signature straight into the stored row, then reloads the hub's record so the
    // editor opens with it.
    const auto storeSign = [&](const QString &sign) {
        runSql(QStringLiteral("UPDATE addressTable SET personalizedSign = '%1' WHERE userID = '20001' AND loginID = '20001'").arg(sign));
        hub->reloadMyself();
    };

    // The caret starts after the stored signature: what is typed follows it.
    storeSign(QStringLiteral("一身是胆"));
    editNickNameController *typing = openEditor(hub, 5);
    ASSERT_TRUE(typing);
    QTest::keyClicks(typing->signTextView(), "ok");
    EXPECT_EQ(typing->signTextView()->text(), QStringLiteral("一身是胆ok"));
    hub->navigationController()->popToRootViewControllerAnimated(false);

    for (const auto &c : cases) {
        storeSign(c.stored);
        editNickNameController *editor = openEditor(hub, 5);
        ASSERT_TRUE(editor) << c.name;
        // Worked example: the stored 4-character signature leaves 30 - 4 = 26; typing the
        // 5-character one shows 25.
        EXPECT_EQ(editor->wordNumLabel()->text(), QString::number(30 - c.stored.size())) << c.name;
        const int before = int(sent(26).size());
        editor->signTextView()->setText(c.typed);
        if (!c.label.isEmpty())
            EXPECT_EQ(editor->wordNumLabel()->text(), c.label) << c.name;
        // name is a plain C string, so it is compared as std::string and not by pointer.
        if (c.name == std::string("31 units cut to 30"))
            EXPECT_EQ(editor->signTextView()->text(), QString(30, QLatin1Char('a')));
        if (c.name == std::string("emoji at the cut"))
            EXPECT_EQ(editor->signTextView()->text(), QString(29, QLatin1Char('b'))) << "no half emoji";
        if (!c.sentText.isEmpty()) {
            ASSERT_TRUE(waitForSent(26, before + 1)) << c.name;
            UserRecord r;
            r.fields << UserField::text(UserField::PerSign, c.sentText);
            EXPECT_EQ(sent(26).last().content, BussinessUtil::userRecordData(r)) << c.name;
            // The echo has been stored before the next case starts.
            EXPECT_TRUE(waitFor([&] { return DBOperator::queryFriend(QStringLiteral("20001")).perSign == c.sentText; }));
        } else {
            // The condition never holds, so this just lets 100 ms of events run before checking
            // that nothing was sent.
            waitFor([] { return false; }, 100);
            EXPECT_EQ(sent(26).size(), before) << c.name;
        }
        // Only the cases marked leaves expect the editor to have popped back to the hub.
        EXPECT_EQ(top() == hub, c.leaves) << c.name;
        if (c.name == std::string("plain"))
            ScreenGallery::save(window.get(), QStringLiteral("friends_edit_sign_480"));
        hub->navigationController()->popToRootViewControllerAnimated(false);
    }
}

TEST_F(FriendsEditorTest, WithoutAConnectionTheEditorSaysSoAndStays)
{
    seedLogin(QStringLiteral("20001"), false);
    // A province row with pid 0 and no city rows under it.
    runSql(QStringLiteral("INSERT INTO location_table (pid, id, name) VALUES ('0', '990000', '测试省')"));
    friendsViewController *hub = openHub();
    DBOperator::insertAddress({[] {
                                  friendRule me;
                                  me.fId = QStringLiteral("20001");
                                  me.nickName = me.fName = QStringLiteral("常山赵子龙");
                                  me.perSign = QStringLiteral("一身是胆");
                                  return me;
                              }()},
                              18);
    hub->reloadMyself();

    editNickNameController *editor = openEditor(hub, 5);
    editor->signTextView()->setText(QStringLiteral("新签名\n"));
    // With no connection, the signature save shows this toast and the editor stays on top.
    EXPECT_EQ(toast(), QStringLiteral("设置失败，稍后重试"));
    EXPECT_EQ(top(), editor);
    hub->navigationController()->popToRootViewControllerAnimated(false);

    // A province without cities saves itself as province and city (here: the toast).
    Toast::fireTimer();
    editor = openEditor(hub, 4);
    int test = -1;
    for (int i = 0; i < editor->displayArray.size(); ++i)
        if (editor->displayArray.at(i).nodeObject == QStringLiteral("测试省"))
            test = i;
    ASSERT_GE(test, 0);
    // The test province has no children, so selecting it cannot expand.
    EXPECT_TRUE(editor->displayArray.at(test).nodeChildren.isEmpty());
    const int rows = int(editor->displayArray.size());
    editor->didSelectRow(editor->theTableView(), IndexPath::forRow(test, 0));
    // An unchanged row count shows that nothing was inserted under it.
    EXPECT_EQ(editor->displayArray.size(), rows);
    EXPECT_EQ(toast(), QStringLiteral("设置失败，稍后重试"));
    // Removes the test province so the location table is as it was before this test.
    runSql(QStringLiteral("DELETE FROM location_table WHERE id = '990000'"));
}

TEST_F(FriendsEditorTest, NearbyPlayersShowTheirDistanceAndOpenAsFriendsOrStrangers)
{
    UserDefaults &d = UserDefaults::standard();
    d.setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE"), 30.27415);
    d.setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE"), 120.15515);
    d.setDouble(QStringLiteral("BMKMAP_LATITUDE"), 31.0);
    d.setDouble(QStringLiteral("BMKMAP_LONGITUDE"), 0.0);
    // A half-set map fix: both coordinates come from the home screen's fix.
    const QPair<double, double> here = aroundFriendController::ownPosition();
    EXPECT_EQ(here, qMakePair(30.27415, 120.15515));
    const struct
    {
        const char *name;
        friendRule p;
        QString text;
    } cases[] = {
        {"37 m", player("a", "30.27448", "120.15515"), QStringLiteral("100米 左右")},
        {"250 m", player("b", "30.27640", "120.15515"), QStringLiteral("250米 左右")},
        {"no position", player("c", "", ""), QStringLiteral("1000000米 左右")},
        {"several, the closest counts", player("d", "30.29|30.27640|30.31", "120.19|120.15515|120.2"), QStringLiteral("250米 左右")},
    };
    // Worked example: 30.27640 - 30.27415 = 0.00225 degrees of latitude, about 250 m at roughly
    // 111 km per degree; the 37 m player still shows 100, and a player with no position shows
    // 1000000.
    for (const auto &c : cases)
        EXPECT_EQ(aroundFriendController::distanceText(c.p, here), c.text) << c.name;

    seedLogin(QStringLiteral("20001"), false);
    friendsViewController *hub = openHub();
    auto *around = new aroundFriendController;
    QList<friendRule> players;
    for (const auto &c : cases)
        players << c.p;
    around->setFriendsData(players);
    // Player b is placed in the address book, so, per the taps table, its row opens as a friend
    // while row 0 opens as a stranger.
    around->setAddressArray({player("b", "", "")});
    hub->navigationController()->pushViewController(around, false);
    EXPECT_EQ(around->title(), QStringLiteral("附近好友"));
    ScreenGallery::save(window.get(), QStringLiteral("friends_nearby_table_480"));
    const struct
    {
        int row;
        int comeFrom;
        QString button;
    } taps[] = {{0, 2, QStringLiteral("打招呼")}, {1, 0, QStringLiteral("发送消息")}};
    for (const auto &t : taps) {
        around->didSelectRow(around->tableView(), IndexPath::forRow(t.row, 0));
        auto *profile = qobject_cast<friendInfoViewController *>(top());
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->comeFrom, t.comeFrom);
        EXPECT_EQ(profile->layout()->outlet<Button>(QStringLiteral("theButton"))->currentTitle(), t.button);
        EXPECT_EQ(profile->title(), QStringLiteral("详细资料"));
        if (t.comeFrom == 2) {
            // Adding from a stranger's profile shows checkView.
            profile->addFriendBtnAction();
            EXPECT_TRUE(profile->layout()->outlet<QWidget>(QStringLiteral("checkView"))->isVisible());
            ScreenGallery::save(window.get(), QStringLiteral("friends_profile_nearby_480"));
        }
        hub->navigationController()->popViewControllerAnimated(false);
    }

    // The profile shows the region once when province and city are the same.
    friendRule same = player("e", "", "");
    // With the province and the city the same, the address label shows the name once.
    same.province = same.city = QStringLiteral("重庆市");
    auto *profile = new friendInfoViewController;
    profile->setTheFriend(same);
    profile->setComeFrom(1);
    hub->navigationController()->pushViewController(profile, false);
    EXPECT_EQ(profile->layout()->outlet<Label>(QStringLiteral("addressLabel"))->text(), QStringLiteral("重庆市"));
    EXPECT_EQ(profile->layout()->outlet<Label>(QStringLiteral("userIDLabel"))->text(), QStringLiteral("ID:e"));
    EXPECT_EQ(profile->layout()->outlet<Button>(QStringLiteral("theButton"))->currentTitle(), QStringLiteral("添加到通讯录"));
}
