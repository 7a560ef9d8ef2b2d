/*
 * Exercises ScrollView with Qt Test input and gtest checks. The fixture builds a paging scroll
 * view of side-by-side 304-point pages in a window. Recorder turns delegate callbacks into tags,
 * and drag() sends a press, four moves and a release. SetUp switches animations off so drags,
 * flicks and animated offsets are finished when the call returns and can be checked straight away.
 * The tests cover children moving into the content view, paging, taking a press away from a
 * button, nested views choosing by direction, offsets set by code, the wheel, and content taller
 * than QWIDGETSIZE_MAX.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Environment.h"
#include "ScrollView.h"

namespace {

// Each callback becomes a short tag in calls, so a test can compare the whole order of end events
// with one QStringList. The dragging tag gets a trailing plus when deceleration will follow.
struct Recorder : ScrollViewDelegate
{
    QStringList calls;
    void scrollViewDidEndDecelerating(ScrollView *) override { calls << QStringLiteral("decelerated"); }
    void scrollViewDidEndScrollingAnimation(ScrollView *) override { calls << QStringLiteral("animated"); }
    void scrollViewDidEndDragging(ScrollView *, bool willDecelerate) override
    {
        calls << (willDecelerate ? QStringLiteral("dragged+") : QStringLiteral("dragged"));
    }
};

class ScrollViewTest : public ::testing::Test
{
protected:
    // Environment is a shared instance, so TearDown must switch animations back on or later tests
    // would inherit the setting.
    void SetUp() override { Environment::instance().setAnimationsEnabled(false); }
    void TearDown() override { Environment::instance().setAnimationsEnabled(true); }

    // A 304 x 160 pager of `pages` pages, each holding a button, shown in a window.
    ScrollView *pager(int pages)
    {
        // The 304 by 160 view placed at (8, 8) fits inside this 320 by 200 window.
        window.resize(320, 200);
        auto *sv = new ScrollView(&window);
        sv->setGeometry(8, 8, 304, 160);
        sv->setPagingEnabled(true);
        sv->setDelegate(&recorder);
        for (int i = 0; i < pages; ++i) {
            auto *b = new QPushButton(QString::number(i));
            // Page i starts at x = i * 304, one view width apart, so resting on page n means
            // offset n * 304. With 3 pages the content is 912 wide and the largest offset is 912 -
            // 304 = 608.
            b->setGeometry(i * 304, 0, 304, 160);
            sv->addSubview(b);
        }
        sv->setContentSize(QSize(pages * 304, 160));
        window.show();
        return sv;
    }

    // Drags from the middle of w by dx, dy in small steps, as a quick flick.
    static void drag(QWidget *w, int dx, int dy)
    {
        // Points are in w's own coordinates and events go to w itself, so dragging a button sends
        // the press to the button first.
        QPoint p = w->rect().center();
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        // The steps are equal fractions of the move, e.g. dx = -40 gives -10, -20, -30, -40. At i
        // = 4 the product is divided exactly, so the last move always reaches the full dx.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(w, p + QPoint(dx * i / 4, dy * i / 4));
        QTest::mouseRelease(w, Qt::LeftButton, {}, p + QPoint(dx, dy));
    }

    // Every scroll view made by pager() is a child of window and is destroyed with it.
    QWidget window;
    Recorder recorder;
};

} // namespace

TEST_F(ScrollViewTest, ChildrenOfALayoutBecomeSubviewsAtTheirPlaces)
{
    ScrollView sv;
    sv.resize(320, 460);
    // A child created with the scroll view as parent, as a layout would, is expected to be moved
    // into contentView with its geometry unchanged.
    auto *label = new QWidget(&sv); // as a layout makes it: the scroll view is the parent
    label->setGeometry(10, 500, 100, 40);
    auto *hidden = new QWidget(&sv);
    hidden->hide();
    sv.setContentSize(QSize(320, 590));
    sv.show();

    // The hidden child counts as a subview too, and the move does not show it.
    EXPECT_EQ(sv.subviews().size(), 2);
    EXPECT_EQ(label->parentWidget(), sv.contentView());
    EXPECT_EQ(label->geometry(), QRect(10, 500, 100, 40));
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    // The largest offset is content minus viewport: 590 - 460 = 130 down and 320 - 320 = 0 across.
    EXPECT_EQ(sv.maximumContentOffset(), QPoint(0, 130));

    sv.setContentOffset(QPoint(0, 130));
    // At offset 130 the label's content y of 500 lands at 500 - 130 = 370 in the scroll view.
    EXPECT_EQ(label->mapTo(&sv, QPoint(0, 0)), QPoint(10, 370));

    sv.removeAllSubviews();
    EXPECT_TRUE(sv.subviews().isEmpty());
}

TEST_F(ScrollViewTest, FlicksComeToRestOnPagesAndReportTheEnd)
{
    ScrollView *sv = pager(3);
    struct Step { int dx; int page; };
    // Each step pairs a drag dx with the page it should rest on, starting from page 0. A 40-point
    // flick moves one page. -200 from page 2 stays there because 608 is the largest offset, and
    // 300 from page 1 can only reach page 0.
    const Step steps[] = {{-40, 1}, {-40, 2}, {-200, 2}, {40, 1}, {300, 0}};
    for (const Step &s : steps) {
        // Cleared each round, so after the loop calls holds only the last flick's callbacks.
        recorder.calls.clear();
        drag(sv, s.dx, 0);
        // Streaming dx into the failure message shows which step failed.
        EXPECT_EQ(sv->contentOffset(), QPoint(s.page * 304, 0)) << s.dx;
        EXPECT_FALSE(sv->isDragging());
    }
    // The last flick went from page 1 to page 0.
    EXPECT_EQ(recorder.calls, QStringList({QStringLiteral("dragged+"), QStringLiteral("decelerated")}));
}

TEST_F(ScrollViewTest, DragOverAButtonTakesThePressAwayButATapStillClicks)
{
    ScrollView *sv = pager(2);
    // The buttons are expected in the order they were added, so first() is page 0's button.
    auto *first = qobject_cast<QPushButton *>(sv->subviews().first());
    QSignalSpy clicks(first, &QPushButton::clicked);

    // The drag starts on the button itself. Once it moves, the scroll view must take the press
    // over: the button neither clicks nor stays down, and the 60-point flick still pages to 304.
    drag(first, -60, 0);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(sv->contentOffset(), QPoint(304, 0));
    EXPECT_FALSE(first->isDown());

    // Back on page 0 the button is under the click again. A press and release with no movement
    // must still reach it.
    sv->setContentOffset(QPoint(0, 0));
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ScrollViewTest, InnermostViewThatCanMoveAlongTheDragTakesIt)
{
    window.resize(320, 300);
    auto *outer = new ScrollView(&window);
    outer->setGeometry(0, 0, 320, 300);
    auto *inner = new ScrollView;
    // Inner's content is two pages wide and only its own height, so it can move only across.
    // Outer's 590-high content in a 300-high view lets outer move only down, by up to 290.
    inner->setGeometry(8, 8, 304, 160);
    inner->setPagingEnabled(true);
    inner->setContentSize(QSize(608, 160));
    outer->addSubview(inner);
    outer->setContentSize(QSize(320, 590));
    window.show();

    drag(inner, 0, -50); // vertical: only the outer view scrolls that way
    EXPECT_EQ(inner->contentOffset(), QPoint(0, 0));
    EXPECT_EQ(outer->contentOffset().x(), 0);
    EXPECT_GT(outer->contentOffset().y(), 0);

    const QPoint outerBefore = outer->contentOffset();
    // A horizontal drag over the same spot goes to inner, which can move that way, and outer keeps
    // its offset.
    drag(inner, -50, 0);
    EXPECT_EQ(inner->contentOffset(), QPoint(304, 0));
    EXPECT_EQ(outer->contentOffset(), outerBefore);
}

TEST_F(ScrollViewTest, OffsetsSetByCode)
{
    ScrollView *sv = pager(3);
    // With animations off, an animated set lands at once and the delegate still hears that the
    // animation ended.
    sv->setContentOffset(QPoint(608, 0), true);
    EXPECT_EQ(sv->contentOffset(), QPoint(608, 0));
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("animated")});

    recorder.calls.clear();
    // animateContentOffset also jumps at once when animations are off, but unlike setContentOffset
    // with true it sends no delegate callback.
    sv->animateContentOffset(QPoint(304, 0), 1000);
    EXPECT_EQ(sv->contentOffset(), QPoint(304, 0));
    EXPECT_TRUE(recorder.calls.isEmpty());

    // With animations on the offset moves over time and lands where it was sent.
    Environment::instance().setAnimationsEnabled(true);
    // isAnimating straight after the call shows the move is not finished at once. qWaitFor then
    // runs the event loop for up to 2 seconds until the offset arrives.
    sv->animateContentOffset(QPoint(0, 0), 30);
    EXPECT_TRUE(sv->isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sv->contentOffset() == QPoint(0, 0); }, 2000));
}

TEST_F(ScrollViewTest, WheelScrollsWithinTheContent)
{
    ScrollView sv;
    sv.resize(320, 460);
    sv.setContentSize(QSize(320, 590));
    sv.show();
    // An angleDelta of -1200 is ten 120-unit notches downward, far more than the 130 points of
    // room. The offset is expected to stop at the largest value, 590 - 460 = 130.
    QWheelEvent down(QPointF(10, 10), sv.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120 * 10),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&sv, &down);
    EXPECT_EQ(sv.contentOffset(), QPoint(0, 130));
}

TEST_F(ScrollViewTest, AContentTallerThanAWidgetShowsEverySubviewAtItsPlace)
{
    // Three buttons along 40 million points: the top, the middle and the end of the content.
    window.resize(320, 480);
    auto *sv = new ScrollView(&window);
    sv->setGeometry(0, 0, 320, 460);
    // 40 million is above QWIDGETSIZE_MAX (16,777,215). The content view cannot be that tall, so
    // it is placed using contentOrigin instead.
    const int height = 40'000'000;
    sv->setContentSize(QSize(320, height));
    window.show();
    const int places[] = {10, 20'000'000, height - 100};
    QList<QPushButton *> buttons;
    for (const int y : places) {
        auto *b = new QPushButton(QString::number(y));
        // Subview geometry is in content-view coordinates, which are content coordinates minus
        // contentOrigin, so y minus the origin puts the button at content y.
        b->setGeometry(0, y - sv->contentOrigin().y(), 320, 50);
        sv->addSubview(b);
        buttons << b;
    }
    // Scrolled to each, from far away and back: the button there shows, and every button keeps
    // its place in the content.
    for (const int round : {0, 1}) {
        // The order 2, 0, 1, 2, 1, 0 reaches each place both from far away and from a neighbour.
        // The second round catches state left over from the first.
        for (int i : {2, 0, 1, 2, 1, 0}) {
            // Puts the target button 200 points below the top of the view, e.g. the middle one at
            // offset 19,999,800.
            sv->setContentOffset(QPoint(0, places[i] - 200));
            EXPECT_LE(sv->contentView()->height(), QWIDGETSIZE_MAX);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(buttons[j]->y() + sv->contentOrigin().y(), places[j]) << round << " " << i << " " << j;
            QPushButton *b = buttons[i];
            EXPECT_FALSE(b->visibleRegion().isEmpty()) << "at " << places[i];
            EXPECT_EQ(b->mapTo(sv, QPoint(0, 0)), QPoint(0, 200)) << "at " << places[i];
            QSignalSpy clicks(b, &QPushButton::clicked);
            // (160, 220) is 20 points into the 50-point button that sits at y 200, so this checks
            // that hit testing reaches the right button at large offsets.
            QTest::mouseClick(sv->childAt(QPoint(160, 220)), Qt::LeftButton);
            EXPECT_EQ(clicks.size(), 1) << "at " << places[i];
        }
    }
    // Shrunk to an ordinary height, the content view shows it all from the top again.
    sv->setContentSize(QSize(320, 2000));
    sv->setContentOffset(QPoint(0, 0));
    // Once the content fits a widget again, the origin returns to zero and the content view covers
    // the whole content, so widget y equals content y.
    EXPECT_EQ(sv->contentOrigin(), QPoint(0, 0));
    EXPECT_EQ(sv->contentView()->geometry(), QRect(0, 0, 320, 2000));
    EXPECT_EQ(buttons[0]->y(), 10);
}
