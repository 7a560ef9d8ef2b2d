/*
 * Static tables describe each filter row: its shown text, the filter string written to heroType,
 * and its statistics click id. kSectionTable groups those rows under header titles with row
 * counts. filterAt maps an IndexPath onto these tables and returns null outside them. The
 * data-source methods read these tables, and cellForRow highlights the row that matches the
 * current heroType. didSelectRow stores the filter, logs the click, reloads to move the highlight,
 * then closes the panel and reloads the grid once the close completes.
 */
#include "heroRightController.h"

#include <QFont>
#include <QVBoxLayout>

#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "ImageView.h"
#include "Label.h"
#include "SidePanelController.h"
#include "heroListRightCell.h"
#include "heroListViewController.h"

namespace {

// text is what the row shows; filter is written to heroType on a tap; click is the statistics id
// logged with it.
struct Filter
{
    const char *text;
    const char *filter;
    const char *click;
};

const char *const kAllHeroes = "全部英雄";

// The "all heroes" row has an empty click id, so selecting it logs no statistic.
const Filter kSection0[] = {{kAllHeroes, kAllHeroes, ""}};
const Filter kSection1[] = {
    {"魏国", "country|魏", "S014"},
    {"蜀国", "country|蜀", "S015"},
    {"吴国", "country|吴", "S016"},
    {"中立", "country|中立", "S017"},
};
const Filter kSection2[] = {
    {"新手", "difficult|新手", "S018"},
    {"正常", "difficult|正常", "S019"},
    {"高手", "difficult|高手", "S020"},
};
const Filter kSection3[] = {
    {"敏捷", "spec|敏捷", "S021"},
    {"智力", "spec|智力", "S022"},
    {"力量", "spec|力量", "S023"},
};

struct Section
{
    const char *header;
    const Filter *rows;
    int count;
};

// Each count must equal the length of its rows array, because filterAt trusts it as the bound.
const Section kSectionTable[heroRightController::kSections] = {
    {"", kSection0, 1},
    {"按国籍", kSection1, 4},
    {"按难易", kSection2, 3},
    {"按属性", kSection3, 3},
};

// Returns null for any negative or out-of-range section or row; the public lookups turn that into
// an empty string.
const Filter *filterAt(const IndexPath &p)
{
    if (p.section < 0 || p.section >= heroRightController::kSections)
        return nullptr;
    const Section &s = kSectionTable[p.section];
    return p.row >= 0 && p.row < s.count ? &s.rows[p.row] : nullptr;
}

constexpr int kTopRowHeight = 50;
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 30;
// Headers sit in the 100-wide strip starting at x 220 of the 320-wide panel.
constexpr int kStripX = 220;
constexpr int kStripWidth = 100;

} // namespace

heroRightController::heroRightController(QObject *parent) : ViewController(parent) {}

QString heroRightController::rowText(const IndexPath &indexPath)
{
    const Filter *f = filterAt(indexPath);
    return f ? QString::fromUtf8(f->text) : QString();
}

QString heroRightController::filterFor(const IndexPath &indexPath)
{
    const Filter *f = filterAt(indexPath);
    return f ? QString::fromUtf8(f->filter) : QString();
}

QString heroRightController::clickIdFor(const IndexPath &indexPath)
{
    const Filter *f = filterAt(indexPath);
    return f ? QString::fromLatin1(f->click) : QString();
}

bool heroRightController::isCurrent(const IndexPath &indexPath, const QString &heroType)
{
    // "全部英雄", and also an empty heroType, splits into one part, which matches only row (0, 0).
    // "country|魏" splits into two parts and matches any row whose text contains "魏", here "魏国".
    // Three or more parts match nothing.
    const QStringList parts = heroType.split(QLatin1Char('|'));
    if (parts.size() == 1)
        return indexPath.section == 0 && indexPath.row == 0;
    if (parts.size() == 2)
        return rowText(indexPath).contains(parts.at(1));
    return false;
}

