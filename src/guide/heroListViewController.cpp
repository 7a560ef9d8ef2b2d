/*
 * Drives the hero grid. numberOfSections queries heroArray again from the current filter on every
 * reload, numberOfRows splits the result into rows of three, and cellForRow fills a reused cell
 * with the heroes' names and stamps it with a new configuration number. Each configured row starts
 * a background load that reads its portraits off the main thread and hands a QVariantMap back
 * through a QFutureWatcher. setCellImage applies that record only if the visible cell at that
 * index still carries the same number. Slot taps go to heroDetail, which opens the detail screen
 * or, in friend mode, stores the avatar and goes back.
 */
#include "heroListViewController.h"

#include <QFutureWatcher>
#include <QPalette>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "BarButtonItem.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "DBOperator.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ScreenRegistry.h"
#include "SidePanelController.h"
#include "heroListCell.h"
#include "heroRightController.h"

namespace {

// Slot names in slot order; imageKey and nameKey build the record keys from them, so slot 1 gives
// "centerImage" and "centerName".
const char *const kSlotKeys[heroListViewController::kSlots] = {"left", "center", "right"};

QString imageKey(int slot) { return QString::fromLatin1(kSlotKeys[slot]) + QStringLiteral("Image"); }
QString nameKey(int slot) { return QString::fromLatin1(kSlotKeys[slot]) + QStringLiteral("Name"); }

// A hero's portrait, read from its file; the bundle's "0000.png" when the hero has none.
QImage portraitOf(const QString &herouid)
{
    const QString path = BussinessUtil::imagePathByName(herouid);
    QImage picture = path.isEmpty() ? QImage() : QImage(path);
    // An empty path and a file QImage cannot read both leave the picture null, and both fall back
    // to the bundle default.
    if (picture.isNull())
        picture = QImage(Image::pathFor(QStringLiteral("0000.png")));
    return picture;
}

} // namespace

heroListViewController::heroListViewController(QObject *parent)
    : BaseViewController(QStringLiteral("heroListViewController"), parent)
{
}

heroListViewController::~heroListViewController() = default;

ViewController *heroListViewController::heroGuide()
{
    // The new grid becomes the centre and the filter panel the right panel; kRightLedge (220) of
    // the grid stays in view while the panel is open.
    auto *container = new SidePanelController(new heroListViewController, new heroRightController);
    container->setRightLedge(kRightLedge);
    // The panel closes through the menu button or a row only; the heroes in the strip
    // beside it stay tappable.
    container->setClosesOnCenterTap(false);
    return container;
}

SidePanelController *heroListViewController::sidePanelController() const { return SidePanelController::of(this); }

void heroListViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("三国英雄"));

    // comefrom is read only here, at load, so setComefrom("FRIEND") must come before the view
    // loads for the menu button to be left out.
    if (!isFriendMode()) {
        auto *menu = new Button;
        menu->setObjectName(QStringLiteral("menuButton"));
        menu->setGeometry(0, 0, 50, 30);
        menu->setBackgroundImage(QStringLiteral("menuList"));
        connect(menu, &Button::touchUpInside, this, [this] { menuBtnAction(); });
        m_menuButton = menu;
        navigationItem()->setRightBarButtonItem(new BarButtonItem(menu));
    }

    // The welcome picture is set as the window brush, and auto-fill is what makes the widget paint
    // it.
    QPalette palette = view()->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("welcomBG.png"))));
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);

    // Without this outlet the screen keeps its background and title but gets no data source and no
    // rows.
    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    if (!theTableView)
        return;
    theTableView->setAutoFillBackground(false);
    theTableView->setSeparatorStyle(TableView::SeparatorNone);
    // Emptied here only to start from nothing; numberOfSections fills it during the reload just
    // below.
    heroArray.clear();
    theTableView->setDataSource(this);
    theTableView->setDelegate(this);
    theTableView->reloadData();
}

void heroListViewController::menuBtnAction()
{
    SidePanelController *container = sidePanelController();
    if (!container)
        return;
    DBOperator::insertStatisticData(QStringLiteral("S013"));
    container->toggleRightPanel(true);
}

// ---------------------------------------------------------------- table

int heroListViewController::numberOfSections(TableView *)
{
    // The filter "全部英雄" queries with two empty strings. "country|魏" splits into getHero("country",
    // "魏"). A value of any other shape leaves heroArray as it was.
    const QString type = BussinessUtil::getHeroType();
    if (type == QStringLiteral("全部英雄")) {
        heroArray = DBOperator::getHero(QString(), QString());
    } else {
        const QStringList parts = type.split(QLatin1Char('|'));
        if (parts.size() == 2)
            heroArray = DBOperator::getHero(parts.at(0), parts.at(1));
    }
    // The grid always has exactly one section, whatever the query returned.
    return 1;
}

int heroListViewController::numberOfRows(TableView *, int)
{
    // Rounds up: 7 heroes give (7 + 2) / 3 = 3 rows, the last holding one hero; 0 heroes give 0
    // rows.
    return int((heroArray.size() + kSlots - 1) / kSlots);
}

int heroListViewController::heightForRow(TableView *, const IndexPath &) { return kRowHeight; }

