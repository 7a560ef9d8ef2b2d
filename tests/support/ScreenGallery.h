#pragma once

#include <QString>

class QWidget;

// Writes a picture of a widget (a screen, usually the whole Window) to
// $SHUANGLAN_SCREENS_DIR/NAME.png (build/screens under CTest) so that a person can look at
// every screen without running the app. Returns the file written, or empty on failure.
class ScreenGallery
{
public:
    static QString save(QWidget *widget, const QString &name);
    static QString directory();
};
