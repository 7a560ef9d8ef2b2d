#pragma once

#include <QColor>
#include <QString>

class Button;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The frame of a full-screen modal form: a root view the size of the screen below the
// status bar, laid out top to bottom, whose first row is a 44-point bar. The caller fills
// the bar through barLayout and adds its content below the bar to layout.
struct TopBarScreen
{
    QWidget *root = nullptr;
    QVBoxLayout *layout = nullptr;
    QWidget *bar = nullptr;
    QHBoxLayout *barLayout = nullptr;
};

// barName is the bar's object name, barStyle the body of its style sheet rule, and
// sideMargin the bar's left and right margin.
TopBarScreen makeTopBarScreen(const QString &barName, const QString &barStyle, int sideMargin);

// A bar button of the bar's full height.
Button *makeTopBarButton(QWidget *bar, const QString &title, const QColor &titleColor, int width);
