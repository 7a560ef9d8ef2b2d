/*
 * Shows a modal-looking overlay with a dimmed background, a rounded box, a twelve-spoke spinner
 * and an optional label. Each overlay starts an 80 ms timer that advances the spinner step and
 * repaints. Every live overlay is kept in a static list in creation order, so visibleOverlay()
 * returns the most recent one. hide() stops the timer, takes the overlay off the list, hides it
 * and schedules its deletion.
 */
#include "ProgressOverlay.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

#include "Environment.h"
#include "Window.h"

namespace {
// Live overlays in creation order; an overlay joins in its constructor and leaves at hide() or in
// its destructor.
QList<ProgressOverlay *> &overlays()
{
    static QList<ProgressOverlay *> list;
    return list;
}
constexpr int Spokes = 12;
} // namespace

ProgressOverlay::ProgressOverlay(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    m_spin = new QTimer(this);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // The step cycles 0..11 once per 80 ms, so the wheel turns once in about 0.96 s.
        m_step = (m_step + 1) % Spokes;
        update();
    });
    overlays().append(this);
}

ProgressOverlay::~ProgressOverlay()
{
    overlays().removeAll(this);
}

ProgressOverlay *ProgressOverlay::showOn(QWidget *view)
{
    auto *overlay = new ProgressOverlay(QString(), view);
    overlay->setGeometry(view->rect());
    // The class's static show() hides QWidget::show, so the widget call is named explicitly.
    overlay->QWidget::show();
    overlay->raise();
    overlay->m_spin->start();
    return overlay;
}

ProgressOverlay *ProgressOverlay::show(const QString &labelText)
{
    Window *win = Window::keyWindow();
    auto *overlay = new ProgressOverlay(labelText, win);
    // Without a key window the overlay has no parent and is sized to the whole screen.
    if (win) {
        overlay->setGeometry(win->rect());
    } else {
        const auto &env = Environment::instance();
        overlay->resize(env.screenWidth(), env.screenHeight());
    }
    overlay->QWidget::show();
    overlay->raise();
    overlay->m_spin->start();
    return overlay;
}

void ProgressOverlay::hide()
{
    m_spin->stop();
    // Removed here as well as in the destructor, so visibleOverlay() stops returning it before
    // deleteLater runs.
    overlays().removeAll(this);
    QWidget::hide();
    deleteLater();
}

ProgressOverlay *ProgressOverlay::visibleOverlay()
{
    return overlays().isEmpty() ? nullptr : overlays().last();
}

void ProgressOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 90));

    QFont f = font();
    f.setPixelSize(14);
    const QFontMetrics fm(f);
    const int textWidth = m_text.isEmpty() ? 0 : fm.horizontalAdvance(m_text);
    // The width is text plus 32 px, kept between 100 and the overlay's width minus 40; for
    // example, text 200 px wide gives 232.
    const int boxWidth = qBound(100, textWidth + 32, width() - 40);
    const int boxHeight = m_text.isEmpty() ? 100 : 110;
    const QRect box((width() - boxWidth) / 2, (height() - boxHeight) / 2, boxWidth, boxHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRoundedRect(box, 10, 10);

    // The spinner sits 40 px below the box's top; the label band starts at 66, under it.
    const QPointF centre(box.center().x() + 0.5, box.top() + 40);
    for (int i = 0; i < Spokes; ++i) {
        // The spoke at the current step has age 0 and is opaque; the oldest, age 11, gets alpha 1
        // - 11/12 * 0.85, about 0.22.
        const int age = (m_step - i + Spokes) % Spokes;
        QColor c(Qt::white);
        c.setAlphaF(1.0 - age / double(Spokes) * 0.85);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        const double a = i * 2 * M_PI / Spokes;
        p.drawLine(centre + QPointF(qCos(a) * 8, qSin(a) * 8), centre + QPointF(qCos(a) * 15, qSin(a) * 15));
    }
    if (!m_text.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(QRect(box.left() + 8, box.top() + 66, box.width() - 16, 30), Qt::AlignCenter,
                   fm.elidedText(m_text, Qt::ElideRight, box.width() - 16));
    }
}
