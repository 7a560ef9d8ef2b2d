#include "TextView.h"

#include <QScrollBar>
#include <QWheelEvent>

TextView::TextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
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
        if (verticalScrollBar()->value() != 0)
            verticalScrollBar()->setValue(0);
        return;
    }
    QTextEdit::scrollContentsBy(dx, dy);
}
