/*
 * Keeps at most one toast label alive in a shared state, along with the last text given and one
 * single-shot timer made on first use. show() records the text, reuses the label or makes a new
 * one on the key window, fits the text to MaxLines through shownText(), sizes and places it with
 * place(), and restarts the timer. The timer's timeout calls expire(), which hides the label. An
 * expired label is hidden, not deleted, so current() may still return it afterwards.
 */
#include "Toast.h"

#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include "Environment.h"
#include "Window.h"

namespace {
struct State
{
    // A QPointer, so a label deleted with its window reads as null here.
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
        // Made on first use and kept for the rest of the run; being single-shot, each start()
        // gives one timeout DurationMs later.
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
    // A toast belongs to the window it was shown on: when the key window has changed, the old
    // label is dropped and a new one is made on the current window.
    if (s.toast && s.toast->parentWidget() != win) {
        s.toast->deleteLater();
        s.toast = nullptr;
    }
    if (!s.toast) {
        s.toast = new Toast(win);
        // With no window at all, the label is its own frameless tool-tip window, which place()
        // only resizes.
        if (!win)
            s.toast->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    }
    s.toast->setText(s.toast->shownText(text, s.toast->textWidth()));
    s.toast->place();
    s.toast->QWidget::show();
    if (s.toast->parentWidget())
        s.toast->raise();
    // Restarting the single-shot timer gives a replacing message its full DurationMs.
    timer()->start();
}

int Toast::textWidth() const
{
    const int areaWidth = parentWidget() ? parentWidget()->width() : Environment::instance().screenWidth();
    const QMargins m = contentsMargins();
    // The text gets the area width less 40 and the horizontal margins: a 320-wide window with
    // margins of 12 and 12 leaves 256.
    return areaWidth - 40 - m.left() - m.right();
}

QString Toast::shownText(const QString &text, int width) const
{
    // Only a prefix is laid out: MaxLines lines never hold more characters than that many
    // widths in pixels, so a message of any length costs the same.
    qsizetype take = qMin<qsizetype>(text.size(), qsizetype(MaxLines) * qMax(width, 1));
    // Stepping back over a high surrogate keeps a surrogate pair from being cut in half.
    if (take < text.size() && take > 0 && text.at(take - 1).isHighSurrogate())
        --take;
    QString prefix = text.left(take);
    // QTextLayout breaks lines at LineSeparator, so each newline starts a new layout line.
    prefix.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(prefix, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Up to MaxLines + 1 lines are made; the extra line serves only to show that the text
    // overflows.
    while (lines.size() <= MaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString part = prefix.mid(line.textStart(), line.textLength());
        // Trailing spaces and separators are dropped so the ellipsis follows the last visible
        // character.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    // Text that fits whole is returned unchanged, newlines included.
    if (lines.size() <= MaxLines && take == text.size())
        return text;

    // The last line shown ends in "…", cut back to fit when need be.
    if (lines.size() > MaxLines)
        lines.resize(MaxLines);
    // Also reached when only a prefix was laid out, even if that prefix took MaxLines lines or
    // fewer.
    lines.back() = fontMetrics().elidedText(lines.back() + QChar(0x2026), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

void Toast::place()
{
    const auto &env = Environment::instance();
    const int areaWidth = parentWidget() ? parentWidget()->width() : env.screenWidth();
    const int areaHeight = parentWidget() ? parentWidget()->height() : env.screenHeight();
    const int maxWidth = areaWidth - 40;
    const QMargins m = contentsMargins();
    const QRect textRect = fontMetrics().boundingRect(QRect(0, 0, textWidth(), 1000),
                                                      Qt::TextWordWrap | Qt::AlignCenter, text());
    // The measured text is padded by the margins plus 2 pixels, and the width never exceeds the
    // area less 40.
    const int w = qMin(maxWidth, textRect.width() + m.left() + m.right() + 2);
    const int h = textRect.height() + m.top() + m.bottom();
    // With a parent, the toast is centred horizontally with its bottom BottomMargin above the
    // parent's bottom: in a 480-high window, a 36-high toast sits at y 384.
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
    // Only a running timer is stopped and expired, so calling this with no toast pending changes
    // nothing.
    QTimer *t = timer();
    if (t->isActive()) {
        t->stop();
        expire();
    }
}

void Toast::paintEvent(QPaintEvent *event)
{
    {
        // The painter is closed in its own scope before QLabel paints the text over the
        // translucent rounded background.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 190));
        p.drawRoundedRect(rect(), 6, 6);
    }
    QLabel::paintEvent(event);
}
