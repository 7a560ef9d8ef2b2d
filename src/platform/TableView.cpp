/*
 * Lays out a sectioned list of rows inside a scroll view, creating cells only for rows in view.
 * reloadData asks the data source and the delegate for sections, rows, heights and headers.
 * computeGeometry turns those heights into content positions. layoutVisible runs on every offset
 * change and resize: it moves cells that left the view into per-identifier pools and asks the data
 * source for the rows coming in. A left swipe puts a delete button on an editable row, and a strip
 * of index titles jumps to sections. Selection is kept as an index path and copied onto whichever
 * cell shows that row.
 */
#include "TableView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include <utility>

#include "Button.h"
#include "Label.h"
#include "SwipeGestureRecognizer.h"
#include "TableViewCell.h"

// The strip of section index entries along a table's right edge.
class TableSectionIndex : public QWidget
{
public:
    // placeIndex and the delete button's placement both use this width.
    static constexpr int Width = 22;

    explicit TableSectionIndex(TableView *table) : QWidget(table), m_table(table)
    {
        setObjectName(QStringLiteral("sectionIndex"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Over the rows and their headers, in place while they scroll: the scroll view leaves
        // a child with this property out of its content.
        setProperty("scrollViewOverContent", true);
    }

    // The entry at a y position of the strip, or -1.
    int entryAt(int y) const
    {
        // Positions outside the entries are clamped to the nearest entry. With a height of 320 and
        // 10 titles, entries are 16 high and start at 80, so y=100 gives entry 1. y=50 gives
        // (50-80)/16 = -1, which is clamped to 0.
        const int n = int(m_table->sectionIndexTitles().size());
        if (n == 0)
            return -1;
        const int top = entriesTop();
        const int index = (y - top) / entryHeight();
        return qBound(0, index, n - 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor background = m_table->sectionIndexBackgroundColor();
        // A fully transparent colour skips the rounded background.
        if (background.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(background);
            p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 8, 8);
        }
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(70, 96, 138));
        const QStringList titles = m_table->sectionIndexTitles();
        int y = entriesTop();
        for (const QString &title : titles) {
            // A long entry shows its first character; the strip is narrow.
            const QString shown = title.size() > 2 ? title.left(1) : title;
            p.drawText(QRect(0, y, width(), entryHeight()), Qt::AlignCenter, shown);
            y += entryHeight();
        }
    }
    void mousePressEvent(QMouseEvent *event) override { follow(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            follow(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The next touch may lead to the same entry again.
        m_last = -1;
        event->accept();
    }

private:
    // The full entry height, used when every title fits.
    static constexpr int kEntryHeight = 16;

    // Entries closer together when all of them would not fit at the full height.
    int entryHeight() const
    {
        const int n = int(m_table->sectionIndexTitles().size());
        // With 40 titles in 320 points, entries are 8 high. The lower bound of 1 keeps entryAt
        // from dividing by zero when there are more titles than points.
        return n > 0 ? qBound(1, height() / n, kEntryHeight) : kEntryHeight;
    }
    int entriesTop() const
    {
        const int n = int(m_table->sectionIndexTitles().size());
        // Centres the block of entries vertically in the strip.
        return qMax(0, (height() - n * entryHeight()) / 2);
    }
    void follow(QMouseEvent *event)
    {
        event->accept();
        const int entry = entryAt(event->position().toPoint().y());
        // Scrolls only when the finger reaches a different entry, so moving within one entry does
        // not scroll again on each move.
        if (entry >= 0 && entry != m_last)
            m_table->scrollToSectionIndex(entry);
        m_last = event->type() == QEvent::MouseButtonRelease ? -1 : entry;
        if (event->type() == QEvent::MouseButtonPress)
            m_last = entry;
    }

    TableView *m_table;
    int m_last = -1;
};

TableView::TableView(QWidget *parent) : ScrollView(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A table paints its own background (the scroll view underneath has none).
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(true);
    // Every scroll lays the rows out again.
    connect(this, &ScrollView::contentOffsetChanged, this, [this] { layoutVisible(); });
    m_swipe = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Left);
    connect(m_swipe, &SwipeGestureRecognizer::recognized, this, [this](SwipeGestureRecognizer *swipe) {
        // The swipe's start is in global coordinates. It is mapped into content coordinates, where
        // row rectangles live.
        swipeLeftAt(contentView()->mapFromGlobal(swipe->startPoint()));
    });
}

TableView::~TableView() = default;

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    // The delegate is kept for the table calls and also handed to the scroll view.
    ScrollView::setDelegate(delegate);
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    // Changes visible cells now. Cells added later get the style in layoutVisible.
    for (TableViewCell *cell : std::as_const(m_visible))
        cell->setSeparatorVisible(style == SeparatorSingleLine);
}

void TableView::setTableHeaderView(QWidget *view)
{
    // The old header is deleted unless the same view is set again. Its height is read only in
    // computeGeometry, so a later resize of the view needs another layout.
    if (m_tableHeader && m_tableHeader != view)
        m_tableHeader->deleteLater();
    m_tableHeader = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    computeGeometry();
    layoutVisible();
}

void TableView::setTableFooterView(QWidget *view)
{
    if (m_tableFooter && m_tableFooter != view)
        m_tableFooter->deleteLater();
    m_tableFooter = view;
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    computeGeometry();
    layoutVisible();
}

int TableView::numberOfRows(int section) const
{
    // An out-of-range section has 0 rows.
    return (section >= 0 && section < m_sections.size()) ? m_sections.at(section).rowTops.size() : 0;
}

QWidget *TableView::makeHeader(int section)
{
    // A view from the delegate comes first. Otherwise a styled label is made from the data
    // source's title. An empty title means the section has no header view.
    QWidget *view = m_delegate ? m_delegate->viewForHeader(this, section) : nullptr;
    if (!view && m_dataSource) {
        const QString title = m_dataSource->titleForHeader(this, section);
        if (!title.isEmpty()) {
            auto *label = new Label(title);
            label->setContentsMargins(15, 0, 15, 0);
            QFont f = label->font();
            f.setPixelSize(14);
            f.setBold(true);
            label->setFont(f);
            QPalette pal = label->palette();
            pal.setColor(QPalette::Window, QColor(247, 247, 247));
            pal.setColor(QPalette::WindowText, QColor(60, 60, 60));
            label->setPalette(pal);
            label->setAutoFillBackground(true);
            view = label;
        }
    }
    if (view) {
        view->setParent(contentView());
        view->show();
    }
    return view;
}

void TableView::computeGeometry()
{
    // Stacks, in order: table header, then for each section its header and rows, then the footer.
    // For a 40-high table header and a section with a 28-high header and rows of 44 and 44, the
    // section gets top 40, row tops 68 and 112, and bottom 156.
    int y = 0;
    if (m_tableHeader)
        y += m_tableHeader->height();
    m_rowsTop = y;
    for (Section &s : m_sections) {
        s.top = y;
        y += s.headerHeight;
        for (int r = 0; r < s.rowHeights.size(); ++r) {
            s.rowTops[r] = y;
            y += s.rowHeights.at(r);
        }
        s.bottom = y;
    }
    m_rowsBottom = y;
    if (m_tableFooter)
        y += m_tableFooter->height();
    setContentSize(QSize(width(), y));
}

void TableView::reloadData()
{
    // The row under the delete button may no longer exist after a reload.
    hideDeleteButton();
    // Every visible cell goes to a pool so the new rows can reuse it.
    for (TableViewCell *cell : m_visible.values())
        enqueue(cell);
    m_visible.clear();
    // Header views are made fresh on each reload, so the old ones are deleted here.
    for (Section &s : m_sections)
        delete s.header.data();
    m_sections.clear();

    const int sections = m_dataSource ? qMax(0, m_dataSource->numberOfSections(this)) : 0;
    for (int si = 0; si < sections; ++si) {
        Section s;
        s.header = makeHeader(si);
        int hh = m_delegate ? m_delegate->heightForHeader(this, si) : -1;
        // A negative height from the delegate means the default: m_headerHeight when there is a
        // header view, and 0 when there is none.
        if (hh < 0)
            hh = s.header ? m_headerHeight : 0;
        s.headerHeight = hh;
        // m_dataSource is non-null here, because sections is above 0 only when there is a data
        // source.
        const int rows = qMax(0, m_dataSource->numberOfRows(this, si));
        s.rowTops.resize(rows);
        s.rowHeights.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            int h = m_delegate ? m_delegate->heightForRow(this, IndexPath::forRow(r, si)) : -1;
            // A negative row height likewise falls back to m_rowHeight.
            s.rowHeights.append(h < 0 ? m_rowHeight : h);
        }
        m_sections.append(s);
    }
    // A selection whose row is gone is cleared. A vanished section counts 0 rows, so it is cleared
    // too.
    if (m_selected.isValid() && m_selected.row >= numberOfRows(m_selected.section))
        m_selected = IndexPath();
    m_indexTitles = m_dataSource ? m_dataSource->sectionIndexTitles(this) : QStringList();
    // The strip is created the first time titles appear. When titles go away later it is hidden,
    // not deleted.
    if (!m_indexTitles.isEmpty() && !m_index) {
        m_index = new TableSectionIndex(this);
    }
    if (m_index) {
        m_index->setVisible(!m_indexTitles.isEmpty());
        placeIndex();
        m_index->update();
    }
    // Geometry must come before layout, because layoutVisible reads the section and row tops.
    computeGeometry();
    layoutVisible();
}

