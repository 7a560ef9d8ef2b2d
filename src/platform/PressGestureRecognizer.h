#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// The common part of the gesture recognisers: follows one press of the left button on a view
// (or on anything inside it) to its release, without taking the events from the widgets
// under the finger, and hands the two global positions to pressEnded(). A press that travels
// up through the parents is seen once per widget; the first counts. Belongs to its view.
class PressGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    explicit PressGestureRecognizer(QWidget *view);
    ~PressGestureRecognizer() override;

    QWidget *view() const { return m_view; }

protected:
    // Whether presses are followed at all now.
    virtual bool isWatching() const { return true; }
    // A followed press began at pressGlobal (recognisers that act while the finger is down).
    virtual void pressBegan(const QPoint &pressGlobal) { Q_UNUSED(pressGlobal); }
    // A followed press ended with a release at releaseGlobal.
    virtual void pressEnded(const QPoint &pressGlobal, const QPoint &releaseGlobal) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    bool m_tracking = false;
    QPoint m_pressGlobal;
};
