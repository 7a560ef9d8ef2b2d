#pragma once

#include <QLabel>
#include <QPointer>

class QTimer;

// A short message at the bottom of the key window for 2 seconds. Nothing is queued: a new
// toast replaces the one showing and starts its 2 seconds afresh. A message longer than
// MaxLines lines shows its first lines, the last one ending in "…". Tests read lastText()
// (the message as given) and isShowing(), and fire the timer with fireTimer() instead of
// waiting.
class Toast : public QLabel
{
    Q_OBJECT
public:
    static constexpr int DurationMs = 2000;
    static constexpr int BottomMargin = 60;
    static constexpr int MaxLines = 4;

    static void show(const QString &text);
    static QString lastText();
    static bool isShowing();
    static Toast *current();
    // The timer that hides the toast (tests check it is running and fire it).
    static QTimer *timer();
    static void fireTimer();

protected:
    explicit Toast(QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void place();
    // The part of text that shows in at most MaxLines lines of the given width.
    QString shownText(const QString &text, int width) const;
    int textWidth() const;
    static void expire();
};
