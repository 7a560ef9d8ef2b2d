/*
 * Lists the maps of one type, two per table row. viewDidLoad queries the maps, sizes the
 * non-scrolling table to fit every row and sets the enclosing scroll view's content size to match.
 * cellForRow fills a left and a right button whose tag is the map's index in mapArray, and
 * mapDetail uses that tag to push the map's detail. The cells' button connections are made once
 * per new cell, not on reuse.
 */
#include "typeMapListController.h"

#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Image.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "mapCell.h"
#include "mapDetailViewController.h"

namespace {
constexpr int kTallScreen = 568;
}

typeMapListController::typeMapListController(QObject *parent)
    : BaseViewController(QStringLiteral("typeMapListController"), parent)
{
}

void typeMapListController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(type);

    QPalette palette = view()->palette();
    palette.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("welcomBG.png"))));
    view()->setPalette(palette);
    view()->setAutoFillBackground(true);

    theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    mapArray = DBOperator::queryMapByType(type);

    // Rows round up: 5 maps give 3 rows and 0 maps give 0.
    const int rows = int((mapArray.size() + 1) / 2);
    if (theTableView) {
        theTableView->setAutoFillBackground(false);
        theTableView->setSeparatorStyle(TableView::SeparatorNone);
        theTableView->setScrollEnabled(false);
        theTableView->setRowHeight(kRowHeight);
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        const QRect frame = theTableView->geometry();
        // The content size is set from the unextended height, so on a short screen the extra table
        // height below is not part of what the scroll view scrolls.
        theTableView->setGeometry(frame.x(), frame.y(), frame.width(), rows * kRowHeight);
        if (theScrollView)
            theScrollView->setContentSize(QSize(320, frame.y() + rows * kRowHeight));
        if (CommonUtil::screensize() != kTallScreen)
            theTableView->setGeometry(frame.x(), frame.y(), frame.width(), rows * kRowHeight + kShortExtraHeight);
        theTableView->reloadData();
    }
}

int typeMapListController::numberOfRows(TableView *, int)
{
    return int((mapArray.size() + 1) / 2);
}

int typeMapListController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *typeMapListController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<mapCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell) {
        cell = new mapCell(QStringLiteral("Cell"));
        // Connected only when the cell is created, so a reused cell never gets a second
        // connection.
        for (Button *button : {cell->leftBtn.data(), cell->rightBtn.data()}) {
            if (button)
                connect(button, &Button::touchUpInside, this, [this](Button *sender) { mapDetail(sender); });
        }
    }
    // Row r holds maps 2r and 2r+1: row 2 holds maps 4 and 5.
    const int left = 2 * indexPath.row;
    const int right = left + 1;
    // True only for the last row of an odd count: with 5 maps, row 2 has right = 5, past the end.
    const bool lastAlone = right >= mapArray.size();
    auto fill = [](Button *button, ImageView *image, Label *label, int tag, const mapRule &map, bool fallback) {
        if (button) {
            // Named by the map's place, so scripts can tap a map.
            button->setObjectName(QStringLiteral("mapButton%1").arg(tag));
            button->setTag(tag);
            // Shown again because a reused cell may have had its right button hidden.
            button->show();
        }
        if (image) {
            // A fallback picture named "0000.png" is passed to imageByName; otherwise the picture
            // loads from the icon's path, and an empty pixmap is set when there is no path. Only a
            // lone last map takes the second route.
            if (fallback) {
                image->setImage(BussinessUtil::imageByName(map.icon, QStringLiteral("0000.png")));
            } else {
                const QString path = BussinessUtil::imagePathByName(map.icon);
                image->setImage(path.isEmpty() ? QPixmap() : Image::fromFile(path));
            }
        }
        if (label)
            label->setText(map.name);
    };
    if (left < mapArray.size())
        fill(cell->leftBtn, cell->leftImageView, cell->leftLabel, left, mapArray.at(left), !lastAlone);
    if (lastAlone) {
        if (cell->rightBtn)
            cell->rightBtn->hide();
    } else {
        fill(cell->rightBtn, cell->rightImageView, cell->rightLabel, right, mapArray.at(right), true);
    }
    return cell;
}

void typeMapListController::mapDetail(QObject *sender)
{
    const int tag = sender ? Layout::tag(sender) : -1;
    // A tag outside mapArray, or a missing sender, opens nothing.
    if (tag < 0 || tag >= mapArray.size())
        return;
    auto *detail = new mapDetailViewController;
    detail->setTheMap(mapArray.at(tag));
    // Without a navigation stack the detail is deleted, since nothing else holds it.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}
