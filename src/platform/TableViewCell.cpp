/*
 * Draws and lays out one table row: a content view that holds the title and detail labels and the
 * picture, an accessory mark or widget at the right end, a fill for the selected or highlighted
 * state, and a separator line. Each lazy part getter and each accessory setter calls
 * layoutSubviews at once, and resizeEvent does the same, so the parts stay placed whatever order
 * they are made in. A press highlights the cell only while a table owns it, and a release inside a
 * highlighted cell hands the tap to TableView::cellTapped, which does the selecting.
 */
#include "TableViewCell.h"

#include <QMouseEvent>
#include <QPainter>

#include "ImageView.h"
#include "Label.h"
#include "TableView.h"

namespace {
// Left inset of the content, the gap after the picture, the right inset of an accessory, and the
// extra room kept beside an accessory view.
constexpr int Margin = 15;
// Gap above the title and below the subtitle in StyleSubtitle.
constexpr int kSubtitleTop = 2;
}

TableViewCell::TableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), m_style(style), m_reuseIdentifier(reuseIdentifier)
{
    // Starting size until the table gives the cell its row's geometry; 44 matches the table's
    // default row height.
    resize(320, 44);
    // Made at once so contentView() is never null; the labels and the picture live in it, so they
    // end where the accessory's room begins.
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

void TableViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

Label *TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new Label(m_contentView);
        QFont f = m_textLabel->font();
        f.setPixelSize(17);
        m_textLabel->setFont(f);
        m_textLabel->show();
        // Lays out at once so that a label made after the cell's last resize still gets a place.
        layoutSubviews();
    }
    return m_textLabel;
}

Label *TableViewCell::detailTextLabel()
{
    if (!m_detailLabel) {
        m_detailLabel = new Label(m_contentView);
        QFont f = m_detailLabel->font();
        f.setPixelSize(m_style == StyleSubtitle ? 12 : 15);
        m_detailLabel->setFont(f);
        QPalette pal = m_detailLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
        m_detailLabel->setPalette(pal);
        if (m_style == StyleValue1)
            m_detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (m_style == StyleSubtitle) {
            m_detailLabel->setWordWrap(true);
            m_detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        m_detailLabel->show();
        layoutSubviews();
    }
    return m_detailLabel;
}

ImageView *TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new ImageView(m_contentView);
        m_imageView->setContentMode(ImageView::ScaleAspectFit);
        m_imageView->show();
        layoutSubviews();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(Accessory accessory)
{
    m_accessory = accessory;
    layoutSubviews();
    update();
}

void TableViewCell::setAccessoryView(QWidget *view)
{
    // The old widget goes only when a different one replaces it, so setting the same view twice
    // keeps it; nullptr gives the room back to the drawn mark.
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->deleteLater();
    m_accessoryView = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    layoutSubviews();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    update();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    update();
}

// Only selection and highlight are cleared; texts, picture and accessory keep their old values, so
// cellForRow must set them again.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

void TableViewCell::setSeparatorVisible(bool on)
{
    m_separator = on;
    update();
}

int TableViewCell::accessoryWidth() const
{
    // Room taken from the content view's right end: a 30-wide accessory view takes 45, so a
    // 320-wide cell's content view is 275 wide; a drawn mark takes 33.
    if (m_accessoryView)
        return m_accessoryView->width() + Margin;
    return m_accessory == AccessoryNone ? 0 : 33;
}

void TableViewCell::layoutSubviews()
{
    const int w = width() - accessoryWidth();
    m_contentView->setGeometry(0, 0, w, height());
    if (m_accessoryView)
        m_accessoryView->move(width() - Margin - m_accessoryView->width(), (height() - m_accessoryView->height()) / 2);
    int x = Margin;
    // The picture takes room only when it has an image; its side is capped at the row height less
    // 8, so a 44-high row with a 60-wide image gets a 36 by 36 square at y 4, and the text starts
    // at 15 + 36 + 15 = 66.
    if (m_imageView && !m_imageView->image().isNull()) {
        const int side = qMin(height() - 8, m_imageView->sizeHint().width());
        m_imageView->setGeometry(x, (height() - side) / 2, side, side);
        x += side + Margin;
    } else if (m_imageView) {
        m_imageView->setGeometry(0, 0, 0, 0);
    }
    // Clamped so a very narrow cell gives the labels zero width, not a negative one.
    const int textWidth = qMax(0, w - x - Margin);
    if (m_style == StyleSubtitle && m_detailLabel) {
        // One line of title, then the subtitle over as many lines as the row leaves.
        const int titleHeight = m_textLabel ? m_textLabel->fontMetrics().height() + 2 : 0;
        if (m_textLabel)
            m_textLabel->setGeometry(x, kSubtitleTop, textWidth, titleHeight);
        const int top = kSubtitleTop + titleHeight;
        // The subtitle gets what is left: in a 44-high row with a 20-high title font, the title is
        // 22 high, the subtitle starts at 24 and is 44 - 24 - 2 = 18 high.
        m_detailLabel->setGeometry(x, top, textWidth, qMax(0, height() - top - kSubtitleTop));
    } else {
        // Both labels span the whole row; the detail label's alignment, set in detailTextLabel,
        // keeps it apart from the title.
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, textWidth, height());
        if (m_detailLabel)
            m_detailLabel->setGeometry(x, 0, textWidth, height());
    }
}

void TableViewCell::resizeEvent(QResizeEvent *) { layoutSubviews(); }

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A selected or highlighted cell is filled in its selection colour unless its style is
    // SelectionNone.
    const bool marked = (m_selected || m_highlighted) && m_selectionStyle != SelectionNone;
    p.fillRect(rect(), marked ? (m_selectionStyle == SelectionBlue ? QColor(0, 122, 255) : QColor(217, 217, 217))
                              : m_backgroundColor);
    // The mark is drawn only when no accessory view is set; its centre lies 19 points from the
    // right edge, inside the 33 points accessoryWidth keeps.
    if (!m_accessoryView && m_accessory != AccessoryNone) {
        p.setRenderHint(QPainter::Antialiasing);
        const int cx = width() - Margin - 4;
        const int cy = height() / 2;
        if (m_accessory == AccessoryDisclosureIndicator) {
            p.setPen(QPen(QColor(199, 199, 204), 2));
            p.drawPolyline(QPolygon({QPoint(cx - 4, cy - 6), QPoint(cx + 2, cy), QPoint(cx - 4, cy + 6)}));
        } else {
            p.setPen(QPen(QColor(0, 122, 255), 2));
            p.drawPolyline(QPolygon({QPoint(cx - 10, cy), QPoint(cx - 5, cy + 5), QPoint(cx + 3, cy - 6)}));
        }
    }
    if (m_separator) {
        p.setPen(QColor(200, 199, 204));
        // The line starts at the left margin and runs to the right edge on the bottom pixel row.
        p.drawLine(Margin, height() - 1, width(), height() - 1);
    }
}

void TableViewCell::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted even without a table, so it does not pass on to the parent widget.
    if (event->button() == Qt::LeftButton && m_table)
        setHighlighted(true);
    event->accept();
}

void TableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // The highlight is always cleared on release; the tap counts only when this cell's own press
    // highlighted it and the release is still inside the cell.
    const bool wasHighlighted = m_highlighted;
    setHighlighted(false);
    event->accept();
    if (wasHighlighted && rect().contains(event->position().toPoint()) && m_table)
        m_table->cellTapped(this);
}
