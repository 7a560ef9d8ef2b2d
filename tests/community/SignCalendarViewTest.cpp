// The month view (geometry, drawing, taps, bar zones, marks, slides) and the sign bubble.
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Environment.h"
#include "HexColor.h"
#include "ScreenGallery.h"
#include "SignCalendarView.h"
#include "TextMeasure.h"
#include "signBubble.h"

namespace {

struct Recorder : SignCalendarViewDelegate, bubbleOnTouchListener
{
    void calendarViewSwitchedToMonthTargetHeightAnimated(SignCalendarView *, const QString &month, qreal height,
                                                         bool animated) override
    {
        months << month;
        heights << height;
        slides << animated;
    }
    void calendarViewDateSelected(SignCalendarView *, const QVariantMap &info) override { taps << info; }
    void touchBubble(const QString &link) override { links << link; }

    QStringList months;
    QList<qreal> heights;
    QList<bool> slides;
    QList<QVariantMap> taps;
    QStringList links;
};

class SignCalendarViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        Clock::set(QDateTime(QDate(2014, 5, 14), QTime(9, 30)));
        host.resize(320, 568);
        view = new SignCalendarView(&host);
        view->setDelegate(&recorder);
        host.show();
    }
    void TearDown() override
    {
        Clock::reset();
        TextMeasure::setOverride({});
    }
    QImage picture() { return view->grab().toImage().scaled(view->size()); }

    QWidget host;
    SignCalendarView *view = nullptr;
    Recorder recorder;
};

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

TEST(HexColor, ReadsTheFormsDrawingCodeWrites)
{
    EXPECT_EQ(HexColor::fromText(QStringLiteral("0x383838")), QColor(0x38, 0x38, 0x38));
    EXPECT_EQ(HexColor::fromText(QStringLiteral("aaaaaa")), QColor(0xaa, 0xaa, 0xaa));
    EXPECT_EQ(HexColor::fromText(QStringLiteral("#006DBC")), QColor(0x00, 0x6d, 0xbc));
    EXPECT_EQ(HexColor::fromText(QStringLiteral("0x80ff0000")).alpha(), 0x80);
    for (const char *bad : {"", "0x", "12345", "zzzzzz", "0x1234567890"})
        EXPECT_EQ(HexColor::fromText(QString::fromLatin1(bad), Qt::green), QColor(Qt::green)) << bad;
}

TEST_F(SignCalendarViewTest, RowsAndHeightFollowTheMonth)
{
    const struct
    {
        QDate month;
        int firstWeekday, rows;
        qreal height;
    } cases[] = {
        {QDate(2014, 5, 1), 4, 5, 291}, // Thursday, 31 days
        {QDate(2010, 2, 1), 1, 4, 245}, // Monday, 28 days
        {QDate(2015, 3, 1), 7, 6, 337}, // Sunday, 31 days
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SignCalendarView::firstWeekday(c.month), c.firstWeekday) << c.month.toString().toStdString();
        EXPECT_EQ(SignCalendarView::rows(c.month), c.rows) << c.month.toString().toStdString();
        EXPECT_EQ(SignCalendarView::calendarHeightFor(c.month), c.height) << c.month.toString().toStdString();
    }
}

TEST_F(SignCalendarViewTest, ShowsTodaysMonthShortlyAfterCreation)
{
    EXPECT_TRUE(recorder.months.isEmpty());
    ASSERT_TRUE(view->resetTimer()->isActive());
    EXPECT_EQ(view->resetTimer()->interval(), 100);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.months.isEmpty(), 2000);
    EXPECT_EQ(recorder.months, QStringList{QStringLiteral("2014-05")});
    EXPECT_EQ(recorder.heights, QList<qreal>{291});
    EXPECT_EQ(recorder.slides, QList<bool>{false});
    EXPECT_EQ(view->height(), 291);
    EXPECT_EQ(view->labelCurrentMonth()->text(), QStringLiteral("五月 2014"));
}

