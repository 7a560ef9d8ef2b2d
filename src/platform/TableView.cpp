#include "TableView.h"

#include <QResizeEvent>
#include <QShowEvent>

#include "Label.h"
#include "TableViewCell.h"

TableView::TableView(QWidget *parent) : ScrollView(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A table paints its own background (the scroll view underneath has none).
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAutoFillBackground(true);
    connect(this, &ScrollView::contentOffsetChanged, this, [this] { layoutVisible(); });
}

TableView::~TableView() = default;

void TableView::setDelegate(TableViewDelegate *delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    for (TableViewCell *cell : std::as_const(m_visible))
        cell->setSeparatorVisible(style == SeparatorSingleLine);
}

void TableView::setTableHeaderView(QWidget *view)
{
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
    return (section >= 0 && section < m_sections.size()) ? m_sections.at(section).rowTops.size() : 0;
}

QWidget *TableView::makeHeader(int section)
{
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
    for (TableViewCell *cell : m_visible.values())
        enqueue(cell);
    m_visible.clear();
    for (Section &s : m_sections)
        delete s.header.data();
    m_sections.clear();

    const int sections = m_dataSource ? qMax(0, m_dataSource->numberOfSections(this)) : 0;
    for (int si = 0; si < sections; ++si) {
        Section s;
        s.header = makeHeader(si);
        int hh = m_delegate ? m_delegate->heightForHeader(this, si) : -1;
        if (hh < 0)
            hh = s.header ? m_headerHeight : 0;
        s.headerHeight = hh;
        const int rows = qMax(0, m_dataSource->numberOfRows(this, si));
        s.rowTops.resize(rows);
        s.rowHeights.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            int h = m_delegate ? m_delegate->heightForRow(this, IndexPath::forRow(r, si)) : -1;
            s.rowHeights.append(h < 0 ? m_rowHeight : h);
        }
        m_sections.append(s);
    }
    if (m_selected.isValid() && m_selected.row >= numberOfRows(m_selected.section))
        m_selected = IndexPath();
    computeGeometry();
    layoutVisible();
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    auto it = m_reusable.find(identifier);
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
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    QList<TableViewCell *> &pool = m_reusable[cell->reuseIdentifier()];
    if (!pool.contains(cell))
        pool.append(cell);
}

QRect TableView::rectForRow(const IndexPath &p) const
{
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
        if (point.y() < s.top + s.headerHeight || point.y() >= s.bottom)
            continue;
        // Rows are in order: find the last one starting at or above the point.
        const auto it = std::upper_bound(s.rowTops.cbegin(), s.rowTops.cend(), point.y());
        const int row = int(it - s.rowTops.cbegin()) - 1;
        if (row >= 0)
            return IndexPath::forRow(row, si);
    }
    return {};
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const { return m_visible.value(indexPath); }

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
    std::sort(paths.begin(), paths.end());
    return paths;
}

QWidget *TableView::headerViewForSection(int section) const
{
    return (section >= 0 && section < m_sections.size()) ? m_sections.at(section).header.data() : nullptr;
}

void TableView::layoutVisible()
{
    if (m_laying)
        return;
    m_laying = true;
    const int top = contentOffset().y();
    const int bottom = top + height();

    // Cells that left the view go to the pool first, so the rows coming in can reuse them.
    const QList<IndexPath> shown = m_visible.keys();
    for (const IndexPath &p : shown) {
        const QRect r = rectForRow(p);
        if (!r.isValid() || r.bottom() < top || r.top() >= bottom)
            enqueue(m_visible.take(p));
    }

    for (int si = 0; si < m_sections.size(); ++si) {
        const Section &s = m_sections.at(si);
        if (s.bottom <= top || s.top >= bottom)
            continue;
        const auto first = std::upper_bound(s.rowTops.cbegin(), s.rowTops.cend(), top);
        for (int r = qMax(0, int(first - s.rowTops.cbegin()) - 1); r < s.rowTops.size(); ++r) {
            if (s.rowTops.at(r) >= bottom)
                break;
            if (s.rowHeights.at(r) <= 0)
                continue;
            const IndexPath p = IndexPath::forRow(r, si);
            TableViewCell *cell = m_visible.value(p);
            if (!cell && m_dataSource) {
                cell = m_dataSource->cellForRow(this, p);
                if (!cell)
                    continue;
                for (auto &pool : m_reusable)
                    pool.removeAll(cell);
                cell->m_table = this;
                cell->m_indexPath = p;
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
        y = r.top() - header;
        break;
    case ScrollPositionMiddle:
        y = r.center().y() - height() / 2;
        break;
    case ScrollPositionBottom:
        y = r.bottom() + 1 - height();
        break;
    case ScrollPositionNone:
        if (r.top() - header < top)
            y = r.top() - header;
        else if (r.bottom() + 1 > top + height())
            y = r.bottom() + 1 - height();
        break;
    }
    y = qBound(0, y, maximumContentOffset().y());
    setContentOffset(QPoint(contentOffset().x(), y), animated);
    layoutVisible();
}

void TableView::selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position)
{
    if (m_selected.isValid() && m_selected != indexPath)
        deselectRow(m_selected, animated);
    if (!rectForRow(indexPath).isValid())
        return;
    m_selected = indexPath;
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
    if (event->spontaneous())
        return;
    if (m_shownBefore && m_selected.isValid())
        deselectRow(m_selected, true);
    m_shownBefore = true;
}

void TableView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        computeGeometry();
    layoutVisible();
}
