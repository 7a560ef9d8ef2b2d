#pragma once

#include <QString>

class QWidget;

// A view's background colour made from a picture, repeated from the view's top-left corner
// (a pattern colour). The bundle's pictures are drawn at the screen's pixel scale.
class PatternBackground
{
public:
    // False when there is no such picture (the view keeps its background).
    static bool apply(QWidget *view, const QString &imageName);
};