TEST_F(SignCalendarViewTest, TapsGiveTheDayOnlyInsideTheMonth)
{
    view->reset();
    // May 2014 begins on a Thursday: the first cell is 28 April, day -2 of May.
    view->touchAt(QPoint(10, 70));
    ASSERT_EQ(recorder.taps.size(), 1);
    EXPECT_FALSE(recorder.taps[0].contains(QStringLiteral("Date")));
    EXPECT_EQ(recorder.taps[0].value(QStringLiteral("PointX")).toInt(), 10);
    EXPECT_EQ(recorder.taps[0].value(QStringLiteral("PointY")).toInt(), 70);
    // Column 3, row 0 is 1 May; column 1 of row 2 is 13 May.
    view->touchAt(QPoint(3 * 46 + 20, 80));
    view->touchAt(QPoint(46 + 1, 60 + 2 * 46 + 1));
    ASSERT_EQ(recorder.taps.size(), 3);
    EXPECT_EQ(recorder.taps[1].value(QStringLiteral("Date")).toDateTime(), day(2014, 5, 1));
    EXPECT_EQ(recorder.taps[2].value(QStringLiteral("Date")).toDateTime(), day(2014, 5, 13));
    EXPECT_EQ(view->selectedDate(), day(2014, 5, 13));
    // The last cell is 1 June.
    view->touchAt(QPoint(319, 60 + 5 * 46 - 1));
    EXPECT_FALSE(recorder.taps.last().contains(QStringLiteral("Date")));
}

TEST_F(SignCalendarViewTest, TheBarsZonesClearMarksSwitchAndReturn)
{
    view->reset();
    view->markDates({day(2014, 5, 2)});
    view->markSignDates({3});
    // Between the arrow and the label: marks cleared, nothing else.
    view->touchAt(QPoint(60, 50));
    EXPECT_TRUE(view->markedDates().isEmpty());
    EXPECT_TRUE(view->signDates().isEmpty());
    EXPECT_TRUE(view->markedColors().isEmpty());
    EXPECT_EQ(recorder.months.size(), 1);

    view->touchAt(QPoint(300, 20)); // next
    view->touchAt(QPoint(300, 20)); // next
    view->touchAt(QPoint(10, 20));  // previous
    EXPECT_EQ(recorder.months, QStringList({"2014-05", "2014-06", "2014-07", "2014-06"}));
    EXPECT_EQ(recorder.slides, QList<bool>({false, true, true, true}));
    EXPECT_EQ(recorder.heights.last(), 337); // June 2014 begins on a Sunday: 6 rows
    EXPECT_EQ(view->height(), 337);
    EXPECT_FALSE(view->isAnimating());

    // The label returns to today's month, reported twice when the month differs.
    const QPoint label = view->labelCurrentMonth()->geometry().center();
    view->touchAt(label);
    EXPECT_EQ(recorder.months.mid(4), QStringList({"2014-05", "2014-05"}));
    view->touchAt(label);
    EXPECT_EQ(recorder.months.mid(6), QStringList({"2014-05"}));
}

TEST_F(SignCalendarViewTest, ASlideRunsToItsEndBeforeAnotherStarts)
{
    Environment::instance().setAnimationsEnabled(true);
    view->reset();
    view->showNextMonth();
    EXPECT_TRUE(view->isAnimating());
    view->showNextMonth();
    view->showPreviousMonth();
    EXPECT_EQ(recorder.months, QStringList({"2014-05", "2014-06"}));
    // Day taps still count during the slide.
    view->touchAt(QPoint(3 * 46 + 20, 80));
    EXPECT_EQ(recorder.taps.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isAnimating(), 3000);
    EXPECT_EQ(view->findChildren<QLabel *>().size(), 1); // only the month label is left
    Environment::instance().setAnimationsEnabled(false);
}

TEST_F(SignCalendarViewTest, DrawsTheGridNumbersStampsAndDots)
{
    view->reset();
    const QImage plain = picture();
    EXPECT_EQ(plain.pixelColor(160, 30), QColor(Qt::white));                  // bar
    EXPECT_EQ(plain.pixelColor(24, 24), QColor(Qt::black));                   // left arrow
    EXPECT_EQ(plain.pixelColor(20, 90), HexColor::fromText("0xf3f3f3"));      // cell
    EXPECT_EQ(plain.pixelColor(46, 90), HexColor::fromText("0xcfd4d8"));      // grey column line
    EXPECT_EQ(plain.pixelColor(45, 90), QColor(Qt::white));                   // white column line
    EXPECT_EQ(plain.pixelColor(20, 106 + 46), HexColor::fromText("0xcfd4d8")); // inner row border
    EXPECT_EQ(plain.pixelColor(20, 107 + 46), QColor(Qt::white));

    // Stamps by day number and by date (the June date is not this month's), a dot by date.
    view->markSignDates({15, day(2014, 5, 20), day(2014, 6, 3)});
    view->markDates({QDateTime(QDate(2014, 5, 7), QTime(10, 0))});
    const QImage marked = picture();
    auto cellChanged = [&](int index) {
        const QRect cell((index % 7) * 46 + 1, 61 + (index / 7) * 46 + 1, 43, 43);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y))
                    return true;
        return false;
    };
    QList<int> changed;
    for (int i = 0; i < 35; ++i)
        if (cellChanged(i))
            changed << i;
    // May 15 -> index 17, May 20 -> 22, May 7 -> 9 (grid index = day + 2).
    EXPECT_EQ(changed, QList<int>({9, 17, 22}));
    // The dot sits in the upper right corner of its cell.
    const QColor dot = marked.pixelColor(2 * 46 + 39, 60 + 46 + 7);
    EXPECT_GT(dot.red(), 180);
    EXPECT_LT(dot.green(), 120);

    // The selected day's cell is blue; today (14 May, index 16) is drawn in its own colour.
    view->touchAt(QPoint(3 * 46 + 20, 80));
    EXPECT_EQ(picture().pixelColor(3 * 46 + 3, 63), HexColor::fromText("0x006dbc"));
    ScreenGallery::save(view, QStringLiteral("community_month_view"));
}

