/*
 * Searches the game database and shows the hits. viewDidLoad builds the search bar, makes this
 * controller the table's data source and delegate, and runs a search at once if keyString is set.
 * A search runs three synchronous database queries on the calling thread, keeps the hits and their
 * cleaned display names, then reloads the table. The table always has three sections, and a
 * section with no hits shows no rows and a zero-height header. Selecting a hit pushes its hero,
 * item or article screen onto the navigation controller.
 */
#include "ThirdViewController.h"

#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "GameText.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "ProgressOverlay.h"
#include "ViewCorners.h"
#include "generalCell.h"
#include "goodDetailViewController.h"
#include "heroDetailViewController.h"
#include "mapGoodCell.h"
#include "strategyController.h"

namespace {

// The Section values index kHeaders and pick the cell type, so this order must match the order of
// kHeaders.
enum Section { Heroes = 0, Items = 1, Articles = 2, SectionCount = 3 };

const char *const kHeaders[] = {"英雄", "物品", "攻略"};

} // namespace

ThirdViewController::ThirdViewController(QObject *parent) : BaseViewController(QStringLiteral("ThirdViewController"), parent)
{
}

QString ThirdViewController::cleanName(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(QStringLiteral("|r"));
    cleaned = CommonUtil::filterHTML(cleaned);
    return GameText::removeTenCharCodes(cleaned, true);
}

void ThirdViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("搜索"));

    // The bar is built in code rather than taken from the layout, and is set as the navigation
    // bar's title view. thesearchBar only watches it through a QPointer.
    auto *bar = new SearchBar;
    bar->setObjectName(QStringLiteral("thesearchBar"));
    bar->resize(320, SearchBar::Height);
    bar->setBackgroundImage(QStringLiteral("navBar"));
    bar->setPlaceholder(QStringLiteral("搜索英雄、装备、攻略……"));
    bar->setDelegate(this);
    thesearchBar = bar;
    navigationItem()->setTitleView(bar);

    // The table outlet may be missing, so every later use checks it first.
    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    if (theTableView) {
        theTableView->setAutoFillBackground(false);
        theTableView->setSeparatorStyle(TableView::SeparatorNone);
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
    }
    if (auto *background = outlet<Button>(QStringLiteral("backgroundButton")))
        connect(background, &QAbstractButton::clicked, this, &ThirdViewController::touchBG);

    // The lists start empty, so before any search all three sections count zero rows.
    heroArray.clear();
    goodsArray.clear();
    strategyArray.clear();
    // The bar's text is set first because a search reads its text from the bar, not from
    // keyString.
    if (!keyString.isEmpty()) {
        bar->setText(keyString);
        searchBarSearchButtonClicked(bar);
    }
}

void ThirdViewController::searchBarSearchButtonClicked(SearchBar *searchBar)
{
    if (theTableView)
        theTableView->show();
    if (searchBar)
        searchBar->resignFirstResponder();
    // The overlay is shown and hidden within this one call, because the queries below block until
    // they finish.
    HUD = CommonUtil::showHUDProgress(QStringLiteral("稍后"));

    const QString text = searchBar ? searchBar->text() : QString();
    heroArray.clear();
    goodsArray.clear();
    strategyArray.clear();
    // The text goes to all three queries exactly as typed, even when it is empty.
    heroArray = DBOperator::searchHero(text);
    goodsArray = DBOperator::searchGood(text);
    strategyArray = DBOperator::searchStrategy(text);
    // Names are cleaned once per search rather than in cellForRow. goodNames and strategyTitles
    // keep the same order as goodsArray and strategyArray, so a row index works for both.
    goodNames.clear();
    for (const goodRule &good : std::as_const(goodsArray))
        goodNames << cleanName(good.name);
    strategyTitles.clear();
    for (const heroRaiderRule &raider : std::as_const(strategyArray))
        strategyTitles << cleanName(raider.title);
    // The toast appears only when all three queries come back empty. The table still reloads,
    // which clears the previous hits.
    if (heroArray.isEmpty() && goodsArray.isEmpty() && strategyArray.isEmpty())
        CommonUtil::showToast(QStringLiteral("没有找到相关内容"));

    if (theTableView)
        theTableView->reloadData();
    if (HUD)
        HUD->hide();
    HUD = nullptr;
}

void ThirdViewController::searchBarCancelButtonClicked(SearchBar *searchBar)
{
    if (searchBar)
        searchBar->resignFirstResponder();
}

void ThirdViewController::touchBG()
{
    if (thesearchBar)
        thesearchBar->resignFirstResponder();
}

// Any section outside 0–2 counts zero. Row counts and header heights both rely on this.
int ThirdViewController::countOf(int section) const
{
    switch (section) {
    case Heroes:
        return int(heroArray.size());
    case Items:
        return int(goodsArray.size());
    case Articles:
        return int(strategyArray.size());
    default:
        return 0;
    }
}

int ThirdViewController::numberOfSections(TableView *)
{
    return SectionCount;
}

int ThirdViewController::numberOfRows(TableView *, int section)
{
    return countOf(section);
}

