#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

// A progress overlay over the whole key window: dimmed background, a spinning indicator
// and a label, shown at once. It stays until hide(), which also deletes it later; callers
// keep it in a QPointer.
class ProgressOverlay : public QWidget
{
    Q_OBJECT
public:
    static ProgressOverlay *show(const QString &labelText);
    // An overlay without a label over one view only; it goes when that view goes.
    static ProgressOverlay *showOn(QWidget *view);
    void hide();

    QString labelText() const { return m_text; }
    // The overlay on screen now, if any (the last shown).
    static ProgressOverlay *visibleOverlay();

protected:
    explicit ProgressOverlay(const QString &text, QWidget *parent);
    ~ProgressOverlay() override;
    void paintEvent(QPaintEvent *event) override;

    QString m_text;
    int m_step = 0;
    QTimer *m_spin = nullptr;
};
