/*
 * Tests the café list screen against the standin server set up by ContentListTest. The static
 * helpers (entry parsing, distance text, query position, phone numbers, navigation URL) are
 * checked on their own. The screen is then opened by name and driven through paging, sorting, row
 * expansion, photo loading, votes, calls, the maps hand-off and the photo viewer. NetBarListTest's
 * SetUp stores the track start as the position, clears the map keys, clicks and opened URLs, and
 * saves the installed schemes, which TearDown puts back. Each test sets its reply or fault on the
 * standin server before open(), because the first page is requested while the screen opens. Loops
 * that open the screen more than once dismiss it and flush deletes before the next pass.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ClickRecords.h"
#include "AlertView.h"
#include "Button.h"
#include "CommonUtil.h"
#include "ContentScreens.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Environment.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "ImagesViewController.h"
#include "Label.h"
#include "NavigationController.h"
#include "NetBarService.h"
#include "ProgressOverlay.h"
#include "ScreenGallery.h"
#include "ScreenRegistry.h"
#include "ScrollView.h"
#include "SidewaysPhoto.h"
#include "ContentListTest.h"
#include "SwipeGestureRecognizer.h"
#include "Toast.h"
#include "UrlOpener.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "Window.h"
#include "netBarCell.h"
#include "netBarListController.h"
#include "netBarSelectedCell.h"

namespace {

// Method names that the standin server uses for replies, faults and recorded requests: kList is
// the page request and kVote the support request.
const QString kList = QStringLiteral("get_wangba_lists");
const QString kVote = QStringLiteral("internet_cafe_support");
// The start of the shipped location track.
constexpr double kTrackLat = 30.27415;
constexpr double kTrackLng = 120.15515;

// Builds one café entry in the reply's shape. Its latitude is 0.001 degree per id north of the
// track start, so id 1 sits at 30.27515 and higher ids lie farther away. Keys in extra are laid
// over the defaults, which is how tests give a café photos, another star or odd field types.
QJsonObject cafe(int id, const QJsonObject &extra = {})
{
    QJsonObject o{{"id", QString::number(id)},
                  {"name", QStringLiteral("测试网吧%1").arg(id)},
                  {"province", QStringLiteral("浙江省")},
                  {"city", QStringLiteral("杭州市")},
                  {"town", QStringLiteral("下城区")},
                  {"star", 3},
                  {"activities", ""},
                  {"vote", 10},
                  {"latitude", kTrackLat + 0.001 * id},
                  {"longitude", kTrackLng},
                  {"telephone", "0571-85061234"},
                  {"imageurl", QJsonArray()}};
    // QJsonObject::insert replaces an existing key, so an extra value wins over the default
    // instead of being added beside it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QByteArray replyOf(const QJsonArray &entries)
{
    // Puts the entries under the "internetcafe" key, the key the list is read from, as the
    // bad-shape replies later in the file show.
    return ContentListTest::listReply(QStringLiteral("internetcafe"), entries);
}

// A page of n cafés with ids first, first+1, ...
QByteArray cafeReply(int n, int first = 1)
{
    QJsonArray entries;
    // With n = 0 the reply still has the key but an empty array, which is how the empty-list toast
    // is reached.
    for (int i = 0; i < n; ++i)
        entries.append(cafe(first + i));
    return replyOf(entries);
}

// Fixture for every test below. It adds helpers typed for netBarListController on top of the
// generic list test base.
class NetBarListTest : public ContentListTest
{
protected:
    void SetUp() override
    {
        // The base is set up first, and the café-specific state below is laid over it before any
        // screen is opened.
        ContentListTest::SetUp();
        // No positioning: these tests hold the position still.
        Environment::instance().setLocationTrack(QStringLiteral("/nonexistent/track.nmea"));
        // Map keys are removed, so a test sees the map position only if it stores one. The stored
        // position is the track start, which the first-page query expects as longitude=120.15515
        // and latitude=30.27415.
        UserDefaults &defaults = UserDefaults::standard();
        for (const QString &key : {netBarListController::MapLatitudeKey, netBarListController::MapLongitudeKey})
            defaults.remove(key);
        defaults.setDouble(netBarListController::LatitudeKey, kTrackLat);
        defaults.setDouble(netBarListController::LongitudeKey, kTrackLng);
        // Cleared so that click and URL expectations count only what the current test does.
        clearClicks();
        UrlOpener::clearOpenedUrls();
        // Saved because the maps hand-off test changes the installed schemes; TearDown restores
        // them.
        m_schemes = Environment::instance().installedSchemes();
    }
    void TearDown() override
    {
        // Restores the schemes and clears the track before the base teardown, so one test's
        // environment does not carry into the next.
        Environment::instance().setInstalledSchemes(m_schemes);
        Environment::instance().setLocationTrack(QString());
        ContentListTest::TearDown();
    }

    // Opens the list as the home screen does and waits for its first page.
    netBarListController *open(bool waitForPage = true)
    {
        // With waitForPage false, the screen is returned without waiting for its first page.
        return openList<netBarListController>(QStringLiteral("netBarListController"), std::nullopt, waitForPage);
    }
    // The netId of each listed café in list order, used to compare orderings.
    static QStringList ids(netBarListController *list) { return idsOf(list->netBarArray(), &netBarRule::netId); }
    static void tapRow(netBarListController *list, int row) { ContentListTest::tapRow(list->tableView(), row); }
    static netBarCell *rowCell(netBarListController *list, int row)
    {
        // qobject_cast gives null if the row's cell is some other type, and the ASSERT_TRUE after
        // each call catches that.
        return qobject_cast<netBarCell *>(ContentListTest::rowCell(list->tableView(), row));
    }
    QList<StandinRequest> asked(const QString &key) { return standin().requestsFor(key); }
    // Page numbers asked for by list requests, e.g. {"1", "2", "3"} after opening and two
    // load-mores.
    QStringList pagesAsked() { return ContentListTest::pagesAsked(kList); }
    // A picture of w x h in the photo cache under the address's file name.
    static void cachePhoto(const QString &address, int w, int h)
    {
        // A solid-colour picture, because only its size matters to the strip and the viewer. The
        // save format follows the address ending, so a .jpg address holds a JPEG and any other a
        // PNG.
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // An ASSERT in a void helper returns only from the helper, so a failed save is reported
        // but the calling test carries on.
        ASSERT_TRUE(picture.save(ImagesViewController::cachePath(address), address.endsWith(".jpg") ? "JPEG" : "PNG"));
    }
    // Photo addresses point at the standin server's content service, so a photo that is not cached
    // is fetched from it and shows in its request log.
    QString photoUrl(const QString &name) const { return url(StandinServer::Content) + "/images/" + name; }

    // Installed schemes as they were at SetUp.
    QStringList m_schemes;
};

} // namespace

// ---------------------------------------------------------------- the rules on their own

TEST_F(NetBarListTest, EntriesReadEveryShapeQuietly)
{
    // Each row pairs a raw entry with the fields netBarFromEntry must derive from it. Ids and
    // coordinates may be numbers or strings, and anything unusable falls back without failing.
    const struct
    {
        const char *json;
        QString netId;
        double lat;
        double lng;
        int star;
        int photos;
    } cases[] = {
        {R"({"id":"1001","latitude":30.5,"longitude":120.25,"star":4,"imageurl":["http://a/1.jpg","http://a/2.png"]})", "1001", 30.5, 120.25, 4, 2},
        {R"({"id":1005,"latitude":"30.5","longitude":" 120.25 "})", "1005", 30.5, 120.25, -1, 0},
        {R"({"id":"","latitude":"north","longitude":null,"star":"5"})", "0", 0, 0, 5, 0},
        {R"({"id":[1],"latitude":{},"longitude":[],"imageurl":"http://a/1.jpg"})", "-1", 0, 0, -1, 0},
        {R"({"imageurl":[1,null,"http://a/3.jpg",{"u":"x"}]})", "-1", 0, 0, -1, 1},
        {R"({"latitude":"1e999","longitude":"nan"})", "-1", 0, 0, -1, 0},
    };
    // Traced: id 1005 given as a number with coordinates as padded strings still gives "1005",
    // 30.5 and 120.25, and a missing star gives -1. An empty id string gives "0", while a missing
    // or array id gives "-1". Word, null, object, array, infinite or NaN coordinates give 0. Only
    // string items of imageurl count as photos, so the mixed array of four counts 1.
    for (const auto &c : cases) {
        // Every case text is a JSON object, so .object() yields the parsed entry.
        const QJsonValue entry = QJsonDocument::fromJson(c.json).object();
        const netBarRule n = netBarListController::netBarFromEntry(entry);
        EXPECT_EQ(n.netId, c.netId) << c.json;
        EXPECT_DOUBLE_EQ(n.latitude, c.lat) << c.json;
        EXPECT_DOUBLE_EQ(n.longitude, c.lng) << c.json;
        EXPECT_EQ(n.star, c.star) << c.json;
        EXPECT_EQ(n.imageURLArray.size(), c.photos) << c.json;
    }
    // Markup is kept as text.
    const netBarRule marked = netBarListController::netBarFromEntry(
        QJsonDocument::fromJson(R"({"name":"<b>星海</b> \"网吧\"","town":"<i>区</i>"})").object());
    // Names are stored as given, with tags and quotes kept.
    EXPECT_EQ(marked.name, QStringLiteral("<b>星海</b> \"网吧\""));

    // Up to 1000 the text is whole metres. Above 1000 it is kilometres with one decimal: 1001
    // gives 1.0, 1560 gives 1.6, and 5950 rounds to 6.0.
    const struct
    {
        int metres;
        const char *text;
    } distances[] = {{0, "0米"}, {999, "999米"}, {1000, "1000米"}, {1001, "1.0千米"}, {1560, "1.6千米"}, {5950, "6.0千米"}};
    for (const auto &d : distances)
        EXPECT_EQ(netBarListController::distanceText(d.metres), QString::fromUtf8(d.text)) << d.metres;
}

TEST_F(NetBarListTest, PositionForTheQueryAndForDistances)
{
    UserDefaults &defaults = UserDefaults::standard();
    // queryPosition writes numbers without an exponent or trailing zeros: 120.0 gives "120" and
    // -1e-9 gives "-0.000000001". If either value is missing or is not a number, both texts are
    // empty.
    const struct
    {
        QVariant lat;
        QVariant lng;
        QString latText;
        QString lngText;
    } query[] = {
        {30.27415, 120.15515, "30.27415", "120.15515"},
        {30.1, 120.0, "30.1", "120"},
        {0.0000001, -1e-9, "0.0000001", "-0.000000001"},
        {QVariant(), 120.0, "", ""},
        {QVariant(), QVariant(), "", ""},
        {QStringLiteral("north"), 120.0, "", ""},
    };
    for (const auto &q : query) {
        // Both keys are removed on each pass, so a value from an earlier case cannot remain when a
        // case leaves a key unset.
        defaults.remove(netBarListController::LatitudeKey);
        defaults.remove(netBarListController::LongitudeKey);
        if (q.lat.isValid())
            defaults.setValue(netBarListController::LatitudeKey, q.lat);
        if (q.lng.isValid())
            defaults.setValue(netBarListController::LongitudeKey, q.lng);
        // queryPosition returns longitude first while ownPosition below returns latitude first;
        // each structured binding follows its own order.
        const auto [lng, lat] = netBarListController::queryPosition();
        EXPECT_EQ(lat, q.latText) << q.latText.toStdString();
        EXPECT_EQ(lng, q.lngText) << q.lngText.toStdString();
        // The text reads back the same number.
        if (!lat.isEmpty()) {
            // The text must parse back to exactly the stored double, so formatting loses no
            // precision.
            EXPECT_EQ(lat.toDouble(), q.lat.toDouble());
        }
    }

    // Distances: the map's position unless either value is 0 or missing.
    const struct
    {
        QVariant mapLat;
        QVariant mapLng;
        QVariant fixLat;
        QVariant fixLng;
        double lat;
        double lng;
    } own[] = {
        {30.3, 120.2, 30.27415, 120.15515, 30.3, 120.2},
        {30.3, 0.0, 30.27415, 120.15515, 30.27415, 120.15515},
        {QVariant(), 120.2, 30.27415, 120.15515, 30.27415, 120.15515},
        {QVariant(), QVariant(), 30.27415, 120.15515, 30.27415, 120.15515},
        {QVariant(), QVariant(), QVariant(), QVariant(), 0, 0},
    };
    // Each case starts with all four keys removed and sets only those given. A map value of 0.0,
    // or a missing map value, falls back to the stored position. With nothing stored the result is
    // 0, 0.
    for (const auto &o : own) {
        for (const QString &key : {netBarListController::MapLatitudeKey, netBarListController::MapLongitudeKey,
                                   netBarListController::LatitudeKey, netBarListController::LongitudeKey})
            defaults.remove(key);
        // An invalid QVariant leaves the key unset, which is not the same as storing 0.
        const auto set = [&](const QString &key, const QVariant &v) {
            if (v.isValid())
                defaults.setValue(key, v);
        };
        set(netBarListController::MapLatitudeKey, o.mapLat);
        set(netBarListController::MapLongitudeKey, o.mapLng);
        set(netBarListController::LatitudeKey, o.fixLat);
        set(netBarListController::LongitudeKey, o.fixLng);
        const auto [lat, lng] = netBarListController::ownPosition();
        EXPECT_DOUBLE_EQ(lat, o.lat);
        EXPECT_DOUBLE_EQ(lng, o.lng);
    }
}

TEST_F(NetBarListTest, TelephoneTextsGiveTheFirstNumber)
{
    // firstPhoneNumber takes the first run of digits joined by single hyphens, with an optional
    // leading +. The double hyphen in "0571--85061234" ends the run at "0571". Short runs such as
    // the 24 in "24小时" and the 1 in "tel:1" are not taken, and text with no usable run gives an
    // empty string.
    const struct
    {
        const char *telephone;
        const char *number;
    } cases[] = {
        {"0571-85061234", "0571-85061234"},
        {"13857112345", "13857112345"},
        {"+86-571-85061234", "+86-571-85061234"},
        {"电话：0571-85061234 / 0571-85061235", "0571-85061234"},
        {"24小时 0571-1234", "0571-1234"},
        {"0571--85061234", "0571"},
        {"暂无", ""},
        {"", ""},
        {"tel:1;rm -rf", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(netBarListController::firstPhoneNumber(QString::fromUtf8(c.telephone)), QString::fromUtf8(c.number))
            << c.telephone;
}

// ---------------------------------------------------------------- the list

TEST_F(NetBarListTest, OpensByNameAndListsTheNearestCafesOfTheStandIn)
{
    // Opening sends exactly one page request and records click S041, the same code that sort
    // button 0 records later.
    netBarListController *list = open();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("附近网吧"));
    EXPECT_EQ(clicks(), QStringList({"S041"}));

    const QList<StandinRequest> pages = asked(kList);
    ASSERT_EQ(pages.size(), 1);
    // Parameters in their order, after the fixed head.
    const QStringList query = pages[0].query.toString(QUrl::FullyDecoded).split('&');
    ASSERT_GE(query.size(), 3);
    EXPECT_EQ(query.mid(query.size() - 3),
              QStringList({"page=1", "longitude=120.15515", "latitude=30.27415"}));
    // The page request is tagged with kPageTag and held in paging(), apart from httpRequest.
    EXPECT_EQ(list->paging()->pageRequest()->tag(), netBarListController::kPageTag);

    // The default reply is a full page of 10, so load-more stays offered and the reload view stays
    // hidden.
    ASSERT_EQ(list->netBarArray().size(), 10);
    EXPECT_FALSE(list->tableView()->isLoadMoreHidden());
    EXPECT_FALSE(list->paging()->reloadView()->isVisible());
    // Starting at -1 lets the first row pass; after that, each distance must be at least the one
    // above it.
    int last = -1;
    for (const netBarRule &n : list->netBarArray()) {
        EXPECT_GE(n.distance, last) << "the stand-in answers nearest first";
        last = n.distance;
    }
    const netBarRule &nearest = list->netBarArray().first();
    EXPECT_EQ(nearest.name, QStringLiteral("星海网络会所"));
    EXPECT_NEAR(nearest.distance, 160, 2);
    // supported -1 means no recorded vote, matching the value left after an uncounted vote.
    EXPECT_EQ(nearest.supported, -1);

    // Row 0 is a collapsed netBarCell 65 high. The address joins province, city and town without
    // separators, the distance uses the metre form, and star 4 shows as LV4.
    netBarCell *row = rowCell(list, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel->text(), nearest.name);
    EXPECT_EQ(row->addressLabel->text(), QStringLiteral("浙江省杭州市下城区"));
    EXPECT_EQ(row->distanceLabel->text(), QStringLiteral("%1米").arg(nearest.distance));
    EXPECT_EQ(row->rankBtn->title(), QStringLiteral("LV4"));
    EXPECT_TRUE(row->actBtn->isVisible()) << "it has activities";
    EXPECT_EQ(row->height(), 65);

    // Sort buttons: tags, the distance one selected.
    for (int tag = 0; tag < 3; ++tag) {
        // Each sort button's tag equals its index 0 to 2, and netBarSortType reports that tag
        // after a click.
        EXPECT_EQ(list->sortButton(tag)->tag(), tag);
        ASSERT_TRUE(ViewCorners::of(list->sortButton(tag)));
        EXPECT_EQ(ViewCorners::of(list->sortButton(tag))->radius(), 3);
        ASSERT_TRUE(ViewBorder::of(list->sortButton(tag)));
    }
    // The screenshot name carries the window height: 480 here and 568 in TallScreen.
    ScreenGallery::save(window.get(), QStringLiteral("netBarListController_480"));
}

TEST_F(NetBarListTest, PagesFollowUntilAShortPage)
{
    netBarListController *list = open();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->paging()->loadMoreFinishTimer()->interval(), 2000);
    EXPECT_EQ(list->paging()->refreshFinishTimer()->interval(), 1000);
    ASSERT_TRUE(loadMore(list));
    ASSERT_TRUE(loadMore(list));
    // Opening asked for page 1 and each load-more for the next page. Pages of 10, 10 and 3 give 23
    // entries.
    EXPECT_EQ(pagesAsked(), QStringList({"1", "2", "3"}));
    EXPECT_EQ(list->netBarArray().size(), 23);
    EXPECT_TRUE(list->tableView()->isLoadMoreHidden()) << "page 3 brought 3";
    // A page shorter than 10 hides load-more, and triggering load-more while it is hidden sends
    // nothing.
    list->tableView()->triggerLoadMore();
    EXPECT_EQ(pagesAsked().size(), 3);

    // A refresh asks for page 1 again and replaces the list instead of appending, so it is back to
    // 10 with load-more shown.
    ASSERT_TRUE(refresh(list));
    EXPECT_EQ(pagesAsked().last(), "1");
    EXPECT_EQ(list->netBarArray().size(), 10);
    EXPECT_FALSE(list->tableView()->isLoadMoreHidden());
}

TEST_F(NetBarListTest, PageSizesEmptyRepliesAndNoPosition)
{
    // With no stored position the query still carries longitude and latitude, but with empty
    // values.
    UserDefaults::standard().remove(netBarListController::LatitudeKey);
    UserDefaults::standard().remove(netBarListController::LongitudeKey);
    // Each body is served as the first page. Bodies that are empty, not JSON, lack a list, or hold
    // no café objects list nothing, hide load-more and show the empty-list toast. Ten entries keep
    // load-more, and three hide it without a toast.
    const struct
    {
        QByteArray body;
        int listed;
        bool hidden;
        bool toast;
    } cases[] = {
        {cafeReply(10), 10, false, false},
        {cafeReply(3), 3, true, false},
        {cafeReply(0), 0, true, true},
        {"<html>busy</html>", 0, true, true},
        {"", 0, true, true},
        {"{}", 0, true, true},
        {"null", 0, true, true},
        {R"({"internetcafe":"none"})", 0, true, true},
        {R"({"internetcafe":[1,"x",null]})", 0, true, true},
        {R"({"code":0,"msg":"系统繁忙"})", 0, true, true},
    };
    for (const auto &c : cases) {
        standin().setReply(kList, c.body);
        // Fires any pending toast timer first, so the check below concerns this pass's toast.
        Toast::fireTimer();
        netBarListController *list = open();
        ASSERT_TRUE(list);
        const StandinRequest r = asked(kList).last();
        EXPECT_EQ(r.queryValue("longitude"), QString()) << "no position stored";
        EXPECT_EQ(r.queryValue("latitude"), QString());
        EXPECT_TRUE(r.query.hasQueryItem("longitude"));
        EXPECT_EQ(list->netBarArray().size(), c.listed) << c.body.toStdString();
        EXPECT_EQ(list->tableView()->isLoadMoreHidden(), c.hidden) << c.body.toStdString();
        EXPECT_EQ(Toast::isShowing() && Toast::lastText() == QStringLiteral("附近没有网吧"), c.toast) << c.body.toStdString();
        // The page stays at 1 even when nothing came, and none of these bodies counts as a
        // failure, so the reload view stays hidden.
        EXPECT_EQ(list->paging()->page(), 1);
        EXPECT_FALSE(list->paging()->reloadView()->isVisible());
        // Dismissed and flushed so the next pass opens a fresh screen.
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }

    // Later pages: an empty one hides load-more, keeps the list and says nothing.
    standin().setReply(kList, cafeReply(10));
    netBarListController *list = open();
    Toast::fireTimer();
    // {} as page 2 hides load-more but keeps the 10 entries and shows no toast, unlike the same
    // body as page 1.
    standin().setReply(kList, "{}");
    ASSERT_TRUE(loadMore(list));
    EXPECT_EQ(list->netBarArray().size(), 10);
    EXPECT_EQ(list->paging()->page(), 2) << "an empty page is not asked again";
    EXPECT_TRUE(list->tableView()->isLoadMoreHidden());
    EXPECT_FALSE(Toast::isShowing());

    // Page 1 again without a café empties the list beside its toast; a reply without a list
    // leaves the list as it was.
    const struct
    {
        QByteArray body;
        int listed;
    } again[] = {
        {cafeReply(0), 0}, {R"({"internetcafe":[1,"x",null]})", 0}, {"{}", 10}, {"<html>busy</html>", 10},
    };
    // Each pass first refreshes to a known 10, then to the body under test. A list with no usable
    // café empties the table, a body with no list keeps the 10, and both show the toast.
    for (const auto &c : again) {
        standin().setReply(kList, cafeReply(10));
        ASSERT_TRUE(refresh(list));
        ASSERT_EQ(list->netBarArray().size(), 10);
        Toast::fireTimer();
        standin().setReply(kList, c.body);
        ASSERT_TRUE(refresh(list));
        EXPECT_EQ(list->netBarArray().size(), c.listed) << c.body.toStdString();
        // Checking the table's row count as well as the array shows the view was reloaded to
        // match.
        EXPECT_EQ(list->tableView()->numberOfRows(0), c.listed) << c.body.toStdString();
        EXPECT_TRUE(Toast::isShowing() && Toast::lastText() == QStringLiteral("附近没有网吧")) << c.body.toStdString();
    }
}

TEST_F(NetBarListTest, FailedPagesAndTheReloadView)
{
    // Fail and Drop both count as a failed first page. The shared helper checks the reload view
    // and the reload, and the flag is true only for Fail.
    for (const StandinFault::Kind kind : {StandinFault::Fail, StandinFault::Drop}) {
        standin().setMethodFault(kList, kind);
        netBarListController *list = open();
        ASSERT_TRUE(list);
        SCOPED_TRACE(kind);
        expectReloadAfterAFailedFirstPage(list, kind == StandinFault::Fail);
        EXPECT_EQ(list->netBarArray().size(), 10);

        // A failed page 2 steps back; the list stays and load-more is offered again.
        standin().setMethodFault(kList, kind);
        ASSERT_TRUE(loadMore(list));
        // The page count steps back from 2 to 1, so the next load-more asks for page 2 again.
        EXPECT_EQ(list->paging()->page(), 1);
        EXPECT_EQ(list->netBarArray().size(), 10);
        EXPECT_FALSE(list->paging()->reloadView()->isVisible());
        EXPECT_FALSE(list->tableView()->isLoadMoreHidden());
        EXPECT_EQ(list->tableView()->loadMoreState(), PullRefreshTableView::Normal);
        standin().clearFaults();
        ASSERT_TRUE(loadMore(list));
        // (The HTTP client itself tries a dropped request once more.)
        if (kind == StandinFault::Fail)
            EXPECT_EQ(pagesAsked(), QStringList({"1", "1", "2", "2"}));
        EXPECT_EQ(list->netBarArray().size(), 20);
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }

    // A time-out is a failure too.
    Environment::instance().setHttpTimeoutScale(0.01);
    standin().setMethodFault(kList, StandinFault::Stall);
    netBarListController *list = open();
    EXPECT_TRUE(list->paging()->reloadView()->isVisible());
}

TEST_F(NetBarListTest, ARefreshSupersedesAPageAndAVoteLeavesItCurrent)
{
    netBarListController *list = open();
    ASSERT_TRUE(list);

    // Page 2 is slow; the list is refreshed meanwhile.
    standin().setMethodFault(kList, StandinFault::Delay, 400);
    list->tableView()->triggerLoadMore();
    QPointer<HttpRequest> slow = list->paging()->pageRequest();
    // dataDidLoad ends the load-more state while page 2 is still out. The second trigger must then
    // keep the request under way, not start another.
    list->paging()->dataDidLoad();
    list->tableView()->triggerLoadMore();
    EXPECT_EQ(list->paging()->pageRequest(), slow.data()) << "a load-more waits for the page under way";
    standin().clearFaults();
    standin().setReply(kList, cafeReply(4, 100));
    ASSERT_TRUE(refresh(list));
    // The refresh cancels the slow page 2, or it is already deleted. After waiting past its 400
    // ms, only ids 100 to 103 are listed on page 1, so the late page was not appended.
    EXPECT_TRUE(!slow || slow->isCancelled());
    QTest::qWait(500);
    EXPECT_EQ(ids(list), QStringList({"100", "101", "102", "103"}));
    EXPECT_EQ(list->paging()->page(), 1);

    // A vote takes the request slot while page 2 is under way: the page still lands.
    standin().setReply(kList, cafeReply(10, 1));
    ASSERT_TRUE(refresh(list));
    standin().setMethodFault(kList, StandinFault::Delay, 300);
    standin().setReply(kList, cafeReply(10, 11));
    list->tableView()->triggerLoadMore();
    tapRow(list, 0);
    // The vote is held in httpRequest and page 2 in pageRequest. Because they are distinct, the
    // vote does not cancel the page, and the list settles at 20 entries on page 2.
    list->supportNetBar();
    EXPECT_NE(list->httpRequest(), list->paging()->pageRequest());
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list->netBarArray().size(), 20);
    EXPECT_EQ(list->paging()->page(), 2);
}

TEST_F(NetBarListTest, SortingKeepsTheExpandedIndexAndLaterPagesComeUnsorted)
{
    QJsonArray first;
    // Stars cycle 5, 4, 3 over ids 1 to 10, so ids 3, 6 and 9 have star 3. The activities mix
    // empty text, upper and lower case and Chinese text to pin down the text ordering.
    const QStringList acts = {"b", "", "周末包夜15元", "a", "B", "", "周", "a", "z", "A"};
    for (int i = 0; i < 10; ++i)
        first.append(cafe(i + 1, {{"star", 5 - i % 3}, {"activities", acts[i]}}));
    standin().setReplySequence(kList, {replyOf(first), cafeReply(10, 50)});
    netBarListController *list = open();
    ASSERT_TRUE(list);
    // Row 2 (id 3) is expanded before sorting, to see what the expansion follows.
    tapRow(list, 2);
    ASSERT_EQ(list->selectedRow(), 2);
    clearClicks();

    // Sort 1 orders stars from lowest and keeps ties in order. The expansion stays at index 2,
    // which now holds id 9, so the expanded cell shows that café instead of following id 3.
    list->sortButton(1)->click();
    EXPECT_EQ(list->netBarSortType(), 1);
    EXPECT_EQ(ids(list), QStringList({"3", "6", "9", "2", "5", "8", "1", "4", "7", "10"})) << "stable, lowest star first";
    EXPECT_EQ(list->selectedRow(), 2) << "the index stays";
    ASSERT_TRUE(list->expandedCell());
    EXPECT_EQ(list->expandedCell()->nameLabel->text(), QStringLiteral("测试网吧9"));

    // Sort 2 orders by activities: empty first, upper case before lower, Chinese after Latin,
    // which is consistent with code-unit order. Ids 6 and 2, both empty, keep their order from the
    // star sort.
    list->sortButton(2)->click();
    QStringList sortedActs;
    for (const netBarRule &n : list->netBarArray())
        sortedActs << n.activities;
    EXPECT_EQ(sortedActs, QStringList({"", "", "A", "B", "a", "a", "b", "z", "周", "周末包夜15元"}));
    EXPECT_EQ(ids(list).mid(0, 2), QStringList({"6", "2"})) << "equal texts keep their order";
    // The selected button gets the darker background and the others the lighter one.
    EXPECT_EQ(list->sortButton(2)->styleSheet(), QStringLiteral("background-color: rgb(170, 170, 170);"));
    EXPECT_EQ(list->sortButton(0)->styleSheet(), QStringLiteral("background-color: rgb(226, 224, 224);"));

    // Sort 0 restores server order, 1 to 10. The clicks recorded S042, S043 and S041, one for each
    // of sort buttons 1, 2 and 0.
    list->sortButton(0)->click();
    EXPECT_EQ(ids(list), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(clicks(), QStringList({"S042", "S043", "S041"}));

    // With the star sort on, page 2 is appended after the sorted first page and is not merged into
    // the sort.
    list->sortButton(1)->click();
    const QStringList sorted = ids(list);
    ASSERT_TRUE(loadMore(list));
    EXPECT_EQ(ids(list).mid(0, 10), sorted);
    QStringList next;
    for (int i = 50; i < 60; ++i)
        next << QString::number(i);
    EXPECT_EQ(ids(list).mid(10), next) << "appended in server order";
}

TEST_F(NetBarListTest, ATapExpandsOneRowAndTheStripShowsCachedPhotos)
{
    // Photos 1 and 3 are cached at 400x300 and 300x400, and photo 2 must be fetched. The ftp,
    // parent-directory and bare-directory addresses are expected to be skipped.
    const QStringList photos = {photoUrl("netbar_t_1.jpg"), photoUrl("netbar_1001_2.png"), photoUrl("netbar_t_3.jpg")};
    cachePhoto(photos[0], 400, 300);
    cachePhoto(photos[2], 300, 400);
    QJsonArray entries;
    entries.append(cafe(1, {{"imageurl", QJsonArray::fromStringList(photos + QStringList{"ftp://x/a.jpg", "http://x/a/..", "http://x/"})},
                            {"telephone", "0571-85061234"}, {"vote", 7}, {"activities", "周末包夜15元"}}));
    entries.append(cafe(2));
    standin().setReply(kList, replyOf(entries));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    // Cleared so the content log afterwards holds only photo fetches.
    standin().clearRequests();

    tapRow(list, 0);
    EXPECT_EQ(list->selectedRow(), 0);
    // The expanded row is 160 high; the others stay 65.
    EXPECT_EQ(list->tableView()->rectForRow(IndexPath::forRow(0, 0)).height(), 160);
    EXPECT_EQ(list->tableView()->rectForRow(IndexPath::forRow(1, 0)).height(), 65);
    netBarSelectedCell *cell = list->expandedCell();
    ASSERT_TRUE(cell);
    // The phone text has a leading space, the vote count comes from the entry, and an unvoted café
    // shows "unvote".
    EXPECT_EQ(cell->mobileLabel->text(), QStringLiteral(" 0571-85061234"));
    EXPECT_EQ(cell->voteNumLabel->text(), "7");
    EXPECT_EQ(cell->supportBtn->imageName(), "unvote");
    // The heart keeps its shape in the wider button.
    QImage drawn(cell->supportBtn->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    cell->supportBtn->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect heart;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 128)
                heart |= QRect(x, y, 1, 1);
    ASSERT_FALSE(heart.isEmpty());
    EXPECT_LT(heart.width(), cell->supportBtn->width() * 3 / 4);
    EXPECT_LE(qAbs(heart.width() - heart.height()), 4) << heart.width() << "x" << heart.height();

    // Two cached photos placed 62 apart, 60 wide, as high as their shape asks (the fetched
    // one may already follow them on a busy machine).
    ASSERT_TRUE(waitFor([&] { return list->expandedCell() && list->expandedCell()->imageScrollView->subviews().size() >= 2; }));
    cell = list->expandedCell();
    QList<QWidget *> thumbs = cell->imageScrollView->subviews();
    ASSERT_GE(thumbs.size(), 2);
    EXPECT_EQ(thumbs[0]->geometry(), QRect(0, 0, 60, 45));
    EXPECT_EQ(thumbs[1]->geometry(), QRect(62, 0, 60, 80));
    if (thumbs.size() == 2)
        EXPECT_EQ(cell->imageScrollView->contentSize(), QSize(124, 55));

    // The missing one is fetched once; unusable addresses are skipped.
    ASSERT_TRUE(waitFor([&] { return list->imageQueue()->operationCount() == 0; }));
    ASSERT_TRUE(waitFor([&] { return list->expandedCell() && list->expandedCell()->imageScrollView->subviews().size() == 3; }));
    QStringList fetched;
    for (const StandinRequest &r : standin().requests(StandinServer::Content))
        fetched << r.path;
    EXPECT_EQ(fetched, QStringList({"/images/netbar_1001_2.png"}));
    EXPECT_EQ(list->expandedCell()->imageScrollView->contentSize(), QSize(186, 55));
    ScreenGallery::save(window.get(), QStringLiteral("netBarListController_expanded_480"));

    // Tapped again: collapsed. Another row: only that one expands.
    tapRow(list, 0);
    // Tapping the expanded row again collapses it and selectedRow goes to -1; tapping another row
    // expands only that row.
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_FALSE(list->expandedCell());
    tapRow(list, 1);
    EXPECT_EQ(list->selectedRow(), 1);
    ASSERT_TRUE(list->expandedCell());
    EXPECT_TRUE(list->expandedCell()->imageScrollView->subviews().isEmpty()) << "a café without photos";
    // bigImage for a café without photos presents nothing.
    list->bigImage();
    EXPECT_FALSE(list->presentedViewController()) << "nothing to open";
}

TEST_F(NetBarListTest, TheStripReadsEachPhotoOnceAtItsThumbnailSize)
{
    // A photo as large as the download accepts, two small ones, and one to fetch.
    const QStringList photos = {photoUrl("netbar_large.png"), photoUrl("netbar_t_1.jpg"), photoUrl("netbar_t_3.jpg"),
                                photoUrl("netbar_1001_2.png")};
    // A 4096x2048 picture checks downscaling, beside two small cached pictures and one that must
    // be fetched.
    cachePhoto(photos[0], 4096, 2048);
    cachePhoto(photos[1], 400, 300);
    cachePhoto(photos[2], 300, 400);
    QJsonArray entries;
    entries.append(cafe(1, {{"imageurl", QJsonArray::fromStringList(photos)}}));
    entries.append(cafe(2));
    standin().setReply(kList, replyOf(entries));
    netBarListController *list = open();
    ASSERT_TRUE(list);

    // Expanded, redrawn, folded and expanded again while the photos are read and fetched.
    tapRow(list, 0);
    for (int i = 0; i < 3; ++i)
        list->tableView()->reloadData();
    tapRow(list, 0);
    tapRow(list, 0);
    ASSERT_TRUE(waitFor([&] { return !list->isLoadingPhotos() && list->expandedCell()
                                     && list->expandedCell()->imageScrollView->subviews().size() == 4; }));
    for (int i = 0; i < 3; ++i)
        list->tableView()->reloadData();
    tapRow(list, 1);
    tapRow(list, 0);
    ASSERT_TRUE(list->expandedCell());
    EXPECT_EQ(list->expandedCell()->imageScrollView->subviews().size(), 4);
    EXPECT_FALSE(list->isLoadingPhotos());
    // Four photos take four reads despite the reloads and re-expansions, so read results are kept
    // and reused.
    EXPECT_EQ(list->photoReads(), 4) << "each photo is read once for the screen (the fetched one once it landed)";

    // Kept at the thumbnail's size in device pixels, not at the file's.
    EXPECT_EQ(netBarListController::thumbnailBox(), QSize(120, 480));
    const QList<QWidget *> thumbs = list->expandedCell()->imageScrollView->subviews();
    const QSize expected[] = {{120, 60}, {120, 90}, {120, 160}};
    for (int i = 0; i < 3; ++i) {
        auto *thumb = qobject_cast<Button *>(thumbs.at(i));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->backgroundImage().size(), expected[i]) << i;
    }
    EXPECT_EQ(thumbs.at(0)->geometry(), QRect(0, 0, 60, 30));
}

TEST_F(NetBarListTest, ALateDownloadAfterAShrinkingRefreshIsHarmless)
{
    QJsonArray entries;
    const QStringList names = {"netbar_1001_2.png", "netbar_1002_3.png", "netbar_1003_1.png"};
    for (int i = 1; i <= 3; ++i)
        entries.append(cafe(i, {{"imageurl", QJsonArray{photoUrl(names[i - 1])}}}));
    standin().setReply(kList, replyOf(entries));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    standin().setServiceFault(StandinServer::Content, StandinFault::Delay, 300);
    standin().setMethodFault(kList, StandinFault::None);
    tapRow(list, 2);
    // Expanding row 2 queues one download, and further taps while it is under way queue no more.
    ASSERT_EQ(list->imageQueue()->operationCount(), 1);
    // Tapping again while it comes asks for nothing more.
    tapRow(list, 2);
    tapRow(list, 2);
    EXPECT_EQ(list->imageQueue()->operationCount(), 1);

    standin().clearFaults();
    standin().setReply(kList, cafeReply(1));
    // Refreshing to a single café removes row 2 and clears the selection. The late download must
    // still finish into the cache without disturbing the one-entry list.
    ASSERT_TRUE(refresh(list));
    EXPECT_EQ(list->selectedRow(), -1) << "the expanded row is gone from the list";
    ASSERT_TRUE(waitFor([&] { return list->imageQueue()->operationCount() == 0; }));
    EXPECT_EQ(list->netBarArray().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(ImagesViewController::cachePath(photoUrl("netbar_1003_1.png"))));
}

TEST_F(NetBarListTest, VotesAreRecordedOnlyAfterAGoodReply)
{
    // A whole, non-negative vote, given as a number or a string, is counted and shown. Negative or
    // fractional votes, error-shaped, empty or non-JSON replies, and failed requests leave the
    // count at 7 and the café unvoted.
    const struct
    {
        QByteArray reply;
        StandinFault::Kind fault;
        bool counted;
        QString shown;
    } cases[] = {
        {R"({"vote": 42})", StandinFault::None, true, "42"},
        {R"({"vote": "43"})", StandinFault::None, true, "43"},
        {R"({"vote": 0})", StandinFault::None, true, "0"},
        {R"({"vote": -1})", StandinFault::None, false, "7"},
        {R"({"vote": 1.5})", StandinFault::None, false, "7"},
        {R"({"code":0,"msg":"网吧不存在"})", StandinFault::None, false, "7"},
        {"{}", StandinFault::None, false, "7"},
        {"busy", StandinFault::None, false, "7"},
        {R"({"vote": 42})", StandinFault::Fail, false, "7"},
    };
    // Each pass uses a new id from 3001 up, so support records from earlier passes cannot affect
    // it.
    int id = 3000;
    for (const auto &c : cases) {
        ++id;
        const QString netId = QString::number(id);
        standin().setReply(kList, replyOf({cafe(id, {{"vote", 7}}), cafe(id + 1000)}));
        standin().setReply(kVote, c.reply);
        standin().setMethodFault(kVote, c.fault);
        netBarListController *list = open();
        ASSERT_TRUE(list);
        tapRow(list, 0);
        // A button click followed by a direct supportNetBar must still send only one vote request
        // while the first is pending.
        list->expandedCell()->supportBtn->click();
        // One vote request per café at a time.
        list->supportNetBar();
        ASSERT_TRUE(waitForRequests(kVote));
        QPointer<HttpRequest> vote = list->httpRequest();
        ASSERT_TRUE(waitFor([&] { return !vote || vote->isFinished(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked(kVote).size(), 1) << c.reply.toStdString();
        EXPECT_EQ(asked(kVote).first().queryValue("id"), netId);
        // querySupportNum gives 1 once the vote is recorded and -1 otherwise.
        EXPECT_EQ(DBOperator::querySupportNum(netId, 1), c.counted ? 1 : -1) << c.reply.toStdString();
        EXPECT_EQ(list->netBarArray().first().supported, c.counted ? 1 : -1);
        EXPECT_EQ(list->expandedCell()->voteNumLabel->text(), c.shown) << c.reply.toStdString();
        EXPECT_EQ(list->expandedCell()->supportBtn->imageName(), c.counted ? "vote" : "unvote");

        // Voted: a toast and no request. Not voted: the player may try again.
        Toast::fireTimer();
        // After a counted vote, another try shows the once-per-café toast and sends nothing. After
        // an uncounted one, a second request goes out.
        list->supportNetBar();
        if (c.counted) {
            EXPECT_EQ(Toast::lastText(), QStringLiteral("一个网吧只能支持一次"));
            EXPECT_TRUE(Toast::isShowing());
            EXPECT_EQ(asked(kVote).size(), 1);
        } else {
            EXPECT_TRUE(waitForRequests(kVote, 2));
        }
        standin().clearFaults();
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(NetBarListTest, AVoteReplyUpdatesTheCafeItWasSentFor)
{
    standin().setReply(kList, replyOf({cafe(4001, {{"vote", 7}}), cafe(4002, {{"vote", 9}})}));
    standin().setReply(kVote, R"({"vote": 8})");
    // The vote reply is delayed 200 ms, so row 1 can be expanded before it arrives.
    standin().setMethodFault(kVote, StandinFault::Delay, 200);
    netBarListController *list = open();
    ASSERT_TRUE(list);
    tapRow(list, 0);
    list->supportNetBar();
    // Another row is expanded when the reply comes.
    tapRow(list, 1);
    // The reply updates 4001, the café it was sent for, not the expanded 4002. 4001 becomes 8 and
    // supported 1, while 4002 keeps 9 and stays unvoted.
    ASSERT_TRUE(waitFor([&] { return DBOperator::querySupportNum("4001", 1) == 1; }));
    EXPECT_EQ(list->netBarArray().at(0).vote, 8);
    EXPECT_EQ(list->netBarArray().at(0).supported, 1);
    EXPECT_EQ(list->netBarArray().at(1).vote, 9);
    EXPECT_EQ(list->netBarArray().at(1).supported, -1);
    EXPECT_EQ(list->expandedCell()->voteNumLabel->text(), "9");
    EXPECT_EQ(list->expandedCell()->supportBtn->imageName(), "unvote");
    tapRow(list, 0);
    EXPECT_EQ(list->expandedCell()->voteNumLabel->text(), "8");
    EXPECT_EQ(list->expandedCell()->supportBtn->imageName(), "vote");

    // Ids reach the address encoded.
    standin().clearRequests();
    standin().clearFaults();
    // An id containing &, =, a space, # and a quote must arrive as a single id value, so it is
    // percent-encoded in the query.
    standin().setReply(kList, replyOf({cafe(1, {{"id", "7&id=8 #'"}})}));
    ASSERT_TRUE(refresh(list));
    list->supportNetBar();
    ASSERT_TRUE(waitForRequests(kVote));
    EXPECT_EQ(asked(kVote).first().queryValue("id"), "7&id=8 #'");
}

TEST_F(NetBarListTest, TheCallAlertDialsTheFirstNumber)
{
    const struct
    {
        const char *telephone;
        const char *dialled;
    } cases[] = {
        {"0571-85061234", "tel://0571-85061234"},
        {"13857112345 / 0571-85061234", "tel://13857112345"},
        {"暂无电话", ""},
    };
    // Ids rise from 5001 for each pass.
    int id = 5000;
    for (const auto &c : cases) {
        standin().setReply(kList, replyOf({cafe(++id, {{"telephone", QString::fromUtf8(c.telephone)}})}));
        netBarListController *list = open();
        ASSERT_TRUE(list);
        tapRow(list, 0);
        UrlOpener::clearOpenedUrls();
        QTest::mouseClick(list->expandedCell()->mobileLabel, Qt::LeftButton);
        AlertView *alert = AlertView::visibleAlert();
        // Text with no number shows no alert. Otherwise the alert shows the whole telephone text
        // but dials only the first number.
        if (!*c.dialled) {
            EXPECT_FALSE(alert) << c.telephone;
        } else {
            ASSERT_TRUE(alert) << c.telephone;
            EXPECT_EQ(alert->title(), QStringLiteral("口袋霜岚传"));
            EXPECT_EQ(alert->message(), QStringLiteral("确定拨打该网吧的电话  ") + QString::fromUtf8(c.telephone));
            // The list changes under the alert: the number was taken when it was shown.
            standin().setReply(kList, replyOf({cafe(1, {{"telephone", "110"}})}));
            ASSERT_TRUE(refresh(list));
            // Button 1 confirms the call.
            alert->tapButton(1);
            EXPECT_EQ(UrlOpener::openedUrls(), QList<QUrl>({QUrl(QString::fromUtf8(c.dialled))}));
        }
        // "取消" dials nothing.
        tapRow(list, 0);
        tapRow(list, 0);
        UrlOpener::clearOpenedUrls();
        list->callBtnAction();
        if (AlertView *again = AlertView::visibleAlert())
            again->tapButton(0);
        EXPECT_TRUE(UrlOpener::openedUrls().isEmpty());
        home->dismissViewControllerAnimated(false);
        flushDeletes();
    }
}

TEST_F(NetBarListTest, TheHandOffOpensTheMapsAppOrSaysItIsMissing)
{
    UserDefaults::standard().setDouble(netBarListController::MapLatitudeKey, 30.2741);
    UserDefaults::standard().setDouble(netBarListController::MapLongitudeKey, 120.1551);
    standin().setReply(kList, replyOf({cafe(1, {{"latitude", 30.2781234}, {"longitude", "120.1601"}})}));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    tapRow(list, 0);
    // The expected origin passes the map values through float before formatting to six places. The
    // destination's string longitude "120.1601" gives 120.160100.
    const QString expected = QStringLiteral("baidumap://map/direction?origin=%1,%2&destination=30.278123,120.160100"
                                            "&mode=driving&src=TEST")
                                 .arg(double(float(30.2741)), 0, 'f', 6)
                                 .arg(double(float(120.1551)), 0, 'f', 6);
    EXPECT_EQ(netBarListController::navigationUrl(list->netBarArray().first()), expected);

    Toast::fireTimer();
    // Without the maps scheme installed, the button shows a toast and opens nothing. Once the
    // scheme is installed, it opens the URL without a toast.
    list->expandedCell()->navigationBtn->click();
    EXPECT_TRUE(UrlOpener::openedUrls().isEmpty());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("您还没有安装百度地图，不能进行导航"));

    Environment::instance().setInstalledSchemes({QStringLiteral("baidumap")});
    Toast::fireTimer();
    list->expandedCell()->navigationBtn->click();
    EXPECT_EQ(UrlOpener::openedUrls(), QList<QUrl>({QUrl(expected)}));
    EXPECT_FALSE(Toast::isShowing());

    // Without a map position the origin is 0, 0.
    UserDefaults::standard().remove(netBarListController::MapLatitudeKey);
    // With only the map latitude removed, the origin latitude is 0 and the longitude stays
    // float-rounded: 120.1551 gives 120.155098. Unlike ownPosition, there is no fallback to the
    // stored position.
    EXPECT_TRUE(netBarListController::navigationUrl(list->netBarArray().first())
                    .startsWith("baidumap://map/direction?origin=0.000000,120.155098&"));
}

// ---------------------------------------------------------------- the photos

TEST_F(NetBarListTest, APhotoOpensTheViewerAtTheFirstPhoto)
{
    const QStringList photos = {photoUrl("netbar_v_1.jpg"), photoUrl("netbar_v_2.png"), photoUrl("netbar_v_3.jpg")};
    cachePhoto(photos[0], 400, 300);
    cachePhoto(photos[2], 480, 270);
    standin().setReply(kList, replyOf({cafe(1, {{"imageurl", QJsonArray::fromStringList(photos)}})}));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    // The second photo never comes: it stays missing.
    standin().setServiceFault(StandinServer::Content, StandinFault::Fail);
    tapRow(list, 0);
    // The cached two are read off the main thread: the failed fetch may end before they come.
    ASSERT_TRUE(waitFor([&] { return list->imageQueue()->operationCount() == 0; }));
    ASSERT_TRUE(waitFor([&] { return list->expandedCell() && list->expandedCell()->imageScrollView->subviews().size() >= 2; }));
    QList<QWidget *> thumbs = list->expandedCell()->imageScrollView->subviews();
    ASSERT_EQ(thumbs.size(), 2);
    // Photo 2 never came, so the second thumbnail is photo 3.
    QTest::mouseClick(thumbs[1], Qt::LeftButton);

    auto *stack = qobject_cast<NavigationController *>(list->presentedViewController());
    ASSERT_TRUE(stack);
    auto *viewer = qobject_cast<ImagesViewController *>(stack->topViewController());
    ASSERT_TRUE(viewer);
    // Pages are 320 wide and placed 320 apart (0, 320, 640), so the content is 960 wide. The
    // missing photo still has a page, left empty.
    EXPECT_EQ(viewer->currentPage(), 0) << "always the first photo";
    EXPECT_EQ(viewer->title(), QStringLiteral("网吧图片(1/3)"));
    ASSERT_EQ(viewer->pages().size(), 3);
    EXPECT_EQ(viewer->pages()[0]->geometry(), QRect(0, 0, 320, 416));
    EXPECT_EQ(viewer->pages()[2]->geometry(), QRect(640, 0, 320, 416));
    EXPECT_EQ(viewer->pages()[0]->contentMode(), ImageView::ScaleAspectFit);
    EXPECT_FALSE(viewer->pages()[0]->image().isNull());
    EXPECT_TRUE(viewer->pages()[1]->image().isNull()) << "not cached: an empty page";
    EXPECT_FALSE(viewer->scrollView()->isScrollEnabled()) << "only the swipes move it";
    EXPECT_EQ(viewer->scrollView()->contentSize().width(), 960);
    ScreenGallery::save(window.get(), QStringLiteral("ImagesViewController_480"));

    // Swipes: right on the first page stays, three lefts end on the last.
    viewer->handleSwipeFrom(viewer->swipe(false));
    EXPECT_EQ(viewer->title(), QStringLiteral("网吧图片(1/3)"));
    for (int i = 0; i < 3; ++i)
        viewer->handleSwipeFrom(viewer->swipe(true));
    EXPECT_EQ(viewer->title(), QStringLiteral("网吧图片(3/3)"));
    EXPECT_EQ(viewer->scrollView()->contentOffset(), QPoint(640, 0));
    // A real swipe on the strip.
    QWidget *strip = viewer->scrollView();
    // A press, a move of 140 to the right and a release step back one page, to 2/3.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(60, 200));
    QTest::mouseMove(strip, QPoint(200, 205));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(200, 205));
    EXPECT_EQ(viewer->title(), QStringLiteral("网吧图片(2/3)"));

    // Back dismisses the viewer and returns to the visible list.
    viewer->backButton()->click();
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_TRUE(list->isVisible());
}

TEST_F(NetBarListTest, TheViewerWithOnePhoto)
{
    const QString photo = photoUrl("netbar_one.png");
    cachePhoto(photo, 300, 400);
    // A viewer built by hand with one photo; swipes in either direction stay on page 0.
    auto *viewer = new ImagesViewController;
    viewer->setImageCount(1);
    viewer->setUrlArray({photo});
    home->presentViewController(new NavigationController(viewer), false);
    EXPECT_EQ(viewer->title(), QStringLiteral("网吧图片(1/1)"));
    for (const bool left : {true, false, true}) {
        viewer->handleSwipeFrom(viewer->swipe(left));
        EXPECT_EQ(viewer->currentPage(), 0);
    }
    EXPECT_FALSE(viewer->pages().first()->image().isNull());
}

// A portrait phone photo stored on its side shows upright in the viewer, read no larger than
// twice its page.
TEST_F(NetBarListTest, TheViewerShowsAPhonePhotoStoredOnItsSideUpright)
{
    const QString photo = photoUrl("netbar_portrait.jpg");
    QFile file(ImagesViewController::cachePath(photo));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is a JPEG written sideways that should read as 120x240.
    file.write(sidewaysphoto::jpeg(QSize(120, 240)));
    file.close();
    QSize original;
    // In a 100x100 page, "no larger than twice its page" means at most 200x200, so 120x240 reads
    // as 100x200 and is upright.
    const QImage shown = ImagesViewController::cachedPhoto(photo, QSize(100, 100), &original);
    EXPECT_EQ(original, QSize(120, 240));
    EXPECT_EQ(shown.size(), QSize(100, 200));
    EXPECT_TRUE(sidewaysphoto::isUpright(shown));
}

TEST_F(NetBarListTest, LeavingWithEverythingStalledHearsNothingMore)
{
    const QString photo = photoUrl("netbar_stall.png");
    QJsonArray entries{cafe(6001, {{"imageurl", QJsonArray{photo}}})};
    for (int id = 6002; id <= 6010; ++id)
        entries.append(cafe(id));
    standin().setReply(kList, replyOf(entries));
    netBarListController *list = open();
    ASSERT_TRUE(list);
    // Photo fetches stall, then a vote and page 2 are started, so all three are pending when the
    // screen is left.
    standin().setServiceFault(StandinServer::Content, StandinFault::Stall);
    tapRow(list, 0);
    list->supportNetBar();
    list->tableView()->triggerLoadMore();
    ASSERT_TRUE(waitForRequests(kVote));
    ASSERT_TRUE(waitForRequests(kList, 2));
    ASSERT_TRUE(waitFor([&] { return !standin().requestsFor("images/netbar_stall.png").isEmpty(); }));
    QPointer<HttpRequest> page = list->paging()->pageRequest();
    QPointer<HttpRequest> vote = list->httpRequest();
    QPointer<netBarListController> alive = list;
    QPointer<DownloadQueue> queue = list->imageQueue();
    // Leaving cancels the page and vote requests (or they are already deleted) and empties the
    // image queue.
    list->backButton()->click();
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_TRUE(!page || page->isCancelled());
    EXPECT_TRUE(!vote || vote->isCancelled());
    EXPECT_TRUE(!queue || queue->operationCount() == 0);
    standin().clearFaults();
    // After the faults are cleared and deletes flushed, the screen is gone. Nothing late is
    // recorded: no support for 6001 and no progress overlay.
    flushDeletes();
    flushDeletes();
    EXPECT_TRUE(alive.isNull()) << "the screen is released";
    QTest::qWait(100);
    EXPECT_EQ(DBOperator::querySupportNum("6001", 1), -1);
    EXPECT_FALSE(ProgressOverlay::visibleOverlay());
}

TEST_F(NetBarListTest, TallScreen)
{
    // A 568-high window, taller than the default.
    makeWindow(568);
    netBarListController *list = open();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->listView()->height(), list->view()->height());
    // The table's bottom edge is the view's last pixel row.
    EXPECT_EQ(list->tableView()->geometry().bottom(), list->view()->height() - 1) << "the list fills the tall screen";
    EXPECT_GT(list->view()->height(), 416);
    ScreenGallery::save(window.get(), QStringLiteral("netBarListController_568"));

    // Photos of the stand-in, fetched and shown.
    int row = -1;
    // Finds the first café in the default reply that has at least 3 photos.
    for (int i = 0; i < list->netBarArray().size() && row < 0; ++i)
        if (list->netBarArray().at(i).imageURLArray.size() >= 3)
            row = i;
    ASSERT_GE(row, 0);
    tapRow(list, row);
    const int count = int(list->netBarArray().at(row).imageURLArray.size());
    ASSERT_TRUE(waitFor([&] { return list->expandedCell() && list->expandedCell()->imageScrollView->subviews().size() == count; }));
    ScreenGallery::save(window.get(), QStringLiteral("netBarListController_expanded_568"));

    list->bigImage();
    auto *stack = qobject_cast<NavigationController *>(list->presentedViewController());
    ASSERT_TRUE(stack);
    auto *viewer = qobject_cast<ImagesViewController *>(stack->topViewController());
    ASSERT_TRUE(viewer);
    // Viewer pages are 504 high on the taller screen, against 416 at 480.
    EXPECT_EQ(viewer->pages().first()->height(), 504);
    ScreenGallery::save(window.get(), QStringLiteral("ImagesViewController_568"));
}
