/*
 * Paints one dot per page, centred in the widget and sized by kDot and kSpacing, with the current
 * page in its own colour. Each setter clamps or stores its value and repaints. A release on the
 * left or right half steps one page and reports the change.
 */
#include "PageControl.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kDot = 7;
constexpr int kSpacing = 9;
} // namespace

PageControl::PageControl(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = qMax(0, pages);
    // The current page is re-clamped, so shrinking from 5 pages to 3 moves page 4 to page 2.
    m_current = qBound(0, m_current, qMax(0, m_pages - 1));
    update();
}

void PageControl::setCurrentPage(int page)
{
    m_current = qBound(0, page, qMax(0, m_pages - 1));
    update();
}

void PageControl::setHidesForSinglePage(bool on)
{
    m_hidesForSinglePage = on;
    update();
}

void PageControl::setPageIndicatorColor(const QColor &c)
{
    m_dotColor = c;
    update();
}

void PageControl::setCurrentPageIndicatorColor(const QColor &c)
{
    m_currentDotColor = c;
    update();
}

QSize PageControl::sizeForNumberOfPages(int pages)
{
    const int n = qMax(0, pages);
    // Example: 3 pages need 3*7 + 2*9 = 39 pixels of width, always 36 high.
    return QSize(n == 0 ? 0 : n * kDot + (n - 1) * kSpacing, 36);
}

void PageControl::paintEvent(QPaintEvent *)
{
    // No pages, or a single page with hiding on, draws nothing.
    if (m_pages == 0 || (m_pages == 1 && m_hidesForSinglePage))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int total = sizeForNumberOfPages(m_pages).width();
    // The dot row is centred; x0 goes negative when the widget is narrower than the row.
    const double x0 = (width() - total) / 2.0;
    const double y = (height() - kDot) / 2.0;
    for (int i = 0; i < m_pages; ++i) {
        p.setBrush(i == m_current ? m_currentDotColor : m_dotColor);
        // Dot i starts kDot + kSpacing = 16 pixels after dot i-1.
        p.drawEllipse(QRectF(x0 + i * (kDot + kSpacing), y, kDot, kDot));
    }
}

void PageControl::mouseReleaseEvent(QMouseEvent *event)
{
    // Only left-button releases inside the widget with at least two pages change the page.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || m_pages < 2) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int before = m_current;
    // Stepping past either end is clamped away, so the signal fires only for a real move.
    setCurrentPage(event->position().x() < width() / 2.0 ? m_current - 1 : m_current + 1);
    if (m_current != before)
        Q_EMIT valueChanged(m_current);
}