QWidget *TableView::sectionIndexView() const
{
    return m_index && !m_indexTitles.isEmpty() ? m_index : nullptr;
}

void TableView::setSectionIndexBackgroundColor(const QColor &color)
{
    m_indexBackground = color;
    if (m_index)
        m_index->update();
}

// The strip is pinned to the table's right edge at the table's full height, not the content's.
// raise keeps it above cells and headers.
void TableView::placeIndex()
{
    if (!m_index)
        return;
    m_index->setGeometry(width() - TableSectionIndex::Width, 0, TableSectionIndex::Width, height());
    m_index->raise();
}

void TableView::scrollToSectionIndex(int index)
{
    if (index < 0 || index >= m_indexTitles.size() || !m_dataSource)
        return;
    // The data source maps the tapped title to a section.
    const int section = m_dataSource->sectionForSectionIndexTitle(this, m_indexTitles.at(index), index);
    const QRect header = rectForHeader(section);
    if (!header.isValid() && section >= 0 && section < m_sections.size())
        return;
    if (section < 0 || section >= m_sections.size())
        return;
    // Clamped so that jumping to one of the last sections does not scroll past the end. The jump
    // is never animated.
    const int y = qBound(0, m_sections.at(section).top, maximumContentOffset().y());
    setContentOffset(QPoint(contentOffset().x(), y), false);
    layoutVisible();
}

