#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "IndexPath.h"

class ImageView;
class Label;
class TableView;

// One row of a table. Its parts are made on first use: the content view (where subclasses
// and layouts put their widgets), the text label, the detail text label and the picture.
// Cells with a reuse identifier are kept by the table when they scroll away and handed
// out again by TableView::dequeueReusableCell(); prepareForReuse() runs before that.
//
// Styles: StyleDefault shows the title alone; StyleValue1 the detail text at the right end;
// StyleSubtitle a one-line title with the detail text below it, wrapped over as many lines
// as the row's height leaves (so a row made as high as its text shows all of it).
class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum Style { StyleDefault, StyleValue1, StyleSubtitle };
    enum Accessory { AccessoryNone, AccessoryDisclosureIndicator, AccessoryCheckmark };
    enum SelectionStyle { SelectionNone, SelectionBlue, SelectionGray };

    explicit TableViewCell(Style style = StyleDefault, const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    Style style() const { return m_style; }

    QWidget *contentView() const { return m_contentView; }
    Label *textLabel();
    Label *detailTextLabel();
    ImageView *imageView();

    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory);
    // A widget in place of the accessory mark (the cell takes it over).
    QWidget *accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget *view);

    // What the row shows behind its content when it is not marked (white by default; a
    // transparent colour lets the table's background through).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Where the table shows the cell now (invalid while it waits for reuse).
    IndexPath indexPath() const { return m_indexPath; }
    TableView *tableView() const { return m_table; }

    virtual void prepareForReuse();

    // Whether a line is drawn along the bottom edge (set by the table).
    void setSeparatorVisible(bool on);

protected:
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    int accessoryWidth() const;

    Style m_style;
    QString m_reuseIdentifier;
    QWidget *m_contentView = nullptr;
    Label *m_textLabel = nullptr;
    Label *m_detailLabel = nullptr;
    ImageView *m_imageView = nullptr;
    Accessory m_accessory = AccessoryNone;
    QPointer<QWidget> m_accessoryView;
    QColor m_backgroundColor = Qt::white;
    SelectionStyle m_selectionStyle = SelectionBlue;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_separator = true;

private:
    friend class TableView;
    IndexPath m_indexPath;
    QPointer<TableView> m_table;
};
