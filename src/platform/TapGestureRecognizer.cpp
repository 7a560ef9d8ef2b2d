#include "TapGestureRecognizer.h"


namespace {
// Beyond this movement a press is a drag, not a tap.
constexpr int kTapSlop = 6;
} // namespace

TapGestureRecognizer::TapGestureRecognizer(QWidget *view) : PressGestureRecognizer(view) {}

TapGestureRecognizer::~TapGestureRecognizer() = default;

void TapGestureRecognizer::pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal)
{
    QWidget *v = view();
    const bool still = (releaseGlobal - pressGlobal).manhattanLength() < kTapSlop;
    const bool inside = v->rect().contains(v->mapFromGlobal(releaseGlobal));
    if (still && inside && v->isVisible() && v->isEnabled())
        Q_EMIT recognized(this);
}
