/*
 * Shows an item catalogue with one tab per game mode, each a page side by side in a horizontal
 * pager. A tab is selected by its button, a swipe or the first appearance; selecting records a
 * click statistic, scrolls the pager and the marker, and calls initArray. initArray reuses a
 * loaded list, or else reads the list on a QtConcurrent thread. The result comes back on the main
 * thread through a QFutureWatcher to tabLoaded, which stores the list and builds the page.
 * m_loading stops a second read of a tab while one is pending, and the indicator spins until no
 * tab is loading. A tap on a tile pushes goodDetailViewController with the tab's detail type.
 */
#include "equipmentViewController.h"

#include <QFont>
#include <QPixmap>
#include <QtConcurrent>

#include "ActivityIndicator.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "SwipeGestureRecognizer.h"
#include "TapGestureRecognizer.h"
#include "goodDetailViewController.h"
#include "imageLabelView.h"


namespace {

// The pager's content is this much shorter than the pager on the short screen: the layout
// is drawn for the tall one.
constexpr int kShortScreenTrim = 88;
// This is the vertical step between rows of tiles, and also the gap after a category's last row.
constexpr int kRowHeight = 80;
// A page with no items gets this content height.
constexpr int kEmptyPageHeight = 85;

struct Tab
{
    const char *mode;
    const char *click;
    int detailType;
};

// The row order here is the tab order. detailType goes to goodDetailViewController::setType, which
// chooses how item descriptions are filled.
const Tab kTabs[equipmentViewController::kTabCount] = {
    {"三国无双", "S029", 1},
    {"官渡之战", "S030", 2},
    {"三国志", "S031", 2},
    {"挑战boss", "S032", 3},
};

// The items a game mode sells: its "|"-separated id list, read in list order.
QList<goodRule> readTab(const QString &mode)
{
    // Empty pieces are skipped, so "a||b|" gives the ids a and b.
    const QString onSell = DBOperator::queryEquipmentByItem(mode);
    QStringList ids;
    for (const QString &id : onSell.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        ids << id;
    return DBOperator::queryEquipments(ids);
}

const QString kNoPicture = QStringLiteral("0000.png");

} // namespace

equipmentViewController::equipmentViewController(QObject *parent)
    : BaseViewController(QStringLiteral("equipmentViewController"), parent)
{
}

equipmentViewController::~equipmentViewController() = default;

QString equipmentViewController::modeName(int tab)
{
    // A tab outside 0–3 gives a null string.
    return tab >= 0 && tab < kTabCount ? QString::fromUtf8(kTabs[tab].mode) : QString();
}

// The id is built from the index, so tab 0 gives "S029" and tab 3 gives "S032".
QString equipmentViewController::clickId(int tab)
{
    return QStringLiteral("S0%1").arg(tab + 29);
}

int equipmentViewController::detailType(int tab)
{
    // A tab outside the range falls back to type 3.
    return tab >= 0 && tab < kTabCount ? kTabs[tab].detailType : 3;
}

// Any tab other than 0, 1 or 2, including a negative one, maps to xBArray.
QList<goodRule> &equipmentViewController::listOf(int tab)
{
    switch (tab) {
    case 0:
        return sGWSArray;
    case 1:
        return gDZZArray;
    case 2:
        return sGZArray;
    default:
        return xBArray;
    }
}

ScrollView *equipmentViewController::pageOf(int tab) const
{
    // The page is null until it is built, and again once a replaced page has been deleted.
    return tab >= 0 && tab < kTabCount ? m_pages[tab].data() : nullptr;
}

Button *equipmentViewController::tabButton(int tab) const
{
    return tab >= 0 && tab < kTabCount ? m_tabButtons[tab].data() : nullptr;
}

void equipmentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("装备道具"));
    // The tab resets to 0 on each load, so the first appearance shows the first mode.
    currentbtntag = 0;

    theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    selectedImageView = outlet<ImageView>(QStringLiteral("selectedImageView"));
    // The indicator is looked up in the layout rather than as an outlet, and may be null.
    indicatorView = qobject_cast<ActivityIndicator *>(layout()->find(QStringLiteral("indicatorView")));
    for (int i = 0; i < kTabCount; ++i) {
        Button *button = outlet<Button>(QStringLiteral("tabButton%1").arg(i));
        m_tabButtons[i] = button;
        if (!button)
            continue;
        // The tag is the tab index, which itemBtnAction reads back through Layout::tag.
        button->setTag(i);
        connect(button, &Button::touchUpInside, this, [this](Button *sender) { itemBtnAction(sender); });
    }
    // Without the pager, no sizing or swipes are set up. Tabs still load, but initSubScrollView
    // builds no page.
    if (!theScrollView)
        return;

    const int pagerHeight = theScrollView->height();
    // Only a screen size of 568 keeps the full height. Otherwise a pager 400 high gets content 312
    // high.
    const int contentHeight = CommonUtil::screensize() == 568 ? pagerHeight : pagerHeight - kShortScreenTrim;
    // The pager shows exactly its content: on the short screen it ends where the screen does.
    theScrollView->resize(theScrollView->width(), contentHeight);
    // The four pages sit side by side, so the content is 4 × 320 = 1280 wide.
    theScrollView->setContentSize(QSize(kPageWidth * kTabCount, contentHeight));

    for (auto direction : {SwipeGestureRecognizer::Left, SwipeGestureRecognizer::Right}) {
        auto *swipe = new SwipeGestureRecognizer(theScrollView, direction);
        connect(swipe, &SwipeGestureRecognizer::recognized, this,
                [this](SwipeGestureRecognizer *recognizer) { handleSwipeFrom(recognizer); });
    }
}

void equipmentViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The current tab loads only while its list is empty. That covers the first appearance and
    // retries a tab that came back empty.
    if (listOf(currentbtntag).isEmpty())
        itemBtnAction(tabButton(currentbtntag));
}

void equipmentViewController::itemBtnAction(QObject *sender)
{
    // sender is null when the tab button outlet was missing, and then nothing happens.
    if (!sender)
        return;
    const int tag = Layout::tag(sender);
    if (tag < 0 || tag >= kTabCount)
        return;
    // The overlay shown here is hidden by finishLoading. That happens at once for a loaded tab, or
    // when the tab's pending read ends.
    showProgress();
    DBOperator::insertStatisticData(clickId(tag));
    currentbtntag = tag;
    if (indicatorView) {
        indicatorView->show();
        indicatorView->startAnimating();
    }
    // The pager scrolls by one width per tab, so tab 2 on a 320-wide pager goes to x = 640.
    if (theScrollView)
        theScrollView->setContentOffset(QPoint(theScrollView->width() * tag, 0), true);
    if (selectedImageView) {
        const QRect r = selectedImageView->geometry();
        // The marker moves by its own width per tab, so an 80-wide marker is at x = 240 for tab 3.
        selectedImageView->move(r.width() * tag, r.y());
    }
    initArray();
}

// A left swipe moves forward to at most tab 3, and a right swipe moves back to at least tab 0. At
// either end the same tab is selected again, which still records a click.
void equipmentViewController::handleSwipeFrom(SwipeGestureRecognizer *recognizer)
{
    if (!recognizer)
        return;
    if (recognizer->direction() == SwipeGestureRecognizer::Left) {
        if (currentbtntag <= 2)
            ++currentbtntag;
    } else if (currentbtntag >= 1 && currentbtntag <= 3) {
        --currentbtntag;
    }
    itemBtnAction(tabButton(currentbtntag));
}

void equipmentViewController::initArray()
{
    const int tab = currentbtntag;
    // A loaded list needs no read, so the overlay is hidden right away.
    if (!listOf(tab).isEmpty()) {
        finishLoading();
        return;
    }
    // Its first load is on its way: the end of that load hides the overlay.
    if (m_loading[tab])
        return;
    m_loading[tab] = true;
    const QString mode = modeName(tab);
    // The watcher belongs to this controller and emits finished on the main thread. There
    // tabLoaded can safely create widgets.
    auto *watcher = new QFutureWatcher<QList<goodRule>>(this);
    connect(watcher, &QFutureWatcher<QList<goodRule>>::finished, this, [this, watcher, tab] {
        const QList<goodRule> list = watcher->result();
        watcher->deleteLater();
        tabLoaded(tab, list);
    });
    // The worker gets only a copy of the mode name and reads the database. All controller state
    // changes wait for finished.
    watcher->setFuture(QtConcurrent::run([mode] { return readTab(mode); }));
}

