#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QTimer;
class SignCalendarView;

// What the month view tells its owner.
class SignCalendarViewDelegate
{
public:
    virtual ~SignCalendarViewDelegate() = default;
    // The month on show changed (or was shown again): month as "yyyy-MM", the view's new
    // height, and whether it slides there.
    virtual void calendarViewSwitchedToMonthTargetHeightAnimated(SignCalendarView *view, const QString &month,
                                                                 qreal targetHeight, bool animated) = 0;
    // A tap below the bar: "PointX" and "PointY" (the point in the view), and "Date" (the day
    // at midnight) only when the cell is a day of the month on show.
    virtual void calendarViewDateSelected(SignCalendarView *view, const QVariantMap &info) {}
};

// One month as a grid of days, Monday first, under a 60-point bar with the month's name and
// two arrows. Signed days get a stamp, activity days a dot. Marks are lists whose entries
// are day numbers (int) or moments (QDateTime, counted only in their own month).
// Switching months slides a picture of the old month out and one of the new month in.
class SignCalendarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;
    static constexpr int kPitch = 46;
    static constexpr int kCell = 44;

    explicit SignCalendarView(QWidget *parent = nullptr);

    void setDelegate(SignCalendarViewDelegate *delegate) { m_delegate = delegate; }
    SignCalendarViewDelegate *delegate() const { return m_delegate; }

    QDate currentMonth() const { return m_currentMonth; }
    // The month as the reports name it ("yyyy-MM").
    QString monthText() const;
    QLabel *labelCurrentMonth() const { return m_label; }
    bool isAnimating() const { return m_isAnimating; }
    qreal calendarHeight() const { return calendarHeightFor(m_currentMonth); }
    QVariantList markedDates() const { return m_markedDates; }
    QVariantList signDates() const { return m_signDates; }
    QList<QColor> markedColors() const { return m_markedColors; }
    QDateTime selectedDate() const { return m_selectedDate; }
    // The timer that runs reset() once, shortly after creation (tests fire it).
    QTimer *resetTimer() const { return m_resetTimer; }

    // Geometry of a month.
    static int firstWeekday(const QDate &month); // 1 Monday .. 7 Sunday
    static int rows(const QDate &month);
    static qreal calendarHeightFor(const QDate &month);

    // Shows the current month and reports it (not sliding).
    void reset();
    void updateSize();
    void markDates(const QVariantList &dates);
    void markSignDates(const QVariantList &dates);
    void showNextMonth();
    void showPreviousMonth();
    void selectDate(int day, const QPoint &point);
    // Sets the month on show without reporting (tests and pictures).
    void setCurrentMonth(const QDate &month);
    // A picture of the grid (the view below the bar).
    QPixmap drawCurrentState();
    // A tap at a point of the view, as the user makes it.
    void touchAt(const QPoint &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void slide(int months);
    void finishSlide();
    void placeLabel();
    // Grid index of the day of a mark, or -1 when it is not on the month on show.
    int markIndex(const QVariant &mark) const;
    bool leadingState() const;
    bool trailingState() const;
    void report(bool animated);

    SignCalendarViewDelegate *m_delegate = nullptr;
    QDate m_currentMonth;
    QLabel *m_label = nullptr;
    QTimer *m_resetTimer = nullptr;
    bool m_isAnimating = false;
    bool m_prepAnimationPreviousMonth = false;
    bool m_prepAnimationNextMonth = false;
    QPointer<QWidget> m_holder;
    QPointer<QLabel> m_animationView_A;
    QPointer<QLabel> m_animationView_B;
    QVariantList m_markedDates;
    QVariantList m_signDates;
    QList<QColor> m_markedColors;
    QDateTime m_selectedDate;
};
