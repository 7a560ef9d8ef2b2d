/*
 * Extends QLineEdit so that focus changes and the return key reach an optional delegate, and maps
 * the first-responder calls onto Qt keyboard focus.
 */
#include "TextField.h"

#include <QKeyEvent>

TextField::TextField(QWidget *parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool TextField::becomeFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool TextField::resignFirstResponder()
{
    clearFocus();
    return true;
}

bool TextField::pressReturn()
{
    return m_delegate ? m_delegate->textFieldShouldReturn(this) : true;
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    // Return and keypad Enter are consumed whatever the delegate answers, so QLineEdit's own
    // handling of them never runs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressReturn();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(this);
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(this);
}