void heroRightController::loadView()
{
    auto *root = new QWidget;
    // The root is 320 wide and as tall as CommonUtil::screensize(), with the background image
    // covering all of it.
    root->resize(320, CommonUtil::screensize());
    m_background = new ImageView(root);
    m_background->setObjectName(QStringLiteral("heroRightBG"));
    m_background->setImageName(QStringLiteral("heroRightBG"));
    m_background->setGeometry(0, 0, 320, CommonUtil::screensize());

    m_tableView = new TableView;
    m_tableView->setObjectName(QStringLiteral("theTableView"));
    m_tableView->setAutoFillBackground(false);
    m_tableView->setSeparatorStyle(TableView::SeparatorNone);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    auto *box = new QVBoxLayout(root);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_tableView);
    setView(root);
    // Loaded only after setView, with the table already in its layout.
    m_tableView->reloadData();
}

int heroRightController::numberOfRows(TableView *, int section)
{
    // Sections outside the table have no rows.
    return section >= 0 && section < kSections ? kSectionTable[section].count : 0;
}

int heroRightController::heightForRow(TableView *, const IndexPath &indexPath)
{
    return indexPath.section == 0 ? kTopRowHeight : kRowHeight;
}

// The top section has no header; sections 1 to 3 get kHeaderHeight.
int heroRightController::heightForHeader(TableView *, int section) { return section == 0 ? 0 : kHeaderHeight; }

QWidget *heroRightController::viewForHeader(TableView *, int section)
{
    // Returns no header for section 0 or out-of-range sections, matching heightForHeader.
    if (section <= 0 || section >= kSections)
        return nullptr;
    auto *header = new QWidget;
    header->resize(320, kHeaderHeight);
    auto *title = new Button(header);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setGeometry(kStripX, 0, kStripWidth, kHeaderHeight);
    title->setBackgroundImage(QStringLiteral("titlebg"));
    title->setTitle(QString::fromUtf8(kSectionTable[section].header));
    title->setTitleColor(Qt::white, Button::Normal);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    return header;
}

TableViewCell *heroRightController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<heroListRightCell *>(tableView->dequeueReusableCell(QStringLiteral("Cell")));
    if (!cell)
        cell = new heroListRightCell(QStringLiteral("Cell"));
    // Starts from the layout's frames every time, so a reused cell last shown in section 0 goes
    // back to them in the other sections.
    QRect background = cell->layoutBackgroundFrame;
    QRect title = cell->layoutTitleFrame;
    if (indexPath.section == 0) {
        // The taller first row: its picture sits 5 points down, 30 high, and the text on it.
        background = QRect(background.x(), 5, background.width(), 30);
        title = QRect(title.x(), 5, title.width(), 30);
    }
    if (cell->bgImageView) {
        cell->bgImageView->setGeometry(background);
        // The highlight is recomputed from the stored heroType on each configuration, which is why
        // didSelectRow reloads after writing it.
        cell->bgImageView->setImageName(isCurrent(indexPath, BussinessUtil::getHeroType())
                                            ? QStringLiteral("titlebgSelect")
                                            : QStringLiteral("titlebg"));
    }
    if (cell->titleLabel) {
        cell->titleLabel->setGeometry(title);
        cell->titleLabel->setText(rowText(indexPath));
    }
    return cell;
}

void heroRightController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    const QString filter = filterFor(indexPath);
    // An empty filter means the index was outside the tables, so nothing is written, logged or
    // closed.
    if (filter.isEmpty())
        return;
    BussinessUtil::setHeroType(filter);
    const QString click = clickIdFor(indexPath);
    if (!click.isEmpty())
        DBOperator::insertStatisticData(click);
    if (tableView)
        tableView->reloadData();

    SidePanelController *container = SidePanelController::of(this);
    if (!container)
        return;
    // The container may be destroyed before the close animation ends; the QPointer goes null then
    // and the completion does nothing.
    QPointer<SidePanelController> guard(container);
    container->showCenterPanel(true, true, [guard] {
        if (!guard)
            return;
        // The grid reloads only after the panel has closed, and its numberOfSections reads the
        // heroType just written.
        if (auto *grid = qobject_cast<heroListViewController *>(guard->centerPanel()))
            if (grid->theTableView)
                grid->theTableView->reloadData();
    });
}