int ThirdViewController::heightForRow(TableView *, const IndexPath &indexPath)
{
    return indexPath.section == Articles ? kArticleRowHeight : kItemRowHeight;
}

int ThirdViewController::heightForHeader(TableView *, int section)
{
    // An empty section gets a zero-height header. For example, a search with heroes but no items
    // hides the "物品" header.
    return countOf(section) > 0 ? kHeaderHeight : 0;
}

// A fresh header widget is built on every call. Its label stays blank unless the section has hits,
// and the range check keeps the kHeaders lookup inside the array.
QWidget *ThirdViewController::viewForHeader(TableView *, int section)
{
    auto *header = new QWidget;
    header->resize(320, kHeaderHeight);
    auto *label = new Label(header);
    label->setObjectName(QStringLiteral("headerLabel"));
    label->setGeometry(10, 6, 280, 18);
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    const bool hasHits = countOf(section) > 0 && section >= 0 && section < SectionCount;
    label->setText(hasHits ? QString::fromUtf8(kHeaders[section]) : QString());
    return header;
}

TableViewCell *ThirdViewController::cellForRow(TableView *, const IndexPath &indexPath)
{
    // On OS version 7.0 or later, cells get a transparent background over a white card with corner
    // radius 3. Before that, only the selection style is set.
    const bool modern = CommonUtil::versionOS() >= 7.0f;
    auto styleBackground = [modern](TableViewCell *cell, ImageView *bg) {
        cell->setSelectionStyle(TableViewCell::SelectionNone);
        if (!modern)
            return;
        cell->setBackgroundColor(Qt::transparent);
        if (bg) {
            QPalette pal = bg->palette();
            pal.setColor(QPalette::Window, Qt::white);
            bg->setPalette(pal);
            bg->setAutoFillBackground(true);
            ViewCorners::apply(bg, 3);
        }
    };
    // For example, the third item hit is named "itemHit2" and the first article hit "articleHit0".
    const int row = indexPath.row;
    // Named by section and row, so scripts can tap a hit.
    const QString name = QStringLiteral("%1Hit%2").arg(indexPath.section == Heroes ? QStringLiteral("hero")
                                                       : indexPath.section == Items ? QStringLiteral("item")
                                                                                    : QStringLiteral("article"))
                             .arg(row);
    // Articles use a text-only generalCell, while heroes and items share mapGoodCell.
    if (indexPath.section == Articles) {
        auto *cell = new generalCell(QStringLiteral("Cell"));
        cell->setObjectName(name);
        styleBackground(cell, cell->bgImageView());
        if (row >= 0 && row < strategyTitles.size() && cell->textLabel())
            cell->textLabel()->setText(strategyTitles.at(row));
        return cell;
    }
    auto *cell = new mapGoodCell(QStringLiteral("Cell"));
    cell->setObjectName(name);
    styleBackground(cell, cell->bgImageView);
    if (indexPath.section == Heroes && row >= 0 && row < heroArray.size()) {
        const heroRule &hero = heroArray.at(row);
        if (cell->imageView) {
            // The hero picture is found by herouid. An empty path gives an empty pixmap instead of
            // loading a file.
            const QString path = BussinessUtil::imagePathByName(hero.herouid);
            cell->imageView->setImage(path.isEmpty() ? QPixmap() : Image::fromFile(path));
        }
        if (cell->nameLabel)
            cell->nameLabel->setText(hero.name);
        if (cell->desLabel)
            cell->desLabel->setText(hero.title);
    } else if (indexPath.section == Items && row >= 0 && row < goodsArray.size()) {
        const goodRule &good = goodsArray.at(row);
        // An item without a usable icon shows "0000.png".
        if (cell->imageView)
            cell->imageView->setImage(BussinessUtil::imageByName(good.icon, QStringLiteral("0000.png")));
        if (cell->nameLabel)
            cell->nameLabel->setText(goodNames.value(row));
    }
    return cell;
}

void ThirdViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    // The row is deselected at once so it does not stay highlighted after returning.
    if (tableView)
        tableView->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    const int row = indexPath.row;
    // Each branch builds its screen and pushes it. Without a navigation controller nothing would
    // hold the screen, so it is deleted.
    if (indexPath.section == Heroes && row >= 0 && row < heroArray.size()) {
        auto *detail = new heroDetailViewController;
        detail->setTheHero(heroArray.at(row));
        if (nav)
            nav->pushViewController(detail, true);
        else
            delete detail;
    } else if (indexPath.section == Items && row >= 0 && row < goodsArray.size()) {
        auto *detail = new goodDetailViewController;
        detail->setTheGood(goodsArray.at(row));
        if (nav)
            nav->pushViewController(detail, true);
        else
            delete detail;
    } else if (indexPath.section == Articles && row >= 0 && row < strategyArray.size()) {
        const heroRaiderRule &raider = strategyArray.at(row);
        // An article that strategyController::canOpen refuses shows a toast and opens nothing.
        if (!strategyController::canOpen(raider)) {
            CommonUtil::showToast(QStringLiteral("没有找到相关攻略"));
            return;
        }
        auto *article = new strategyController;
        article->setHeroRaider(raider);
        if (nav)
            nav->pushViewController(article, true);
        else
            delete article;
    }
}
