/*
 * Shows plain text either through the QTextEdit's own document or through lines laid out
 * beforehand by TextMeasure. While m_laidOut is set, paintEvent draws only those lines that meet
 * the exposed rectangle, and the document stays empty. setText drops the laid-out lines before
 * filling the document. Scrolling can be switched off: the bar is then held at 0 and wheel events
 * pass on.
 */
#include "TextView.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

TextView::TextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
}

void TextView::setText(const QString &text)
{
    // Cleared first so that text() and paintEvent go back to the document.
    m_laidOut.reset();
    setPlainText(text);
}

void TextView::setLaidOutText(const TextMeasure::PlainTextPtr &text)
{
    if (text == m_laidOut)
        return;
    // Emptied only when moving from the document to laid-out lines; a later swap of lines finds it
    // empty already.
    if (!m_laidOut && !document()->isEmpty())
        document()->clear();
    m_laidOut = text;
    viewport()->update();
}

void TextView::paintEvent(QPaintEvent *event)
{
    if (!m_laidOut) {
        QTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const qreal margin = document()->documentMargin();
    // The margin offset puts laid-out lines where the document's own first line would sit.
    TextMeasure::draw(&painter, *m_laidOut, QPointF(margin, margin), QRectF(event->rect()));
}

void TextView::setEditable(bool on)
{
    setReadOnly(!on);
    setTextInteractionFlags(on ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
}

void TextView::setScrollEnabled(bool on)
{
    m_scrollEnabled = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!on)
        verticalScrollBar()->setValue(0);
}

void TextView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void TextView::scrollContentsBy(int dx, int dy)
{
    if (!m_scrollEnabled) {
        // Holds the bar at 0 instead of moving the contents.
        if (verticalScrollBar()->value() != 0)
            verticalScrollBar()->setValue(0);
        return;
    }
    QTextEdit::scrollContentsBy(dx, dy);
}
