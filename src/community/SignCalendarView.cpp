/*
 * Draws one month as a grid under a 60-point bar and turns taps into day selections or month
 * switches, which it reports to a delegate. m_currentMonth always holds the first of a month, and
 * rows, calendarHeightFor, markIndex and paintEvent all derive from it plus the mark lists and
 * selection. A bar tap clears marks and may call slide, which snapshots the old month, switches
 * and reports the new height, snapshots the new month, then animates both pictures and the view's
 * height before finishSlide removes them.
 */
#include "SignCalendarView.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

#include "Clock.h"
#include "Environment.h"
#include "HexColor.h"
#include "Image.h"
#include "ViewSnapshot.h"

namespace {

// Duration in milliseconds of each of the three animations a slide runs together.
constexpr int kSlideMs = 350;

const QColor &dark()
{
    static const QColor c = HexColor::fromText(QStringLiteral("0x383838"));
    return c;
}
const QColor &grey()
{
    static const QColor c = HexColor::fromText(QStringLiteral("aaaaaa"));
    return c;
}

QFont appFont(int pixelSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QDate firstOf(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

// The app speaks Chinese: month and weekday names as a zh_CN device shows them.
QLocale deviceLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

} // namespace

SignCalendarView::SignCalendarView(QWidget *parent) : QWidget(parent)
{
    setGeometry(0, 0, 320, 0);
    m_currentMonth = firstOf(Clock::now().toLocalTime().date());
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelCurrentMonth"));
    m_label->setGeometry(34, 0, 252, 40);
    m_label->setAutoFillBackground(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, dark());
    m_label->setPalette(palette);
    m_label->setFont(appFont(17, true));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_resetTimer = new QTimer(this);
    m_resetTimer->setSingleShot(true);
    m_resetTimer->setInterval(100);
    connect(m_resetTimer, &QTimer::timeout, this, &SignCalendarView::reset);
    // reset() reports to the delegate, which is still null inside the constructor; running it 100
    // ms later lets a delegate set right after construction receive the first report.
    m_resetTimer->start();
}

QString SignCalendarView::monthText() const
{
    return m_currentMonth.toString(QStringLiteral("yyyy-MM"));
}

int SignCalendarView::firstWeekday(const QDate &month)
{
    return firstOf(month).dayOfWeek();
}

int SignCalendarView::rows(const QDate &month)
{
    // Counts cells from Monday of the first week to the last day, rounded up to whole weeks. A
    // 31-day month starting on a Sunday (7) needs 31 + 6 = 37 cells, so 6 rows; a 28-day month
    // starting on a Monday fits in 4.
    const int cells = month.daysInMonth() + firstWeekday(month) - 1;
    return (cells + 6) / 7;
}

qreal SignCalendarView::calendarHeightFor(const QDate &month)
{
    // Adds the bar (60) and a one-point line to the rows: 6 rows give 6 * 46 + 61 = 337, the same
    // value paintEvent uses for the grid's bottom line.
    return rows(month) * kPitch + 61;
}

void SignCalendarView::setCurrentMonth(const QDate &month)
{
    m_currentMonth = firstOf(month);
    placeLabel();
    updateSize();
}

void SignCalendarView::reset()
{
    // Stopping the timer keeps an early call from running a second time when the timer fires.
    m_resetTimer->stop();
    m_currentMonth = firstOf(Clock::now().toLocalTime().date());
    placeLabel();
    updateSize();
    report(false);
}

void SignCalendarView::report(bool animated)
{
    if (m_delegate)
        m_delegate->calendarViewSwitchedToMonthTargetHeightAnimated(this, monthText(), calendarHeight(), animated);
}

void SignCalendarView::updateSize()
{
    resize(width(), int(calendarHeight()));
    update();
}

void SignCalendarView::placeLabel()
{
    m_label->setText(deviceLocale().toString(m_currentMonth, QStringLiteral("MMMM yyyy")));
    m_label->adjustSize();
    m_label->move(int(std::lround(width() / 2.0 - m_label->width() / 2.0)), 10);
}

void SignCalendarView::markDates(const QVariantList &dates)
{
    m_markedDates = dates;
    // Holds one red per mark, parallel to m_markedDates; paintEvent draws the dots without reading
    // these colours.
    m_markedColors = QList<QColor>(dates.size(), QColor(Qt::red));
    update();
}

void SignCalendarView::markSignDates(const QVariantList &dates)
{
    m_signDates = dates;
    update();
}

bool SignCalendarView::leadingState() const
{
    // True while slide() snapshots the old month before going back, or while the selected day lies
    // in the previous month; paintEvent then darkens the leading days and greys the month's own.
    return m_prepAnimationPreviousMonth
        || (m_selectedDate.isValid() && firstOf(m_selectedDate.date()) == m_currentMonth.addMonths(-1));
}

bool SignCalendarView::trailingState() const
{
    return m_prepAnimationNextMonth
        || (m_selectedDate.isValid() && firstOf(m_selectedDate.date()) == m_currentMonth.addMonths(1));
}

int SignCalendarView::markIndex(const QVariant &mark) const
{
    int day = 0;
    if (mark.typeId() == QMetaType::QDateTime || mark.typeId() == QMetaType::QDate) {
        const QDate date = mark.typeId() == QMetaType::QDate ? mark.toDate() : mark.toDateTime().toLocalTime().date();
        if (!date.isValid() || date.year() != m_currentMonth.year() || date.month() != m_currentMonth.month())
            return -1;
        day = date.day();
    } else {
        bool ok = false;
        day = mark.toInt(&ok);
        if (!ok)
            return -1;
    }
    // Day numbers count from 1 and the grid from 0 at Monday of the first row: with the first on a
    // Wednesday (3), day 1 gives 1 + 3 - 2 = 2. Plain integers skip the month check, so 0 can
    // still land on a neighbouring month's cell inside the grid.
    const int index = day + firstWeekday(m_currentMonth) - 2;
    return index >= 0 && index < rows(m_currentMonth) * 7 ? index : -1;
}

void SignCalendarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width();
    const int rowCount = rows(m_currentMonth);
    const int fw = firstWeekday(m_currentMonth);
    const int days = m_currentMonth.daysInMonth();
    const int gridBottom = rowCount * kPitch + 61;

    // Bar, arrows, weekday names.
    p.fillRect(QRect(0, 0, w, kBarHeight), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(28, 18), QPointF(28, 30), QPointF(20, 24)}));
    p.drawPolygon(QPolygonF({QPointF(w - 28, 18), QPointF(w - 20, 24), QPointF(w - 28, 30)}));
    p.setBrush(Qt::NoBrush);
    p.setPen(dark());
    p.setFont(appFont(12, false));
    const QLocale locale = deviceLocale();
    for (int i = 0; i < 7; ++i)
        p.drawText(QRect(i * kPitch, 40, kPitch, 20), Qt::AlignCenter, locale.dayName(i + 1, QLocale::ShortFormat));

    // Grid.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, kBarHeight, w, rowCount * kPitch + 1), HexColor::fromText(QStringLiteral("0xf3f3f3")));
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(0, 61, 320, 61);
    for (int x : {45, 91, 137, 183, 229, 275})
        p.drawLine(x, kBarHeight, x, gridBottom);
    for (int i = 0; i < rowCount - 1; ++i)
        p.drawLine(0, 107 + kPitch * i, 320, 107 + kPitch * i);
    p.setPen(QPen(HexColor::fromText(QStringLiteral("0xcfd4d8")), 1));
    p.drawLine(0, kBarHeight, 320, kBarHeight);
    for (int x : {46, 92, 138, 184, 230, 276})
        p.drawLine(x, kBarHeight, x, gridBottom);
    for (int i = 0; i < rowCount - 1; ++i)
        p.drawLine(0, 106 + kPitch * i, 320, 106 + kPitch * i);
    p.drawLine(0, gridBottom, 320, gridBottom);

    // Numbers.
    const bool leading = leadingState();
    const bool trailing = trailingState();
    const int previousDays = m_currentMonth.addMonths(-1).daysInMonth();
    // This is the Monday of the first row. The selection's offset from it is its cell index, and a
    // date outside the grid gives an index that no cell has.
    const QDate gridStart = m_currentMonth.addDays(-(fw - 1));
    const int selectedIndex = m_selectedDate.isValid() ? int(gridStart.daysTo(m_selectedDate.date())) : -1;
    const QDate today = Clock::now().toLocalTime().date();
    const bool showsToday = today.year() == m_currentMonth.year() && today.month() == m_currentMonth.month();
    p.setFont(appFont(17, true));
    for (int k = 0; k < rowCount * 7; ++k) {
        const int x = (k % 7) * kPitch;
        const int y = kBarHeight + (k / 7) * kPitch;
        // Uses markIndex's numbering in reverse, wrapping values below 1 into the previous month
        // and values above the length into the next. With the first on a Wednesday and a 30-day
        // previous month, cell 0 shows -1 + 30 = 29.
        int day = k - fw + 2;
        QColor color;
        bool own = false;
        if (day < 1) {
            day += previousDays;
            color = leading ? dark() : grey();
        } else if (day > days) {
            day -= days;
            color = trailing ? dark() : grey();
        } else {
            own = true;
            color = (leading || trailing) ? grey() : dark();
        }
        if (k == selectedIndex) {
            p.fillRect(QRect(x, y, kPitch, kPitch), HexColor::fromText(QStringLiteral("0x006dbc")));
            color = Qt::white;
        } else if (own && showsToday && day == today.day()) {
            color = HexColor::fromText(QStringLiteral("0xda006c"));
        }
        p.setPen(color);
        const QRect textRect(x + 2, 70 + (k / 7) * kPitch, kCell, kCell);
        p.save();
        p.setClipRect(textRect);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, QString::number(day));
        p.restore();
    }

    // Stamps and dots.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPixmap stamp = Image::named(QStringLiteral("sign.png"));
    // A day is stamped once, however often the marks name it (the stamp is translucent).
    QList<bool> stamped(rowCount * 7, false);
    for (const QVariant &mark : m_signDates) {
        const int i = markIndex(mark);
        if (i < 0 || i >= stamped.size() || stamped[i])
            continue;
        stamped[i] = true;
        p.drawPixmap(QRect((i % 7) * kPitch + 4, (i / 7) * kPitch + 62, 38, 40), stamp);
    }
    // Dots appear only while the month's own days are the dark ones.
    if (!m_markedDates.isEmpty() && !leading && !trailing) {
        const QPixmap dot = Image::named(QStringLiteral("number.png"));
        for (const QVariant &mark : m_markedDates) {
            const int i = markIndex(mark);
            if (i >= 0)
                p.drawPixmap(QRect((i % 7) * kPitch + 35, (i / 7) * kPitch + 63, 8, 8), dot);
        }
    }
}

