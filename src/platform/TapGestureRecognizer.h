#pragma once

#include "PressGestureRecognizer.h"

// Recognises a tap on a view: a press and a release of the left button on the view (or on
// anything inside it) that moved less than a few points in between. It only watches the
// events, so the widgets under the finger still get them; a press that a scroll view takes
// over as a drag is no tap. Belongs to its view.
class TapGestureRecognizer : public PressGestureRecognizer
{
    Q_OBJECT
public:
    explicit TapGestureRecognizer(QWidget *view);
    ~TapGestureRecognizer() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

Q_SIGNALS:
    void recognized(TapGestureRecognizer *recognizer);

protected:
    bool isWatching() const override { return m_enabled; }
    void pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal) override;

private:
    bool m_enabled = true;
};
