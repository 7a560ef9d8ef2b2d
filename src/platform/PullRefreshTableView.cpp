/*
 * Draws a refresh header above the table's rows and a load-more footer below them, and moves each
 * through Normal, Pulling, ReadyToLoad and Loading from the mouse. eventFilter watches left-button
 * presses on the view and its descendants. pullTo turns the drag's travel past an end into a shown
 * distance and a state. This happens either while the scroll view drags or after a vertical drag
 * is taken over because the rows cannot scroll. On release, endPull either starts the load through
 * triggerRefresh or triggerLoadMore, or settles the rows back. One timer spins the wheel while
 * either part loads, and each part's time line is saved to the user defaults.
 */
#include "PullRefreshTableView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

#include "Clock.h"
#include "Image.h"
#include "UserDefaults.h"

namespace {

// How long the rows take to slide back to rest after a pull or a finished load.
constexpr int kSettleMsecs = 250;
// How long the rows take to slide open to the loading header or footer when no drag is holding
// them.
constexpr int kShowMsecs = 200;
constexpr int kSpokes = 12;
// When a drag starts, the widget under the finger is let go with a release this far
// outside it (the scroll view does the same); such a release ends no pull.
const QPointF kCancelPoint(-100000, -100000);
const QColor kTextColor(87, 108, 137);

} // namespace

PullRefreshTableView::PullRefreshTableView(QWidget *parent) : TableView(parent)
{
    m_refresh.key = RefreshTimeKey;
    m_loadMore.key = LoadMoreTimeKey;
    // A saved time line is shown as it is; only an empty key is stamped with the current time and
    // written back.
    for (Part *part : {&m_refresh, &m_loadMore}) {
        part->timeText = UserDefaults::standard().stringValue(part->key);
        if (part->timeText.isEmpty())
            renewTime(*part);
    }
    m_spinner = new QTimer(this);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % kSpokes;
        update();
    });
    // The header and footer are drawn in the space the rows leave; follow every move.
    connect(this, &ScrollView::contentOffsetChanged, this, [this] { update(); });
}

PullRefreshTableView::~PullRefreshTableView() = default;

QString PullRefreshTableView::stateText(State state)
{
    switch (state) {
    case Pulling:
        return QStringLiteral("继续拉可以更新");
    case ReadyToLoad:
        return QStringLiteral("松开即可更新");
    case Loading:
        return QStringLiteral("正在加载...");
    case Normal:
        break;
    }
    return QStringLiteral("加载完成!");
}

