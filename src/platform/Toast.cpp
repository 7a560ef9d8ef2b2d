#include "Toast.h"

#include <QPainter>
#include <QTimer>

#include "Environment.h"
#include "Window.h"

namespace {
struct State
{
    QPointer<Toast> toast;
    QString lastText;
    QTimer *timer = nullptr;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

Toast::Toast(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setContentsMargins(12, 8, 12, 8);
}

QTimer *Toast::timer()
{
    State &s = state();
    if (!s.timer) {
        s.timer = new QTimer;
        s.timer->setSingleShot(true);
        s.timer->setInterval(DurationMs);
        QObject::connect(s.timer, &QTimer::timeout, &Toast::expire);
    }
    return s.timer;
}

void Toast::show(const QString &text)
{
    State &s = state();
    s.lastText = text;
    Window *win = Window::keyWindow();
    if (s.toast && s.toast->parentWidget() != win) {
        s.toast->deleteLater();
        s.toast = nullptr;
    }
    if (!s.toast) {
        s.toast = new Toast(win);
        if (!win)
            s.toast->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    }
    s.toast->setText(text);
    s.toast->place();
    s.toast->QWidget::show();
    if (s.toast->parentWidget())
        s.toast->raise();
    timer()->start();
}

void Toast::place()
{
    const auto &env = Environment::instance();
    const int areaWidth = parentWidget() ? parentWidget()->width() : env.screenWidth();
    const int areaHeight = parentWidget() ? parentWidget()->height() : env.screenHeight();
    const int maxWidth = areaWidth - 40;
    const QMargins m = contentsMargins();
    const QRect textRect = fontMetrics().boundingRect(QRect(0, 0, maxWidth - m.left() - m.right(), 1000),
                                                      Qt::TextWordWrap | Qt::AlignCenter, text());
    const int w = qMin(maxWidth, textRect.width() + m.left() + m.right() + 2);
    const int h = textRect.height() + m.top() + m.bottom();
    if (parentWidget())
        setGeometry((areaWidth - w) / 2, areaHeight - BottomMargin - h, w, h);
    else
        resize(w, h);
}

void Toast::expire()
{
    if (Toast *t = state().toast)
        t->hide();
}

QString Toast::lastText() { return state().lastText; }

bool Toast::isShowing()
{
    Toast *t = state().toast;
    return t && !t->isHidden();
}

Toast *Toast::current() { return state().toast; }

void Toast::fireTimer()
{
    QTimer *t = timer();
    if (t->isActive()) {
        t->stop();
        expire();
    }
}

void Toast::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 190));
        p.drawRoundedRect(rect(), 6, 6);
    }
    QLabel::paintEvent(event);
}
