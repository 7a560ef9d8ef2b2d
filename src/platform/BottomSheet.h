#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "WeakDelegate.h"

class BottomSheet;
class ViewController;

// Told when a bottom sheet has gone, whoever closed it.
class BottomSheetDelegate
{
public:
    virtual ~BottomSheetDelegate() = default;
    virtual void customModalViewControllerDidDismiss(BottomSheet *sheet) = 0;
};

// Shows a screen in a sheet of a given height that rises from the bottom of the
// presenter's window over a dimmed screen. A tap on the dimmed part closes it. The sheet
// owns the presented screen and deletes it (and itself) once closed; it also closes when
// the presenter goes away. The presented screen gets its appear and disappear calls.
class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    // duration in seconds; no animation when the environment turns animations off.
    static BottomSheet *present(ViewController *presenter, ViewController *controller, int height,
                                double duration, BottomSheetDelegate *delegate = nullptr,
                                std::function<void()> completion = {});

    // The sheet that shows controller, or nullptr.
    static BottomSheet *containing(const ViewController *controller);
    static QList<BottomSheet *> visibleSheets();

    void dismiss(std::function<void()> completion = {});
    bool isDismissing() const { return m_dismissing; }

    ViewController *controller() const { return m_controller; }
    ViewController *presenter() const { return m_presenter; }
    int sheetHeight() const { return m_height; }
    // The frame of the presented screen's view inside the dimmed area.
    QRect sheetGeometry() const;

    ~BottomSheet() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BottomSheet(QWidget *host, ViewController *presenter, ViewController *controller, int height,
                double duration, BottomSheetDelegate *delegate);
    void place();
    void animate(bool in, std::function<void()> done);
    BottomSheetDelegate *delegate() const;

    QPointer<ViewController> m_presenter;
    QPointer<ViewController> m_controller;
    int m_height;
    int m_durationMs;
    WeakDelegate<BottomSheetDelegate> m_delegate;
    bool m_dismissing = false;
};