void equipmentViewController::tabLoaded(int tab, const QList<goodRule> &list)
{
    // An empty result still clears the flag and builds an empty page. The next selection finds the
    // list empty and reads it again.
    m_loading[tab] = false;
    listOf(tab) = list;
    initSubScrollView(list, tab);
    finishLoading();
}

void equipmentViewController::finishLoading()
{
    // The overlay goes at the end of each load; the indicator spins while any tab loads.
    hideProgress();
    for (bool loading : m_loading)
        if (loading)
            return;
    if (indicatorView)
        indicatorView->stopAnimating();
}

void equipmentViewController::initSubScrollView(const QList<goodRule> &list, int index)
{
    if (!theScrollView || index < 0 || index >= kTabCount)
        return;
    // An empty tab is read again at its next selection; its new page replaces the old one.
    if (m_pages[index])
        m_pages[index]->deleteLater();

    // The page is created without a parent and added to the pager at the end.
    auto *page = new ScrollView;
    page->setObjectName(QStringLiteral("page%1").arg(index));
    // Page index i sits at x = 320 × i, as tall as the pager's content.
    page->setGeometry(kPageWidth * index, 0, kPageWidth, theScrollView->contentSize().height());
    m_pages[index] = page;

    QFont headerFont = page->font();
    headerFont.setPixelSize(15);
    headerFont.setBold(true);

    // y is the top of the current row, and p is the tile's position within its category. A new
    // header starts whenever an item's type differs from the previous item's type, so items of one
    // type that are not adjacent get a second header.
    int y = 5;
    int p = 0;
    QString category;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const goodRule &good = list.at(i);
        if (i == 0 || good.type != category) {
            // Before every header except the first, y steps past the previous category's last row
            // of tiles.
            if (i != 0)
                y += kRowHeight;
            category = good.type;
            auto *header = new Button(page);
            header->setObjectName(QStringLiteral("categoryHeader"));
            header->setGeometry(103, y + 5, 114, 20);
            header->setBackgroundImage(QStringLiteral("textbg.png"));
            header->setTitle(good.type);
            header->setTitleColor(Qt::white, Button::Normal);
            header->setFont(headerFont);
            y += 30;
            p = 0;
        } else {
            ++p;
            // Every fourth tile in a category starts a new row, so p = 4 wraps to column 0 one row
            // lower.
            if (p % 4 == 0)
                y += kRowHeight;
        }
        auto *tile = new imageLabelView(page);
        // The four columns sit at x = 15, 90, 165 and 240.
        tile->setGeometry(15 + 75 * (p % 4), y, kTileWidth, kTileHeight);
        tile->theID = good.goodID;
        if (tile->nameLabel())
            tile->nameLabel()->setText(good.name);
        if (tile->imageView())
            tile->imageView()->setImage(BussinessUtil::imageByName(good.icon, kNoPicture));
        // The tag is the item's index in its tab's list, which the tap handler reads back.
        tile->setTag(int(i));
        auto *tap = new TapGestureRecognizer(tile);
        connect(tap, &TapGestureRecognizer::recognized, this,
                [this](TapGestureRecognizer *recognizer) { TapOnGoodImageView(recognizer); });
    }
    // For example, one category of 5 items puts a header at 5, tiles from y = 35, a second row at
    // 115, and gives content height 195.
    page->setContentSize(QSize(kPageWidth, list.isEmpty() ? kEmptyPageHeight : y + kRowHeight));
    theScrollView->addSubview(page);
}

void equipmentViewController::TapOnGoodImageView(TapGestureRecognizer *recognizer)
{
    if (!recognizer || !theScrollView)
        return;
    auto *tile = qobject_cast<imageLabelView *>(recognizer->view());
    if (!tile)
        return;
    // The tile's own page tells its tab; the pager's offset would tell another one while the
    // pager scrolls between tabs.
    int tab = -1;
    // The tab is found by the page that contains the tile.
    for (int t = 0; t < kTabCount && tab < 0; ++t)
        if (m_pages[t] && m_pages[t]->isAncestorOf(tile))
            tab = t;
    if (tab < 0)
        return;
    const QList<goodRule> &list = listOf(tab);
    const int row = tile->tag();
    // The bounds check guards against a list that no longer matches the tile tags.
    if (row < 0 || row >= list.size())
        return;
    auto *detail = new goodDetailViewController;
    detail->setTheGood(list.at(row));
    // The tab's type decides how the detail screen fills its description tokens.
    detail->setType(detailType(tab));
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}
