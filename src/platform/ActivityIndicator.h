#pragma once

#include <QTimer>
#include <QWidget>

// A spinning wheel of twelve spokes, centred in its frame. While animating it turns
// (unless animations are off); once stopped it hides itself when hidesWhenStopped is on.
class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    enum Style { WhiteLarge, White, Gray };

    explicit ActivityIndicator(Style style = White, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on) { m_hidesWhenStopped = on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_step = 0;
    QTimer m_timer;
};
