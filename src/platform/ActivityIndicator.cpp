/*
 * Draws twelve spokes around the widget's centre, each fainter than the one before. An 80 ms timer
 * moves which spoke is brightest, so the wheel seems to turn. The widget starts hidden and lets
 * mouse events pass through.
 */
#include "ActivityIndicator.h"

#include <QPainter>

#include "Environment.h"

ActivityIndicator::ActivityIndicator(Style style, QWidget *parent) : QWidget(parent), m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    hide();
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    // With animations off the wheel is still shown, but stays still.
    if (Environment::instance().animationsEnabled())
        m_timer.start();
    show();
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    m_timer.stop();
    if (m_hidesWhenStopped)
        hide();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = m_style == WhiteLarge ? 18 : 10;
    const QColor base = m_style == Gray ? QColor(100, 100, 100) : QColor(255, 255, 255);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor c = base;
        // Alpha runs from 0.25 to 1.0 around the wheel: at step 0, spoke 0 gets 0.25 and spoke 11
        // gets 1.0.
        c.setAlphaF(0.25 + 0.75 * ((i - m_step + 12) % 12) / 11.0);
        p.setPen(QPen(c, radius / 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius));
        p.rotate(30);
    }
}