TEST_F(SignCalendarViewTest, ADayNamedAgainIsStampedOnce)
{
    // The stamp is translucent: a second one on the same day would darken it.
    view->reset();
    view->markSignDates({15});
    const QImage once = picture();
    const struct
    {
        const char *name;
        QVariantList marks;
    } cases[] = {
        {"the same number twice", {15, 15}},
        {"the same date twice", {day(2014, 5, 15), day(2014, 5, 15)}},
        {"a number and the same day's date", {15, day(2014, 5, 15)}},
    };
    for (const auto &c : cases) {
        view->markSignDates(c.marks);
        EXPECT_EQ(picture(), once) << c.name;
    }
}

TEST_F(SignCalendarViewTest, BubbleSplitsWhereItsTailPointsAndSizesToItsText)
{
    const struct
    {
        int x, split;
    } splits[] = {{300, 285}, {155, 150}, {100, 100}, {5, 10}, {161, 161}};
    for (const auto &c : splits)
        EXPECT_EQ(signBubble::splitPoint(300, c.x), c.split) << c.x;

    TextMeasure::setOverride([](const QString &text, const QFont &, int width) {
        EXPECT_EQ(width, 240);
        return int(text.size());
    });
    EXPECT_EQ(signBubble::heightForText(QStringLiteral("abc")), 60);
    EXPECT_EQ(signBubble::heightForText(QString(50, QLatin1Char('x'))), 86);

    auto *bubble = new signBubble(view);
    bubble->setBubbleData(QStringLiteral("<b>赤壁</b>\n火攻")); // measured and drawn without the tags
    EXPECT_EQ(bubble->shownText(), QStringLiteral("赤壁\n火攻"));
    bubble->setBubbleLocation(QPoint(120, 40));
    bubble->showAnimated(true); // animations are off: full size at once
    EXPECT_EQ(bubble->geometry(), QRect(10, 0, 300, 60)); // cut at 0
    EXPECT_EQ(bubble->scale(), 1);
    EXPECT_EQ(bubble->type(), -1);
    EXPECT_TRUE(bubble->rightBtnHidden());
    bubble->setBubbleLocation(QPoint(120, 200));
    bubble->showAnimated(false);
    EXPECT_EQ(bubble->geometry(), QRect(10, 140, 300, 60));
}

TEST_F(SignCalendarViewTest, BubbleTakesTapsOnItsTopLineAndPassesTheRest)
{
    view->reset();
    auto *bubble = new signBubble(view);
    bubble->setTouchDelegate(&recorder);
    bubble->setUrlStr(QStringLiteral("http://example.invalid/a"));
    bubble->setBubbleData(QStringLiteral("诸葛亮借东风活动"));
    bubble->setBubbleLocation(QPoint(100, 250));
    bubble->showAnimated(false);
    const QPoint origin = bubble->pos();

    // A tap near the left of the top line: the link, and the month view hears nothing.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(recorder.links, QStringList{QStringLiteral("http://example.invalid/a")});
    EXPECT_TRUE(recorder.taps.isEmpty());
    // A press that moves more than 5 points is no tap.
    QTest::mousePress(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(bubble, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(recorder.links.size(), 1);
    // Below the top 44 points, or right of the text's one-line width: the month view's.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 50));
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(290, 10));
    EXPECT_EQ(recorder.links.size(), 1);
    ASSERT_EQ(recorder.taps.size(), 2);
    EXPECT_EQ(recorder.taps[0].value(QStringLiteral("PointY")).toInt(), origin.y() + 50);
    EXPECT_EQ(recorder.taps[1].value(QStringLiteral("PointX")).toInt(), origin.x() + 290);
}
