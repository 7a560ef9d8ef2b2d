#pragma once

#include <QObject>
#include <QPainterPath>

class QWidget;

// Rounded corners for any view, as a layer's corner radius with clipping to bounds: the
// view and everything inside it are drawn only within the rounded rectangle, and a touch
// outside it goes to what lies beneath. The shape follows the view's size. A ViewBorder
// on the same view draws its line along the rounded edge.
class ViewCorners : public QObject
{
    Q_OBJECT
public:
    // Rounds view's corners (or changes the radius it has); a radius of 0 or less removes them.
    static ViewCorners *apply(QWidget *view, qreal radius);
    // The corners of view, or nullptr.
    static ViewCorners *of(const QWidget *view);

    qreal radius() const { return m_radius; }
    // The rounded rectangle of a view of this size, in the view's coordinates.
    QPainterPath shape(const QSize &size) const;

protected:
    explicit ViewCorners(QWidget *view);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clip();

    QWidget *m_view;
    qreal m_radius = 0;
};