QPixmap SignCalendarView::drawCurrentState()
{
    const int h = int(calendarHeight());
    // The view is grown, never shrunk, so the snapshot covers the whole grid; the picture leaves
    // out the bar.
    if (height() < h)
        resize(width(), h);
    return ViewSnapshot::take(this, QRect(0, kBarHeight, 320, h - kBarHeight));
}

void SignCalendarView::mousePressEvent(QMouseEvent *event)
{
    touchAt(event->position().toPoint());
}

void SignCalendarView::touchAt(const QPoint &point)
{
    m_selectedDate = QDateTime();
    if (point.y() > kBarHeight) {
        const int column = int(std::floor(point.x() / double(kPitch)));
        const int row = int(std::floor((point.y() - kBarHeight) / double(kPitch)));
        // Finds the cell under the point. At (100, 70) with the first on a Wednesday, column 2 and
        // row 0 give day 2 + 0 - 3 + 2 = 1. Neighbouring months' cells give 0 or less, or more
        // than the month's length.
        selectDate(column + 7 * row - firstWeekday(m_currentMonth) + 2, point);
        return;
    }
    // A tap anywhere on the bar, including the arrows and the label, clears all marks before any
    // switch.
    m_markedDates.clear();
    m_markedColors.clear();
    m_signDates.clear();
    update();
    if (QRect(0, 0, 50, 40).contains(point)) {
        showPreviousMonth();
    } else if (QRect(width() - 50, 0, 50, 40).contains(point)) {
        showNextMonth();
    } else if (m_label->geometry().contains(point)) {
        const int shownMonth = m_currentMonth.month();
        reset();
        if (shownMonth != m_currentMonth.month())
            report(false);
    }
}

