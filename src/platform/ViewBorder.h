#pragma once

#include <QColor>
#include <QWidget>

// A border drawn over the edge of a view, inside its bounds, as a layer border is: it stays
// on top of the view's own drawing, follows the view's size and lets every touch through.
// On a view with ViewCorners the line follows the rounded edge.
class ViewBorder : public QWidget
{
    Q_OBJECT
public:
    // Gives view a border (or changes the one it has); a width of 0 removes it.
    static ViewBorder *apply(QWidget *view, int width, const QColor &color);
    // The border of view, or nullptr.
    static ViewBorder *of(const QWidget *view);

    int borderWidth() const { return m_width; }
    QColor borderColor() const { return m_color; }

protected:
    explicit ViewBorder(QWidget *view);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width = 0;
    QColor m_color;
};