TableViewCell *heroListViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // Buttons are connected only when a cell is created; a reused cell keeps its connections, and
    // connecting them again would call heroDetail once more per tap.
    auto *cell = qobject_cast<heroListCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell) {
        cell = new heroListCell(QStringLiteral("Cell"));
        for (int slot = 0; slot < kSlots; ++slot)
            if (Button *button = cell->button(slot))
                connect(button, &Button::touchUpInside, this, [this](Button *sender) { heroDetail(sender); });
    }
    // Each configuration takes a number never handed out before, so a load started for this cell's
    // earlier contents fails the match in setCellImage.
    cell->setConfiguration(++m_configurations);
    // Row 2 covers heroArray indexes 6, 7 and 8; with 7 heroes only slot 0 is filled and the other
    // two buttons are hidden.
    const int first = indexPath.row * kSlots;
    for (int slot = 0; slot < kSlots; ++slot) {
        const int index = first + slot;
        const bool filled = index < heroArray.size();
        if (Button *button = cell->button(slot)) {
            // The tag is the absolute index into heroArray, which heroDetail reads back.
            button->setTag(index);
            button->setVisible(filled);
        }
        // Until its portrait arrives, a slot shows its hero's name and no one's picture.
        if (ImageView *image = cell->image(slot))
            image->setImage(QPixmap());
        if (Label *label = cell->label(slot))
            label->setText(filled ? heroArray.at(index).name : QString());
    }
    // Called after setConfiguration, so the load's record carries this configuration's number.
    updateTableViewCell(indexPath, cell);
    return cell;
}

// ---------------------------------------------------------------- portraits

QVariantMap heroListViewController::loadRowPortraits(const IndexPath &indexPath, quint64 configuration,
                                                     const QList<heroRule> &heroes)
{
    QVariantMap record;
    record.insert(QStringLiteral("indexPath"), QVariant::fromValue(indexPath));
    record.insert(QStringLiteral("configuration"), QVariant::fromValue(configuration));
    // Only filled slots get keys: a row with one hero yields "leftImage" and "leftName" alone, and
    // setCellImage then hides the centre and right buttons.
    for (int slot = 0; slot < kSlots && slot < heroes.size(); ++slot) {
        record.insert(imageKey(slot), portraitOf(heroes.at(slot).herouid));
        record.insert(nameKey(slot), heroes.at(slot).name);
    }
    return record;
}

void heroListViewController::updateTableViewCell(const IndexPath &indexPath, heroListCell *cell)
{
    // The loader gets the row's heroes as they are now and never reads heroArray itself.
    const QList<heroRule> heroes = heroArray.mid(indexPath.row * kSlots, kSlots);
    const quint64 configuration = cell->configuration();
    // Raised before the load starts and lowered in the finished handler, so portraitLoadsRunning
    // counts loads whose records have not yet been handed over.
    ++m_loadsRunning;
    auto *watcher = new QFutureWatcher<QVariantMap>(this);
    // The handler runs in the controller's thread because of the context object. The watcher is
    // read first and only then scheduled for deletion.
    connect(watcher, &QFutureWatcher<QVariantMap>::finished, this, [this, watcher] {
        const QVariantMap record = watcher->result();
        watcher->deleteLater();
        --m_loadsRunning;
        setCellImage(record);
    });
    // setFuture comes after the connect, so a load that finishes at once still delivers its
    // finished signal.
    watcher->setFuture(QtConcurrent::run(
        [indexPath, configuration, heroes] { return loadRowPortraits(indexPath, configuration, heroes); }));
}

void heroListViewController::setCellImage(const QVariantMap &record)
{
    // Once the table is gone, a late record is dropped.
    if (!theTableView)
        return;
    const IndexPath indexPath = record.value(QStringLiteral("indexPath")).value<IndexPath>();
    // The table returns a cell only for a row it is showing now; otherwise this is null.
    auto *cell = qobject_cast<heroListCell *>(theTableView->cellForRow(indexPath));
    // Off screen, or showing other heroes since the load began: the record is of no use.
    if (!cell || cell->configuration() != record.value(QStringLiteral("configuration")).toULongLong())
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Presence of the image key decides the slot's visibility, matching the filled test in
        // cellForRow.
        const bool present = record.contains(imageKey(slot));
        if (present) {
            if (ImageView *image = cell->image(slot))
                image->setImage(QPixmap::fromImage(record.value(imageKey(slot)).value<QImage>()));
            if (Label *label = cell->label(slot))
                label->setText(record.value(nameKey(slot)).toString());
        }
        if (Button *button = cell->button(slot))
            button->setVisible(present);
    }
}

// ---------------------------------------------------------------- taps

void heroListViewController::heroDetail(QObject *sender)
{
    // Only a Button sender carries a tag to read.
    auto *button = qobject_cast<Button *>(sender);
    if (!button)
        return;
    const int index = button->tag();
    // The tag is checked against the current heroArray, which a reload under a new filter may have
    // shortened.
    if (index < 0 || index >= heroArray.size())
        return;
    const heroRule hero = heroArray.at(index);
    NavigationController *nav = navigationController();

    // In friend mode the tap saves the hero's picture name and goes back, whether or not a
    // navigation controller is present to pop.
    if (isFriendMode()) {
        BussinessUtil::setImageName(hero.herouid);
        if (nav)
            nav->popViewControllerAnimated(true);
        return;
    }

    if (!nav)
        return;
    ViewController *detail = ScreenRegistry::create(QStringLiteral("heroDetailViewController"));
    if (!detail)
        return;
    // The hero is handed over by method name; a screen without an invokable setTheHero is deleted
    // rather than pushed without its hero.
    if (!QMetaObject::invokeMethod(detail, "setTheHero", Q_ARG(heroRule, hero))) {
        delete detail;
        return;
    }
    nav->pushViewController(detail, true);
}