void SignCalendarView::selectDate(int day, const QPoint &point)
{
    // Day 0 becomes the previous month's last day, and day 32 of a 31-day month becomes the next
    // month's first.
    const QDate date = m_currentMonth.addDays(day - 1);
    m_selectedDate = QDateTime(date, QTime(0, 0));
    QVariantMap info{{QStringLiteral("PointX"), point.x()}, {QStringLiteral("PointY"), point.y()}};
    // Only days of the month on show repaint and add "Date"; the delegate hears about every tap
    // below the bar.
    if (firstOf(date) == m_currentMonth) {
        update();
        info.insert(QStringLiteral("Date"), m_selectedDate);
    }
    if (m_delegate)
        m_delegate->calendarViewDateSelected(this, info);
}

void SignCalendarView::showNextMonth()
{
    slide(1);
}

void SignCalendarView::showPreviousMonth()
{
    slide(-1);
}

void SignCalendarView::slide(int months)
{
    // Ignoring a switch during a slide keeps one slide's pictures and flags from mixing with
    // another's.
    if (m_isAnimating)
        return;
    const bool next = months > 0;
    m_markedDates.clear();
    m_markedColors.clear();
    m_signDates.clear();
    m_isAnimating = true;
    (next ? m_prepAnimationNextMonth : m_prepAnimationPreviousMonth) = true;
    const QDate oldMonth = m_currentMonth;
    const QPixmap oldPicture = drawCurrentState();
    const int oldHeight = int(calendarHeightFor(oldMonth)) - kBarHeight;
    // Checks whether the old grid's last row (going forward) or first row (going back) already
    // shows target days. A 30-day month starting on a Monday fills 30 of 35 cells, so going
    // forward shares its last row and the overlap becomes 47.
    const bool sharedRow = next ? (oldMonth.daysInMonth() + firstWeekday(oldMonth) - 1) < rows(oldMonth) * 7
                                : firstWeekday(oldMonth) > 1;
    const int overlap = sharedRow ? kCell + 3 : 3; // one row and 3 points, or 3

    m_currentMonth = oldMonth.addMonths(months);
    placeLabel();
    // The delegate learns the new month and final height before any motion starts.
    report(true);

    (next ? m_prepAnimationNextMonth : m_prepAnimationPreviousMonth) = false;
    const QPixmap newPicture = drawCurrentState();
    const int newHeight = int(calendarHeight()) - kBarHeight;

    if (!Environment::instance().animationsEnabled()) {
        finishSlide();
        return;
    }

    m_holder = new QWidget(this);
    // The holder covers the grid area, tall enough for the taller picture; both labels are its
    // children, so deleting it removes them.
    m_holder->setGeometry(0, kBarHeight, 320, qMax(oldHeight, newHeight));
    m_animationView_A = new QLabel(m_holder);
    m_animationView_A->setPixmap(oldPicture);
    m_animationView_A->setGeometry(0, 0, 320, oldHeight);
    m_animationView_B = new QLabel(m_holder);
    m_animationView_B->setPixmap(newPicture);
    // Going forward, the new picture starts below the old one, raised by the overlap so a shared
    // row lines up, and the old one ends equally far above; going back mirrors this. A 5-row old
    // month is 231 points below the bar, so the new picture starts at 184 and the old one ends at
    // -184.
    const int newStart = next ? oldHeight - overlap : -(newHeight - overlap);
    const int oldEnd = next ? -(oldHeight - overlap) : newHeight - overlap;
    m_animationView_B->setGeometry(0, newStart, 320, newHeight);
    m_holder->show();
    m_animationView_A->show();
    m_animationView_B->show();

    auto *group = new QParallelAnimationGroup(this);
    auto *oldMove = new QPropertyAnimation(m_animationView_A, "pos", group);
    oldMove->setDuration(kSlideMs);
    oldMove->setEndValue(QPoint(0, oldEnd));
    auto *newMove = new QPropertyAnimation(m_animationView_B, "pos", group);
    newMove->setDuration(kSlideMs);
    newMove->setEndValue(QPoint(0, 0));
    auto *grow = new QVariantAnimation(group);
    grow->setDuration(kSlideMs);
    // Starts from the current height, which drawCurrentState may have grown, and ends at the new
    // month's height.
    grow->setStartValue(height());
    grow->setEndValue(int(calendarHeight()));
    connect(grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { resize(width(), v.toInt()); });
    group->addAnimation(oldMove);
    group->addAnimation(newMove);
    group->addAnimation(grow);
    connect(group, &QAbstractAnimation::finished, this, [this, group] {
        group->deleteLater();
        finishSlide();
    });
    group->start();
}

void SignCalendarView::finishSlide()
{
    // Deleting the holder takes both picture labels with it and nulls the QPointer members; the
    // check covers slides made without animations.
    if (m_holder)
        delete m_holder.data();
    resize(width(), int(calendarHeight()));
    m_isAnimating = false;
    update();
}
