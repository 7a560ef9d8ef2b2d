/*
 * Reads one map's drops for three difficulties from the database, merges each harder list with the
 * one before it, and shows the chosen tab's list in a table. viewDidLoad must fetch the outlets
 * and lists before wiring the table, because every data-source call reads the list that `type`
 * selects through currentList. typeBtnACtion switches `type`, moves the highlight and reloads.
 * Selecting a row fills the detail pop-up and raises it; hiddenView hides it again.
 */
#include "mapLeftGoodsController.h"

#include <QSet>

#include "BussinessUtil.h"
#include "Button.h"
#include "DBOperator.h"
#include "ImageView.h"
#include "Label.h"
#include "TextView.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "mapGoodCell.h"

namespace {

// own drops, then those of easier, each drop once, at its first place.
QList<mapDropRule> joined(const QList<mapDropRule> &own, const QList<mapDropRule> &easier)
{
    // Duplicates are found by `did`, within `own` as well as across both lists. Example: own [A,
    // B, A] and easier [B, C] give [A, B, C], and B keeps the entry from `own`.
    QList<mapDropRule> list;
    QSet<QString> seen;
    for (const QList<mapDropRule> *part : {&own, &easier}) {
        for (const mapDropRule &drop : *part) {
            if (seen.contains(drop.did))
                continue;
            seen.insert(drop.did);
            list << drop;
        }
    }
    return list;
}

} // namespace

mapLeftGoodsController::mapLeftGoodsController(QObject *parent)
    : BaseViewController(QStringLiteral("mapLeftGoodsController"), parent)
{
}

mapLeftGoodsController::Tabs mapLeftGoodsController::readTabs(const QString &mapId)
{
    Tabs tabs;
    // The normal tab merges with nothing, which only drops repeated ids from its own rows.
    tabs.normal = joined(DBOperator::mapGoods(mapId, QStringLiteral("普通")), {});
    // Each harder tab merges with the finished tab before it, so legendary gets its own drops,
    // then hard-only ones, then normal ones. Example: normal [N], hard [H, N], legendary [L] gives
    // the legendary tab [L, H, N].
    tabs.hard = joined(DBOperator::mapGoods(mapId, QStringLiteral("困难")), tabs.normal);
    tabs.legendary = joined(DBOperator::mapGoods(mapId, QStringLiteral("传奇")), tabs.hard);
    return tabs;
}

void mapLeftGoodsController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("掉落宝物"));

    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    normalBtn = outlet<Button>(QStringLiteral("normalBtn"));
    difBtn = outlet<Button>(QStringLiteral("difBtn"));
    advBtn = outlet<Button>(QStringLiteral("advBtn"));
    // When there is no layout the pop-up stays null, and didSelectRow then opens nothing.
    detailView = layout() ? layout()->outlet<QWidget>(QStringLiteral("detailView")) : nullptr;
    imageView = outlet<ImageView>(QStringLiteral("imageView"));
    namelLabel = outlet<Label>(QStringLiteral("namelLabel"));
    desLabel = outlet<Label>(QStringLiteral("desLabel"));
    instrTextVIew = outlet<TextView>(QStringLiteral("instrTextVIew"));
    if (auto *close = outlet<Button>(QStringLiteral("closeButton")))
        connect(close, &QAbstractButton::clicked, this, &mapLeftGoodsController::hiddenView);
    // Tabs whose outlet is missing are skipped.
    for (Button *tab : {normalBtn.data(), difBtn.data(), advBtn.data()}) {
        if (tab)
            connect(tab, &Button::touchUpInside, this, [this](Button *sender) { typeBtnACtion(sender); });
    }

    // Rounded corners of radius 10 on the pop-up.
    ViewCorners::apply(detailView, 10);
    // Half a point: one pixel at the phone's scale.
    ViewBorder::apply(imageView, 1, Qt::black);

    // The lists are read once per load, so setMapID must come before viewDidLoad to take effect.
    const Tabs tabs = readTabs(mapID);
    normalArray = tabs.normal;
    difArray = tabs.hard;
    advArray = tabs.legendary;
    // Loading always starts on the normal tab.
    type = 0;

    if (theTableView) {
        theTableView->setRowHeight(kRowHeight);
        theTableView->setSeparatorStyle(TableView::SeparatorNone);
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->reloadData();
    }
}

const QList<mapDropRule> &mapLeftGoodsController::currentList() const
{
    // Any value other than 0 or 1, negatives included, selects the legendary list. The reference
    // stays valid for as long as the controller lives.
    switch (type) {
    case 0:
        return normalArray;
    case 1:
        return difArray;
    default:
        return advArray;
    }
}

void mapLeftGoodsController::typeBtnACtion(QObject *sender)
{
    if (!sender)
        return;
    for (Button *tab : {normalBtn.data(), difBtn.data(), advBtn.data()}) {
        if (tab)
            tab->setBackgroundImage(QStringLiteral("heroItemBtn"));
    }
    // The sender's tag becomes the tab index. Example: tag 7 selects the legendary list and
    // highlights advBtn, matching currentList's default case.
    type = Layout::tag(sender);
    Button *chosen = type == 1 ? difBtn.data() : type == 0 ? normalBtn.data() : advBtn.data();
    if (chosen)
        chosen->setBackgroundImage(QStringLiteral("heroItemBtnC"));
    if (theTableView)
        theTableView->reloadData();
}

void mapLeftGoodsController::hiddenView()
{
    if (detailView)
        detailView->hide();
}

int mapLeftGoodsController::numberOfRows(TableView *, int)
{
    return int(currentList().size());
}

int mapLeftGoodsController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *mapLeftGoodsController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // A new cell is made only when none can be dequeued, so the separator is shown and the border
    // applied once per cell.
    auto *cell = qobject_cast<mapGoodCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell) {
        cell = new mapGoodCell(QStringLiteral("Cell"));
        if (cell->seporateImage)
            cell->seporateImage->show();
        ViewBorder::apply(cell->imageView, 2, Qt::darkGray);
    }
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    cell->setBackgroundColor(Qt::transparent);
    const QList<mapDropRule> &list = currentList();
    // A row outside the list is drawn from a default-constructed drop instead of being read out of
    // range.
    const mapDropRule drop = indexPath.row >= 0 && indexPath.row < list.size() ? list.at(indexPath.row) : mapDropRule();
    if (cell->imageView)
        cell->imageView->setImage(BussinessUtil::imageByName(drop.icon, QStringLiteral("0000.png")));
    if (cell->nameLabel)
        cell->nameLabel->setText(drop.itemDes);
    if (cell->desLabel)
        cell->desLabel->setText(drop.des);
    return cell;
}

void mapLeftGoodsController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    if (tableView)
        tableView->deselectRow(indexPath, false);
    const QList<mapDropRule> &list = currentList();
    // Nothing opens for a row outside the list or when there is no pop-up; the row is still
    // deselected.
    if (indexPath.row < 0 || indexPath.row >= list.size() || !detailView)
        return;
    const mapDropRule &drop = list.at(indexPath.row);
    if (imageView)
        imageView->setImage(BussinessUtil::imageByName(drop.icon, QStringLiteral("0000.png")));
    if (namelLabel)
        namelLabel->setText(drop.itemDes);
    if (desLabel)
        desLabel->setText(drop.des);
    if (instrTextVIew)
        instrTextVIew->setText(QString(drop.itemInstr).replace(QStringLiteral("|n"), QStringLiteral("\n")));
    // Raised so the pop-up sits above the table.
    detailView->raise();
    detailView->show();
}
