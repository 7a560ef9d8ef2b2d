/*
 * Draws a translucent speech bubble. setBubbleData strips the markup once, and showAnimated sizes
 * the bubble for that text, places it above bubbleLocation and may run a scale bounce that
 * repaints through m_scale. paintEvent draws two stretchable halves meeting at splitPoint, then
 * the wrapped text. A press and release that both pass takesTouchAt and stay close together send
 * urlStr to the touch delegate. Data and location must be set before showAnimated, because the
 * geometry is computed only there.
 */
#include "signBubble.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "CommonUtil.h"
#include "Environment.h"
#include "ScaleAnimation.h"
#include "StretchableImage.h"
#include "TextMeasure.h"

signBubble::signBubble(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QFont signBubble::textFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(15);
    return font;
}

void signBubble::setBubbleData(const QString &text)
{
    m_bubbleData = text;
    // Cleaned once here: layout, touches and every repaint use the cleaned text.
    m_shownText = CommonUtil::filterHTML(text);
    update();
}

int signBubble::heightForText(const QString &text)
{
    // A text measuring 20 gives 56, raised to 60; one measuring 50 gives 86.
    return qMax(60, TextMeasure::height(text, textFont(), kTextWidth) + 36);
}

int signBubble::splitPoint(int bubbleWidth, int pointX)
{
    // Right side: with width 300 a point at 250 gives min(250, 285) = 250, while one at 295 is
    // held at 285, so the tail stays 15 from the edge.
    if (pointX > 160)
        return qMin(bubbleWidth - (kWidth - pointX), bubbleWidth - 15);
    // Left side: a point at 5 gives 10; one from 151 to 160 gives the middle, 150 for width 300.
    int d = qMax(pointX, 10);
    if (d > 150)
        d = bubbleWidth / 2;
    return d;
}

void signBubble::showAnimated(bool animated)
{
    // Every show sets type to -1 and hides the right button, whatever they were before.
    m_type = -1;
    m_rightBtnHidden = true;
    const int h = heightForText(shownText());
    // The bubble sits just above its point with its top kept at 0 or below; x is always 10.
    const int y = qMax(0, m_bubbleLocation.y() - h);
    setGeometry(10, y, kWidth, h);
    show();
    raise();
    update();
    // A running bounce is ended first, so only one animation ever writes m_scale.
    if (m_bounce)
        m_bounce->finish();
    m_scale = 1;
    if (animated) {
        // The scale grows from almost 0 to 1.1, then goes to 0.9 and settles at 1.0, each step
        // with its own duration.
        m_bounce = ScaleAnimation::run(this, 0.001, {{1.1, 1000 / 6}, {0.9, 125}, {1.0, 125}}, [this](qreal s) {
            m_scale = s;
            update();
        });
    }
}

bool signBubble::takesTouchAt(const QPoint &point) const
{
    // The hit width is the whole cleaned text on one line, so it can run past the bubble's drawn
    // width.
    const int lineWidth = QFontMetrics(textFont()).horizontalAdvance(shownText());
    return point.y() >= 0 && point.y() < 44 && point.x() >= 0 && point.x() < lineWidth;
}

void signBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scale is applied about the centre, so the bounce grows from the middle.
    if (m_scale != 1) {
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    const int d = splitPoint(width(), m_bubbleLocation.x());
    StretchableImage::named(QStringLiteral("icon_paopao_middle_left"), 10, 0).draw(&p, QRectF(0, 0, d, height()));
    StretchableImage::named(QStringLiteral("icon_paopao_middle_right"), 10, 0)
        .draw(&p, QRectF(d, 0, width() - d, height()));
    p.setPen(Qt::black);
    p.setFont(textFont());
    // The text starts at x 55, right of the picture area.
    p.drawText(QRect(55, 5, width() - 58, height() - 10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownText());
}

void signBubble::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (!takesTouchAt(at)) {
        m_pressed = false;
        // Ignored, so the press goes to the view below.
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressAt = at;
    event->accept();
}

void signBubble::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without an accepted press passes through.
    if (!m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    const QPoint at = event->position().toPoint();
    // The slop is 5 on each axis: a press at (10, 10) released at (14, 16) moves 6 in y and is not
    // a tap; with no delegate a tap does nothing.
    if (qAbs(at.x() - m_pressAt.x()) <= 5 && qAbs(at.y() - m_pressAt.y()) <= 5 && m_touchDelegate)
        m_touchDelegate->touchBubble(m_urlStr);
}
