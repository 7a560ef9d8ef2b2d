#include "Label.h"

#include <QPainter>
#include <QStyle>

Label::Label(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

Label::Label(const QString &text, QWidget *parent) : Label(parent)
{
    setText(text);
}

bool Label::needsEliding() const
{
    if (wordWrap() || text().isEmpty() || textFormat() != Qt::PlainText || text().contains(QLatin1Char('\n')))
        return false;
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().horizontalAdvance(text()) > area.width();
}

QString Label::displayedText() const
{
    if (!needsEliding())
        return text();
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
}

void Label::paintEvent(QPaintEvent *event)
{
    if (!needsEliding()) {
        QLabel::paintEvent(event);
        return;
    }
    // Drawn as QLabel would, with the elided text in place of the whole one.
    QPainter p(this);
    drawFrame(&p);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&p, area, int(align), palette(), isEnabled(), displayedText(), foregroundRole());
}