Button *TableView::deleteButton() const
{
    // The button is reported only while a row is marked for deletion, even if the widget still
    // exists.
    return m_deleteRow.isValid() ? m_deleteButton.data() : nullptr;
}

void TableView::hideDeleteButton()
{
    m_deleteRow = IndexPath();
    if (m_deleteButton)
        m_deleteButton->hide();
}

void TableView::swipeLeftAt(const QPoint &contentPoint)
{
    const IndexPath row = indexPathForRowAt(contentPoint);
    // The release that ends a swipe is no tap on the row.
    m_swallowTap = true;
    QTimer::singleShot(0, this, [this] { m_swallowTap = false; });
    // Any earlier button is hidden even when the new row cannot be edited.
    hideDeleteButton();
    if (!row.isValid() || !m_dataSource || !m_dataSource->canEditRow(this, row))
        return;
    // The button is created once and reused for every swipe.
    if (!m_deleteButton) {
        auto *button = new Button(contentView());
        button->setObjectName(QStringLiteral("deleteButton"));
        button->setTitle(QStringLiteral("删除"));
        button->setTitleColor(Qt::white, Button::Normal);
        button->setStyleSheet(QStringLiteral("background-color: rgb(230, 46, 38); font-size: 15px;"));
        button->setAutoFillBackground(true);
        QPalette pal = button->palette();
        pal.setColor(QPalette::Button, QColor(230, 46, 38));
        pal.setColor(QPalette::Window, QColor(230, 46, 38));
        button->setPalette(pal);
        connect(button, &QAbstractButton::clicked, this, [this] {
            // The row is copied before hideDeleteButton clears m_deleteRow.
            const IndexPath target = m_deleteRow;
            hideDeleteButton();
            if (target.isValid() && m_dataSource)
                m_dataSource->commitDelete(this, target);
        });
        m_deleteButton = button;
    }
    m_deleteRow = row;
    const QRect r = rectForRow(row);
    // The button's right edge stays clear of the index strip when the strip shows.
    const int right = m_index && m_index->isVisible() ? width() - TableSectionIndex::Width : width();
    // The button is 72 wide and inset by 1 at the top and bottom. For a row at 68 with height 44,
    // it sits at 69 with height 42.
    m_deleteButton->setGeometry(right - 72, r.top() + 1, 72, r.height() - 2);
    m_deleteButton->show();
    m_deleteButton->raise();
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    auto it = m_reusable.find(identifier);
    // Returns nullptr when the pool is empty, and the caller then builds a new cell.
    if (it == m_reusable.end() || it->isEmpty())
        return nullptr;
    TableViewCell *cell = it->takeLast();
    cell->prepareForReuse();
    return cell;
}