QString PullRefreshTableView::lastUpdatedText(const QDateTime &when)
{
    const QTime time = when.time();
    // The hour maps 0 to 12 and 13 to 1, so 00:07 reads "上午 12:07" and 13:05 reads "下午 01:05".
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("上次更新时间:%1 %2 %3:%4")
        .arg(when.toString(QStringLiteral("yyyy年MM月dd日")),
             time.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午"))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

void PullRefreshTableView::renewTime(Part &part)
{
    part.timeText = lastUpdatedText(Clock::now());
    UserDefaults::standard().setString(part.key, part.timeText);
    update();
}

void PullRefreshTableView::setState(Part &part, State state)
{
    // Repeated calls with the same state, made on every mouse move, neither touch the spinner nor
    // repaint.
    if (part.state == state)
        return;
    part.state = state;
    updateSpinner();
    update();
}

void PullRefreshTableView::updateSpinner()
{
    // The one spinner timer serves both parts; it stops only when neither is loading.
    const bool loading = m_refresh.state == Loading || m_loadMore.state == Loading;
    if (loading && !m_spinner->isActive())
        m_spinner->start();
    else if (!loading)
        m_spinner->stop();
}

int PullRefreshTableView::footerTop() const
{
    // Below the last row, or below the view when the rows do not fill it.
    return qMax(contentSize().height(), height());
}

// ---------------------------------------------------------------- loads

void PullRefreshTableView::triggerRefresh()
{
    if (!m_refreshHandler || m_refresh.state == Loading)
        return;
    // The state is set before the handler runs, so a handler that calls refreshFinished() at once
    // finds Loading and returns the part to rest.
    setState(m_refresh, Loading);
    renewTime(m_refresh);
    // While dragging, the finger holds the rows; otherwise they slide to -60, leaving the header
    // open above the first row.
    if (!isDragging())
        animateContentOffset(QPoint(contentOffset().x(), -kPartHeight), kShowMsecs);
    // A copy: the handler may replace the list's handlers.
    const std::function<void()> handler = m_refreshHandler;
    handler();
}

void PullRefreshTableView::triggerLoadMore()
{
    if (!m_loadMoreHandler || m_loadMoreHidden || m_loadMore.state == Loading)
        return;
    setState(m_loadMore, Loading);
    renewTime(m_loadMore);
    // This opens the footer kPartHeight (60 px) past the furthest normal offset.
    if (!isDragging())
        animateContentOffset(QPoint(contentOffset().x(), maximumContentOffset().y() + kPartHeight), kShowMsecs);
    const std::function<void()> handler = m_loadMoreHandler;
    handler();
}

void PullRefreshTableView::refreshFinished()
{
    if (m_refresh.state != Loading)
        return;
    setState(m_refresh, Normal);
    // Rows are pulled back only while the header is still uncovered, that is, while the offset is
    // above the top.
    if (!isDragging() && contentOffset().y() < 0)
        animateContentOffset(QPoint(contentOffset().x(), 0), kSettleMsecs);
}

void PullRefreshTableView::loadMoreFinished()
{
    if (m_loadMore.state != Loading)
        return;
    setState(m_loadMore, Normal);
    const int max = maximumContentOffset().y();
    if (!isDragging() && contentOffset().y() > max)
        animateContentOffset(QPoint(contentOffset().x(), max), kSettleMsecs);
}

void PullRefreshTableView::setLoadMoreHidden(bool hidden)
{
    m_loadMoreHidden = hidden;
    const int max = maximumContentOffset().y();
    // Hiding load-more removes the footer, so rows resting past the end slide back to the last
    // normal offset.
    if (hidden && !isDragging() && contentOffset().y() > max)
        animateContentOffset(QPoint(contentOffset().x(), max), kSettleMsecs);
    update();
}

// ---------------------------------------------------------------- the pull

bool PullRefreshTableView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // While the cancelling release is being sent, events go straight to the table view so that the
    // release cannot end the pull.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        || m_pullCancelling || !watched->isWidgetType())
        return TableView::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != this && !isAncestorOf(widget))
        return TableView::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint global = me->globalPosition().toPoint();

    switch (type) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            // Every left press resets the pull and remembers where the finger and the rows were,
            // because pullTo measures from both.
            m_pullTracking = true;
            m_pullOwned = false;
            m_pull = Pull::None;
            m_pullPressGlobal = global;
            m_pullPressOffset = contentOffset();
            m_pullPressTarget = widget;
        }
        // The press is always passed on, so the scroll view and the widget under the finger still
        // receive it.
        return TableView::eventFilter(watched, event);
    case QEvent::MouseMove: {
        // Once owned, moves are consumed here and the scroll view never sees them.
        if (m_pullOwned) {
            pullTo(global);
            return true;
        }
        const bool handled = TableView::eventFilter(watched, event);
        if (!m_pullTracking || !(me->buttons() & Qt::LeftButton))
            return handled;
        // pullTo acts only past either end; inside the range it leaves the placing of the rows to
        // the scroll view, because the pull is not owned.
        if (isDragging()) {
            // The rows scroll; past either end the pull takes over from the clamped offset.
            pullTo(global);
            return handled;
        }
        const QPoint delta = global - m_pullPressGlobal;
        // Below the threshold nothing is decided yet, and tracking goes on.
        if (delta.manhattanLength() < ScrollView::DragThreshold)
            return handled;
        // The rows cannot scroll (they do not fill the view): a vertical drag is a pull.
        m_pullTracking = false;
        if (std::abs(delta.y()) <= std::abs(delta.x()))
            return handled;
        const bool down = delta.y() > 0;
        // A downward pull needs a refresh handler; an upward pull needs a load-more handler and a
        // footer that is not hidden.
        if (down ? !m_refreshHandler : (!m_loadMoreHandler || m_loadMoreHidden))
            return handled;
        m_pullTracking = true;
        m_pullOwned = true;
        // The widget under the finger had the press; it lets go without acting on it.
        if (m_pullPressTarget) {
            // The release is placed far outside the target, so the target lets go without treating
            // it as a click.
            QMouseEvent cancel(QEvent::MouseButtonRelease, kCancelPoint, m_pullPressTarget->mapToGlobal(kCancelPoint),
                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            m_pullCancelling = true;
            QApplication::sendEvent(m_pullPressTarget, &cancel);
            m_pullCancelling = false;
        }
        pullTo(global);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The cancelling release carries kCancelPoint as its position, so it reaches the table
        // view without ending the pull.
        if (!m_pullTracking || me->button() != Qt::LeftButton || me->position() == kCancelPoint)
            return TableView::eventFilter(watched, event);
        m_pullTracking = false;
        if (m_pullOwned) {
            m_pullOwned = false;
            endPull();
            return true;
        }
        // The scroll view lets go first (it would settle inside the rows); the pull then
        // decides where the rows rest.
        const bool handled = TableView::eventFilter(watched, event);
        endPull();
        return handled;
    }
    default:
        return TableView::eventFilter(watched, event);
    }
}

