#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "IndexPath.h"
#include "ScrollView.h"

class Button;
class SwipeGestureRecognizer;
class TableView;
class TableSectionIndex;
class TableViewCell;

// Where a table's rows come from.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView *tableView) { return 1; }
    virtual int numberOfRows(TableView *tableView, int section) = 0;
    // The cell for a row: one from dequeueReusableCell() or a new one. The table takes it over.
    virtual TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) = 0;
    // A plain section header with this text (none when empty).
    virtual QString titleForHeader(TableView *tableView, int section) { return {}; }
    // The section index down the right edge (none when empty), and the section an entry
    // leads to.
    virtual QStringList sectionIndexTitles(TableView *tableView) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView *tableView, const QString &title, int index) { return index; }
    // Swipe-to-delete: whether a left swipe on the row offers "删除", and the tap on it.
    virtual bool canEditRow(TableView *tableView, const IndexPath &indexPath) { return false; }
    virtual void commitDelete(TableView *tableView, const IndexPath &indexPath) {}
};

// What a table tells and asks the screen that owns it; the scroll calls come too.
class TableViewDelegate : public ScrollViewDelegate
{
public:
    // Row height; a negative answer means the table's rowHeight().
    virtual int heightForRow(TableView *tableView, const IndexPath &indexPath) { return -1; }
    // Header height; a negative answer means sectionHeaderHeight() when the section has a
    // header view or title, else 0.
    virtual int heightForHeader(TableView *tableView, int section) { return -1; }
    // A header widget for the section (the table takes it over), or nullptr for the title.
    virtual QWidget *viewForHeader(TableView *tableView, int section) { return nullptr; }
    virtual void didSelectRow(TableView *tableView, const IndexPath &indexPath) {}
};

// A scrolling list of rows in sections. Only the rows in view have cells; cells that
// scroll away wait for reuse under their reuse identifier. Section headers stay at the
// top while their section is in view. A header view and a footer view may frame the rows.
class TableView : public ScrollView
{
    Q_OBJECT
public:
    enum ScrollPosition { ScrollPositionNone, ScrollPositionTop, ScrollPositionMiddle, ScrollPositionBottom };
    enum SeparatorStyle { SeparatorNone, SeparatorSingleLine };

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(TableViewDelegate *delegate);
    TableViewDelegate *delegate() const { return m_delegate; }

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height) { m_rowHeight = height; }
    int sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(int height) { m_headerHeight = height; }
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);

    // Widgets above and below all rows (the table takes them over; nullptr removes).
    QWidget *tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(QWidget *view);
    QWidget *tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(QWidget *view);

    // Asks the data source and the delegate again for everything.
    void reloadData();
    TableViewCell *dequeueReusableCell(const QString &identifier);

    int numberOfSections() const { return m_sections.size(); }
    int numberOfRows(int section) const;
    // Content coordinates.
    QRect rectForRow(const IndexPath &indexPath) const;
    QRect rectForHeader(int section) const;
    IndexPath indexPathForRowAt(const QPoint &contentPoint) const;

    // The cell showing a row, or nullptr when the row is not in view.
    TableViewCell *cellForRow(const IndexPath &indexPath) const;
    // The object name a row's cell carries while it is in view, so that scripts can tap it,
    // unless the data source names the cell itself in cellForRow (a cell loses its name when
    // it goes to the reuse pool): the table's object name without a trailing "TableView"
    // (and a bare "the"), then "Cell" and the row's place counted from 0 down the whole
    // table, across its sections. chatTableView's third row is "chatCell2"; theTableView's
    // rows, and an unnamed table's, are "cell0", "cell1", ...
    QString rowName(const IndexPath &indexPath) const;
    QList<TableViewCell *> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    QWidget *headerViewForSection(int section) const;

    void scrollToRow(const IndexPath &indexPath, ScrollPosition position, bool animated);

    IndexPath indexPathForSelectedRow() const { return m_selected; }
    void selectRow(const IndexPath &indexPath, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath &indexPath, bool animated);

    // A tap on a cell, as the user makes it: selects the row and tells the delegate. While a
    // row offers "删除", the tap only takes the offer back.
    void cellTapped(TableViewCell *cell);

    // The section index (the data source's sectionIndexTitles, asked at each reload): a
    // strip along the right edge; a tap or a drag over it scrolls to that entry's section.
    QStringList sectionIndexTitles() const { return m_indexTitles; }
    QWidget *sectionIndexView() const;
    QColor sectionIndexBackgroundColor() const { return m_indexBackground; }
    void setSectionIndexBackgroundColor(const QColor &color);
    // What a tap on entry `index` of the index does.
    void scrollToSectionIndex(int index);

    // Swipe-to-delete: a left swipe over a row that the data source lets be edited shows a
    // "删除" button (object name "deleteButton") at the row's right end; tapping it hands
    // the row to commitDelete. A reload, a tap elsewhere or another swipe takes it back.
    void swipeLeftAt(const QPoint &contentPoint);
    IndexPath rowOfferingDelete() const { return m_deleteRow; }
    Button *deleteButton() const;
    void hideDeleteButton();

protected:
    struct Section
    {
        int top = 0;
        int headerHeight = 0;
        QList<int> rowTops;
        QList<int> rowHeights;
        int bottom = 0;
        QPointer<QWidget> header;
    };

    void resizeEvent(QResizeEvent *event) override;
    // A table shown again (its screen comes back on top) lets go of the row that was
    // tapped to open the screen before it.
    void showEvent(QShowEvent *event) override;
    // Places the cells and headers for the current offset.
    virtual void layoutVisible();
    void computeGeometry();
    void enqueue(TableViewCell *cell);
    QWidget *makeHeader(int section);
    void placeFrame();

    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    int m_rowHeight = 44;
    int m_headerHeight = 22;
    SeparatorStyle m_separatorStyle = SeparatorSingleLine;
    QList<Section> m_sections;
    QHash<IndexPath, TableViewCell *> m_visible;
    QHash<QString, QList<TableViewCell *>> m_reusable;
    QPointer<QWidget> m_tableHeader;
    QPointer<QWidget> m_tableFooter;
    int m_rowsTop = 0;
    int m_rowsBottom = 0;
    IndexPath m_selected;
    bool m_laying = false;
    bool m_shownBefore = false;
    QStringList m_indexTitles;
    TableSectionIndex *m_index = nullptr;
    QColor m_indexBackground = QColor(238, 238, 238, 200);
    SwipeGestureRecognizer *m_swipe = nullptr;
    QPointer<Button> m_deleteButton;
    IndexPath m_deleteRow;
    bool m_swallowTap = false;

private:
    void placeIndex();
};