void TableView::enqueue(TableViewCell *cell)
{
    cell->hide();
    cell->m_indexPath = IndexPath();
    cell->setObjectName(QString()); // a row's name goes with the row
    // A cell without an identifier cannot be matched again, so it is deleted later instead of
    // pooled.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    QList<TableViewCell *> &pool = m_reusable[cell->reuseIdentifier()];
    // A cell is never pooled twice, so it cannot be handed out to two rows.
    if (!pool.contains(cell))
        pool.append(cell);
}

QRect TableView::rectForRow(const IndexPath &p) const
{
    // Out-of-range paths give an invalid rectangle. Callers test isValid on it.
    if (p.section < 0 || p.section >= m_sections.size())
        return {};
    const Section &s = m_sections.at(p.section);
    if (p.row < 0 || p.row >= s.rowTops.size())
        return {};
    return QRect(0, s.rowTops.at(p.row), width(), s.rowHeights.at(p.row));
}

QRect TableView::rectForHeader(int section) const
{
    if (section < 0 || section >= m_sections.size())
        return {};
    const Section &s = m_sections.at(section);
    return QRect(0, s.top, width(), s.headerHeight);
}

IndexPath TableView::indexPathForRowAt(const QPoint &point) const
{
    for (int si = 0; si < m_sections.size(); ++si) {
        const Section &s = m_sections.at(si);
        // Points in a section's header band or outside every section are skipped.
        if (point.y() < s.top + s.headerHeight || point.y() >= s.bottom)
            continue;
        // Rows are in order: find the last one starting at or above the point.
        const auto it = std::upper_bound(s.rowTops.cbegin(), s.rowTops.cend(), point.y());
        // With row tops 68 and 112 and y=100, upper_bound stops at 112, so the row is 0.
        const int row = int(it - s.rowTops.cbegin()) - 1;
        if (row >= 0)
            return IndexPath::forRow(row, si);
    }
    return {};
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const { return m_visible.value(indexPath); }

QString TableView::rowName(const IndexPath &indexPath) const
{
    int place = indexPath.row;
    // place counts rows across all earlier sections.
    for (int si = 0; si < indexPath.section && si < m_sections.size(); ++si)
        place += m_sections.at(si).rowTops.size();
    QString prefix = objectName();
    // "TableView" is 9 characters. A table named "contactsTableView" with 5 rows in section 0
    // names row 2 of section 1 "contactsCell7". An empty prefix or "the" gives "cell7".
    if (prefix.endsWith(QLatin1String("TableView")))
        prefix.chop(9);
    if (prefix.isEmpty() || prefix == QLatin1String("the"))
        return QStringLiteral("cell%1").arg(place);
    return prefix + QStringLiteral("Cell%1").arg(place);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    QList<TableViewCell *> cells;
    for (const IndexPath &p : indexPathsForVisibleRows())
        cells.append(m_visible.value(p));
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<IndexPath> paths = m_visible.keys();
    // Sorted by IndexPath's ordering, so visibleCells follows row order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QWidget *TableView::headerViewForSection(int section) const
{
    return (section >= 0 && section < m_sections.size()) ? m_sections.at(section).header.data() : nullptr;
}

void TableView::layoutVisible()
{
    // A call that comes in while a layout is running returns at once instead of nesting.
    if (m_laying)
        return;
    m_laying = true;
    const int top = contentOffset().y();
    // The visible band is [top, bottom) in content coordinates.
    const int bottom = top + height();

    // Cells that left the view go to the pool first, so the rows coming in can reuse them.
    const QList<IndexPath> shown = m_visible.keys();
    for (const IndexPath &p : shown) {
        const QRect r = rectForRow(p);
        // Rows that no longer exist, which have an invalid rectangle, are pooled as well.
        if (!r.isValid() || r.bottom() < top || r.top() >= bottom)
            enqueue(m_visible.take(p));
    }

    for (int si = 0; si < m_sections.size(); ++si) {
        const Section &s = m_sections.at(si);
        if (s.bottom <= top || s.top >= bottom)
            continue;
        // Starts from the last row beginning at or above top, so a row partly hidden at the top
        // still gets a cell.
        const auto first = std::upper_bound(s.rowTops.cbegin(), s.rowTops.cend(), top);
        for (int r = qMax(0, int(first - s.rowTops.cbegin()) - 1); r < s.rowTops.size(); ++r) {
            if (s.rowTops.at(r) >= bottom)
                break;
            // Rows of zero height get no cell.
            if (s.rowHeights.at(r) <= 0)
                continue;
            const IndexPath p = IndexPath::forRow(r, si);
            TableViewCell *cell = m_visible.value(p);
            if (!cell && m_dataSource) {
                cell = m_dataSource->cellForRow(this, p);
                if (!cell)
                    continue;
                // Makes sure a cell showing a row is not also waiting in a pool.
                for (auto &pool : m_reusable)
                    pool.removeAll(cell);
                cell->m_table = this;
                cell->m_indexPath = p;
                // A cell that already has a name keeps it. enqueue clears names, so a reused cell
                // takes its new row's name.
                if (cell->objectName().isEmpty())
                    cell->setObjectName(rowName(p));
                if (cell->parentWidget() != contentView())
                    cell->setParent(contentView());
                cell->setSeparatorVisible(m_separatorStyle == SeparatorSingleLine);
                cell->setSelected(p == m_selected);
                m_visible.insert(p, cell);
            }
            if (cell) {
                cell->setGeometry(0, s.rowTops.at(r), width(), s.rowHeights.at(r));
                cell->show();
            }
        }
    }

    // Headers: each at its section's top, held at the top of the view while its section
    // is in view, and pushed up by the next one.
    for (const Section &s : std::as_const(m_sections)) {
        if (!s.header)
            continue;
        int y = s.top;
        if (y < top)
            y = qMin(top, s.bottom - s.headerHeight);
        s.header->setGeometry(0, y, width(), s.headerHeight);
        s.header->setVisible(s.headerHeight > 0);
        s.header->raise();
    }
    placeFrame();
    m_laying = false;
}

void TableView::placeFrame()
{
    // The footer sits right after the last section, at m_rowsBottom.
    if (m_tableHeader)
        m_tableHeader->setGeometry(0, 0, width(), m_tableHeader->height());
    if (m_tableFooter)
        m_tableFooter->setGeometry(0, m_rowsBottom, width(), m_tableFooter->height());
}

void TableView::scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    const QRect r = rectForRow(indexPath);
    if (!r.isValid())
        return;
    const int header = m_sections.at(indexPath.section).headerHeight;
    const int top = contentOffset().y();
    int y = top;
    switch (position) {
    case ScrollPositionTop:
        // Leaves room for the section's header, which covers the top of the view.
        y = r.top() - header;
        break;
    case ScrollPositionMiddle:
        y = r.center().y() - height() / 2;
        break;
    case ScrollPositionBottom:
        y = r.bottom() + 1 - height();
        break;
    case ScrollPositionNone:
        // ScrollPositionNone scrolls only as far as needed to show the whole row. A row at 300
        // with height 44 and a 200-high view at offset 0 gives 344 > 200, so y = 144.
        if (r.top() - header < top)
            y = r.top() - header;
        else if (r.bottom() + 1 > top + height())
            y = r.bottom() + 1 - height();
        break;
    }
    // Clamped into the scrollable range.
    y = qBound(0, y, maximumContentOffset().y());
    setContentOffset(QPoint(contentOffset().x(), y), animated);
    layoutVisible();
}

void TableView::selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position)
{
    // The earlier selection is cleared even when the new path turns out to be invalid.
    if (m_selected.isValid() && m_selected != indexPath)
        deselectRow(m_selected, animated);
    if (!rectForRow(indexPath).isValid())
        return;
    m_selected = indexPath;
    // A row off screen gets its selected look when layoutVisible creates its cell.
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPositionNone)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool animated)
{
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
    if (m_selected == indexPath)
        m_selected = IndexPath();
}

void TableView::cellTapped(TableViewCell *cell)
{
    // Reads and clears the flag in one step.
    if (std::exchange(m_swallowTap, false))
        return;
    // A tap while the delete button shows only hides the button.
    if (m_deleteRow.isValid()) {
        hideDeleteButton();
        return;
    }
    // Cells from another table, and pooled cells without an index path, are ignored.
    if (!cell || cell->m_table != this || !cell->indexPath().isValid())
        return;
    const IndexPath p = cell->indexPath();
    selectRow(p, false, ScrollPositionNone);
    if (m_delegate)
        m_delegate->didSelectRow(this, p);
}

void TableView::showEvent(QShowEvent *event)
{
    ScrollView::showEvent(event);
    // Shows coming from the window system are ignored. Each later programmatic show, such as
    // returning to this screen, fades out the selection.
    if (event->spontaneous())
        return;
    if (m_shownBefore && m_selected.isValid())
        deselectRow(m_selected, true);
    m_shownBefore = true;
}

void TableView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    // Rows span the full width and the content width follows the table, so only a width change
    // needs new geometry.
    if (event->size().width() != event->oldSize().width())
        computeGeometry();
    placeIndex();
    layoutVisible();
}
