/*
 * Shows a controller's view as a sheet that slides up over a dimmed overlay covering the host, and
 * keeps a list of live sheets for lookup. present() picks the host and builds the sheet. The
 * constructor parks the view just below the host's bottom edge, and animate() moves it between
 * that hidden frame and sheetGeometry(). dismiss() sets m_dismissing once; animate(false) then
 * hides the sheet, drops it from the list, tells the delegate, runs the completion and schedules
 * both the sheet and its controller for deletion. Host resizes reach place() through the event
 * filter.
 */
#include "BottomSheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include "Environment.h"
#include "ViewController.h"
#include "Window.h"

namespace {
// Registry of sheets. Entries are added in the constructor and removed both when a dismissal
// finishes and in the destructor, so a sheet deleted some other way leaves no stale entry.
QList<BottomSheet *> &sheets()
{
    static QList<BottomSheet *> list;
    return list;
}
} // namespace

BottomSheet *BottomSheet::present(ViewController *presenter, ViewController *controller, int height,
                                  double duration, BottomSheetDelegate *delegate,
                                  std::function<void()> completion)
{
    if (!presenter || !controller)
        return nullptr;
    // Over the window's screens, below its alerts, so that a screen the sheet presents
    // (a login page) comes on top of it.
    QWidget *host = presenter->view()->window();
    if (auto *window = qobject_cast<Window *>(host))
        host = window->contentView();
    auto *sheet = new BottomSheet(host, presenter, controller, height, duration, delegate);
    sheet->animate(true, std::move(completion));
    return sheet;
}

// The duration in seconds becomes milliseconds, clamped at zero: 0.25 gives 250, and a negative
// value gives 0, which animate() treats as no animation.
BottomSheet::BottomSheet(QWidget *host, ViewController *presenter, ViewController *controller,
                         int height, double duration, BottomSheetDelegate *delegate)
    : QWidget(host), m_presenter(presenter), m_controller(controller), m_height(height),
      m_durationMs(qMax(0, int(duration * 1000)))
{
    m_delegate = delegate;

    // Reparented so that the view sits inside the overlay and the controller lives under the
    // sheet.
    controller->setParent(this);
    QWidget *view = controller->view();
    view->setParent(this);
    // Watching the host's resizes lets place() keep the overlay covering it.
    host->installEventFilter(this);
    // The guard keeps a presenter that is destroyed during a dismissal from starting a second one.
    connect(presenter, &QObject::destroyed, this, [this] {
        if (!m_dismissing)
            dismiss();
    });
    place();
    // The view starts one sheet height below its visible frame, at the overlay's bottom edge,
    // which is the hidden position animate(true) slides up from.
    view->setGeometry(0, this->height(), width(), m_height);
    QWidget::show();
    raise();
    view->show();
    sheets().append(this);
}

BottomSheet::~BottomSheet()
{
    sheets().removeAll(this);
}

BottomSheet *BottomSheet::containing(const ViewController *controller)
{
    for (BottomSheet *s : sheets())
        if (controller && s->m_controller == controller)
            return s;
    return nullptr;
}

QList<BottomSheet *> BottomSheet::visibleSheets()
{
    return sheets();
}

QRect BottomSheet::sheetGeometry() const
{
    // Example: a 300-high sheet in an 800-high overlay gives (0, 500, width, 300).
    return QRect(0, height() - m_height, width(), m_height);
}

BottomSheetDelegate *BottomSheet::delegate() const
{
    return m_delegate.get();
}

void BottomSheet::place()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Skipped while dismissing, so a resize does not snap a sliding-out view back into place.
    if (m_controller && m_controller->isViewLoaded() && !m_dismissing)
        m_controller->view()->setGeometry(sheetGeometry());
}

void BottomSheet::animate(bool in, std::function<void()> done)
{
    const bool animated = Environment::instance().animationsEnabled() && m_durationMs > 0;
    if (m_controller) {
        m_controller->beginAppearanceTransition(in, animated);
    }
    // Runs when the transition ends, or at once when there is no animation. The QPointer records
    // whether the delegate or the completion deleted the sheet; only a surviving sheet schedules
    // itself and its controller for deletion.
    auto finish = [this, in, done = std::move(done)] {
        QPointer<BottomSheet> self(this);
        if (m_controller)
            m_controller->endAppearanceTransition();
        if (!in) {
            hide();
            sheets().removeAll(this);
            if (BottomSheetDelegate *d = delegate())
                d->customModalViewControllerDidDismiss(this);
        }
        if (done)
            done();
        if (!in && self) {
            if (m_controller)
                m_controller->deleteLater();
            deleteLater();
        }
    };
    QWidget *view = m_controller ? m_controller->view() : nullptr;
    const QRect shown = sheetGeometry();
    // Continuing the example, hidden is (0, 800, width, 300), just off the bottom.
    const QRect hidden = shown.translated(0, m_height);
    if (!animated || !view) {
        if (view)
            view->setGeometry(in ? shown : hidden);
        finish();
        return;
    }
    auto *anim = new QPropertyAnimation(view, "geometry", this);
    anim->setDuration(m_durationMs);
    anim->setStartValue(in ? hidden : shown);
    anim->setEndValue(in ? shown : hidden);
    connect(anim, &QPropertyAnimation::finished, this, finish);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void BottomSheet::dismiss(std::function<void()> completion)
{
    if (m_dismissing)
        return;
    m_dismissing = true;
    animate(false, std::move(completion));
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // A press that lands on the overlay outside the sheet's frame dismisses the sheet.
    if (!sheetGeometry().contains(event->position().toPoint()))
        dismiss();
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
