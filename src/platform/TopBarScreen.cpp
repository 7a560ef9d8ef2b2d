/*
 * Builds the frame of a full-screen form: a root widget the size of the screen less the 20-point
 * status bar, a vertical layout with no margins, and a fixed-height bar at its top with a
 * horizontal layout for its buttons.
 */
#include "TopBarScreen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "Button.h"
#include "Environment.h"

namespace {
constexpr int BarHeight = 44;
constexpr int StatusBarHeight = 20;
} // namespace

TopBarScreen makeTopBarScreen(const QString &barName, const QString &barStyle, int sideMargin)
{
    const auto &env = Environment::instance();
    TopBarScreen s;
    s.root = new QWidget;
    s.root->resize(env.screenWidth(), env.screenHeight() - StatusBarHeight);
    s.layout = new QVBoxLayout(s.root);
    s.layout->setContentsMargins(0, 0, 0, 0);
    s.layout->setSpacing(0);

    s.bar = new QWidget(s.root);
    s.bar->setObjectName(barName);
    // Needed for a plain QWidget to paint its style sheet background.
    s.bar->setAttribute(Qt::WA_StyledBackground);
    // The ID selector applies barStyle to the bar only, not to its child buttons.
    s.bar->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(barName, barStyle));
    s.bar->setFixedHeight(BarHeight);
    s.barLayout = new QHBoxLayout(s.bar);
    s.barLayout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    s.layout->addWidget(s.bar);
    return s;
}

Button *makeTopBarButton(QWidget *bar, const QString &title, const QColor &titleColor, int width)
{
    auto *b = new Button(bar);
    b->setTitle(title);
    b->setTitleColor(titleColor, Button::Normal);
    // The same height as the bar, so buttons fill it top to bottom.
    b->setFixedSize(width, BarHeight);
    return b;
}