void PullRefreshTableView::pullTo(const QPoint &globalPos)
{
    // Where the finger would put the rows, without the ends; the rows follow a pull past
    // an end at half the finger's distance.
    const int wanted = m_pullPressOffset.y() - (globalPos.y() - m_pullPressGlobal.y());
    const int max = maximumContentOffset().y();
    const int x = contentOffset().x();
    // A part that is already loading is not pulled further; the move falls through to the in-range
    // handling.
    if (wanted < 0 && m_refreshHandler && m_refresh.state != Loading) {
        m_pull = Pull::Down;
        const int shown = -wanted / 2;
        setContentOffset(QPoint(x, -shown));
        setState(m_refresh, shown >= kTriggerDistance ? ReadyToLoad : Pulling);
        return;
    }
    if (wanted > max && m_loadMoreHandler && !m_loadMoreHidden && m_loadMore.state != Loading) {
        m_pull = Pull::Up;
        // For example, with max 400 and wanted 540, 70 px of footer is shown at offset 470, and
        // the state is ReadyToLoad.
        const int shown = (wanted - max) / 2;
        setContentOffset(QPoint(x, max + shown));
        setState(m_loadMore, shown >= kTriggerDistance ? ReadyToLoad : Pulling);
        return;
    }
    // Back inside the rows.
    if (m_pull == Pull::Down && m_refresh.state != Loading)
        setState(m_refresh, Normal);
    if (m_pull == Pull::Up && m_loadMore.state != Loading)
        setState(m_loadMore, Normal);
    m_pull = Pull::None;
    // Only an owned pull places the rows inside the range; a scroll-view drag places them itself.
    if (m_pullOwned)
        setContentOffset(QPoint(x, qBound(0, wanted, max)));
}

void PullRefreshTableView::endPull()
{
    const Pull pull = m_pull;
    m_pull = Pull::None;
    const int x = contentOffset().x();
    if (pull == Pull::Down) {
        // A ready pull starts the load, which leaves the part open at kPartHeight; any other pull
        // slides back to the end it passed.
        if (m_refresh.state == ReadyToLoad) {
            triggerRefresh();
        } else {
            setState(m_refresh, Normal);
            animateContentOffset(QPoint(x, 0), kSettleMsecs);
        }
    } else if (pull == Pull::Up) {
        if (m_loadMore.state == ReadyToLoad) {
            triggerLoadMore();
        } else {
            setState(m_loadMore, Normal);
            animateContentOffset(QPoint(x, maximumContentOffset().y()), kSettleMsecs);
        }
    }
}

// ---------------------------------------------------------------- drawing

void PullRefreshTableView::paintEvent(QPaintEvent *event)
{
    TableView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An offset of -70 puts the rows 70 px down, so the header is drawn from 10 to 70 with its
    // bottom touching the first row.
    const int rowsTop = -contentOffset().y();
    if (rowsTop > 0)
        drawPart(painter, QRect(0, rowsTop - kPartHeight, width(), kPartHeight), m_refresh, false);
    if (!m_loadMoreHidden && m_loadMoreHandler) {
        // The footer starts at footerTop in view coordinates and is drawn only if that point is
        // above the view's bottom.
        const int y = footerTop() - contentOffset().y();
        if (y < height())
            drawPart(painter, QRect(0, y, width(), kPartHeight), m_loadMore, true);
    }
}

void PullRefreshTableView::drawPart(QPainter &painter, const QRect &area, const Part &part, bool up) const
{
    painter.save();
    // This is a 20×44 area for the arrow or the wheel, 25 px from the left edge and centred
    // vertically in the part.
    const QRect mark(area.left() + 25, area.top() + (area.height() - 44) / 2, 20, 44);
    if (part.state == Loading) {
        // A spinning wheel in place of the arrow.
        const QPointF centre = QRectF(mark).center();
        for (int i = 0; i < kSpokes; ++i) {
            // The spoke at the current step has age 0 and is the most opaque, and the others fade
            // behind it as the step advances.
            const int age = (kSpokes + m_spinStep - i) % kSpokes;
            QColor c = kTextColor;
            c.setAlphaF(1.0 - age / double(kSpokes) * 0.85);
            painter.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap));
            const double angle = i * 2 * M_PI / kSpokes;
            painter.drawLine(centre + QPointF(std::cos(angle) * 5, std::sin(angle) * 5),
                             centre + QPointF(std::cos(angle) * 9, std::sin(angle) * 9));
        }
    } else {
        const QPixmap arrow = Image::named(QStringLiteral("blackArrow.png"));
        // The picture points down (pull down); it turns over when letting go would load,
        // and the footer's turns the other way round.
        const bool turned = (part.state == ReadyToLoad) != up;
        painter.translate(QRectF(mark).center());
        if (turned)
            painter.rotate(180);
        painter.translate(-QRectF(mark).center());
        painter.drawPixmap(mark, arrow);
        painter.resetTransform();
    }

    painter.setPen(kTextColor);
    QFont bold = font();
    bold.setPixelSize(13);
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(area.left() + 50, area.top() + 12, area.width() - 60, 18), Qt::AlignCenter, stateText(part.state));
    QFont small = font();
    small.setPixelSize(12);
    painter.setFont(small);
    painter.drawText(QRect(area.left() + 50, area.top() + 32, area.width() - 60, 16), Qt::AlignCenter, part.timeText);
    painter.restore();
}
