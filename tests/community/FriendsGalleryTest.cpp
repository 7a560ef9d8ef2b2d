// Pictures of every friends screen, tab, profile mode and editor type at both screen
// heights, for a person to look at (build/screens/friends_gallery_*).
#include "Button.h"
#include "Label.h"
#include "ScreenGallery.h"
#include "TextField.h"
#include "aroundFriendController.h"
#include "editNickNameController.h"
#include "FriendsTestSupport.h"
#include "friendInfoViewController.h"
#include "newFriendViewController.h"

namespace {

// Runs the test below once per screen height; the instantiation at the end supplies 480 and 568,
// so every picture exists at both heights.
class FriendsGalleryTest : public FriendsFixture, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(FriendsGalleryTest, EveryScreenAtThisHeight)
{
    const int height = GetParam();
    // The height is set before the window is rebuilt so that the new window takes it; each shot
    // then checks that the grabbed height matches the parameter.
    Environment::instance().setScreenHeight(height);
    window.reset();
    flushDeletes();
    window = std::make_unique<Window>();
    home = new ViewController;
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    friendsViewController *hub = openHubOnline();
    hub->viewDidAppear(false);
    NavigationController *nav = hub->navigationController();
    // Saves the window as friends_gallery_<name>_<height>, for example friends_gallery_add_568; an
    // empty returned path fails under that name.
    const auto shot = [&](const QString &name) {
        const QString file = ScreenGallery::save(window.get(), QStringLiteral("friends_gallery_%1_%2").arg(name).arg(height));
        EXPECT_FALSE(file.isEmpty()) << name.toStdString();
        EXPECT_EQ(window->grab().height(), height);
    };

    // The tab bar sits at the bottom of the screen at either height.
    const QRect tab = hub->layout()->outlet<Button>(QStringLiteral("chatBtn"))->geometry();
    // QRect::bottom() is top + height - 1, so adding 1 gives the button's lower edge, which must
    // meet the hub view's height.
    EXPECT_EQ(tab.bottom() + 1, hub->view()->height());
    const char *const tabs[4] = {"chats", "address", "add", "me"};
    // The tag indexes the names above, so tag 2 is saved as add and tag 3 as me.
    for (int tag : {0, 1, 2, 3}) {
        hub->bottomBtnAction(tag);
        shot(QString::fromLatin1(tabs[tag]));
    }
    // The add-friend hint has the lines it needs.
    const Label *hint = hub->layout()->outlet<Label>(QStringLiteral("addHintLabel"));
    // The wrapped height must exceed one line yet fit the label, and the shown text must equal the
    // full text, so nothing is cut off.
    EXPECT_GT(hint->heightForWidth(hint->width()), hint->fontMetrics().height()) << "two lines at 280 points";
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
    EXPECT_EQ(hint->displayedText(), hint->text());
    hub->bottomBtnAction(1);
    // Every letter of the address book's index is on top of the rows and headers.
    TableView *book = hub->addressTableView();
    QWidget *index = book->sectionIndexView();
    ASSERT_TRUE(index);
    const int letters = int(book->sectionIndexTitles().size());
    for (int i = 0; i < letters; ++i) {
        // Entries are at most 16 high and the letters are centred. With an index 400 high and 20
        // letters, entry is 16, the block starts at (400 - 320) / 2 = 40, and letter 3 is probed
        // at y = 40 + 48 + 8 = 96. The widget found there must be the index itself.
        const int entry = qMin(16, index->height() / letters);
        const QPoint at = index->mapTo(book, QPoint(11, (index->height() - letters * entry) / 2 + entry * i + entry / 2));
        EXPECT_EQ(book->childAt(at), index) << book->sectionIndexTitles().at(i).toStdString();
    }
    // Row 0 of section 0 is the new-friends entry, which pushes the requests screen.
    hub->didSelectRow(hub->addressTableView(), IndexPath::forRow(0, 0));
    ASSERT_TRUE(qobject_cast<newFriendViewController *>(top()));
    shot(QStringLiteral("requests"));
    nav->popToRootViewControllerAnimated(false);

    const friendRule friendRow = hub->adressArray.at(1);
    for (int from : {0, 1, 2}) {
        auto *profile = new friendInfoViewController;
        profile->setTheFriend(friendRow);
        profile->setComeFrom(from);
        nav->pushViewController(profile, false);
        // Modes 1 and 2 also press the add button, so their pictures include what it brings up.
        if (from > 0)
            profile->addFriendBtnAction();
        shot(QStringLiteral("profile%1").arg(from));
        nav->popToRootViewControllerAnimated(false);
    }
    for (int type = 1; type <= 5; ++type) {
        hub->editNickNameBtnAction(type);
        auto *editor = qobject_cast<editNickNameController *>(top());
        ASSERT_TRUE(editor);
        if (type == 4)
            editor->expandCollapseNode(10);
        shot(QStringLiteral("editor%1").arg(type));
        nav->popToRootViewControllerAnimated(false);
    }
    // A stored home position lets the nearby search go out instead of the no-position alert. Tab 2
    // is selected first because the right button shows there.
    UserDefaults::standard().setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE"), 30.27415);
    UserDefaults::standard().setDouble(QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE"), 120.15515);
    hub->bottomBtnAction(2);
    hub->rightBtnAction();
    // The nearby screen is pushed only once the reply arrives.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<aroundFriendController *>(top()) != nullptr; }));
    shot(QStringLiteral("nearby"));
}

INSTANTIATE_TEST_SUITE_P(Heights, FriendsGalleryTest, ::testing::Values(480, 568));
