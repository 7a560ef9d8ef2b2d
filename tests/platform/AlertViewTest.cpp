/*
 * Checks alert views in several ways. A tapped button passes its index, its title and the alert's
 * tag to the delegate. The alert covers the whole window with its box centred, then closes and is
 * deleted once deferred deletions run. A deleted delegate or a dismissal made in code reaches no
 * delegate, but the clicked signal still fires. A 5,000-character message scrolls inside a box
 * kept clear of the window edges, while every button stays on screen, uncovered and clickable.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "AlertView.h"
#include "Button.h"
#include "ScrollView.h"
#include "Window.h"

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each callback is stored in three parallel lists, so a single answer can be compared by index,
// title and tag.
class Answers : public QObject, public AlertViewDelegate
{
public:
    void alertView(AlertView *alert, int index) override
    {
        answers.append(index);
        titles.append(alert->buttonTitleAtIndex(index));
        tags.append(alert->tag());
    }
    QList<int> answers;
    QStringList titles;
    QList<int> tags;
};

class AlertViewTest : public ::testing::Test
{
protected:
    void SetUp() override { window.makeKeyAndVisible(); }
    Window window;
};

TEST_F(AlertViewTest, TappedButtonIndexReachesTheDelegate)
{
    // Each case gives the cancel title, the other titles, the index tapped and the title expected
    // there. With a cancel button it takes index 0 and the others follow, so tapping 2 in the last
    // case hits the second other. With a null cancel, the first other is index 0.
    const struct
    {
        QString cancel;
        QStringList others;
        int tap;
        QString title;
    } cases[] = {
        {QStringLiteral("取消"), {QStringLiteral("开始下载")}, 1, QStringLiteral("开始下载")},
        {QStringLiteral("取消"), {QStringLiteral("开始下载")}, 0, QStringLiteral("取消")},
        {QString(), {QStringLiteral("确定")}, 0, QStringLiteral("确定")},
        {QStringLiteral("取消"), {QStringLiteral("一"), QStringLiteral("二")}, 2, QStringLiteral("二")},
    };
    for (const auto &c : cases) {
        Answers delegate;
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("有新的数据更新"), &delegate, c.cancel, c.others);
        alert->setTag(5);
        QPointer<AlertView> alive = alert;
        alert->show();
        ASSERT_EQ(AlertView::visibleAlert(), alert);
        // A null cancel string means no cancel button, which reports as -1.
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel.isNull() ? -1 : 0);
        // Centred over the window, and shown over all of it.
        EXPECT_EQ(alert->geometry(), window.rect());
        const QRect box = alert->findChild<QWidget *>(QStringLiteral("alertBox"))->geometry();
        // One pixel of slack allows for rounding when the box and window heights differ by an odd
        // amount.
        EXPECT_LE(qAbs(box.center().y() - window.rect().center().y()), 1);

        alert->tapButton(c.tap);
        EXPECT_EQ(delegate.answers, QList<int>({c.tap}));
        EXPECT_EQ(delegate.titles, QStringList({c.title}));
        // The tag was set before show, and the delegate reads it from the alert it is handed.
        EXPECT_EQ(delegate.tags, QList<int>({5}));
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
        flushDeletes();
        EXPECT_TRUE(alive.isNull());
    }
}

TEST_F(AlertViewTest, GoneDelegateAndProgrammaticDismissalAnswerNobody)
{
    auto *delegate = new Answers;
    auto *alert = new AlertView(QStringLiteral("提示"), QString(), delegate, QStringLiteral("确定"));
    alert->show();
    delete delegate;
    int signalled = -1;
    // The signal is connected after the delegate is gone, to show the tap still emits clicked even
    // though no delegate is called.
    QObject::connect(alert, &AlertView::clicked, [&](int i) { signalled = i; });
    alert->tapButton(0);
    EXPECT_EQ(signalled, 0) << "the signal still reports";

    Answers kept;
    auto *second = new AlertView(QStringLiteral("提示"), QString(), &kept, QStringLiteral("确定"));
    second->show();
    // A dismissal in code with a button index leaves the delegate uncalled, yet the alert still
    // leaves the visible list.
    second->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(kept.answers.isEmpty());
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    flushDeletes();
}

TEST_F(AlertViewTest, LongMessageScrollsInsideTheScreenAndTheButtonsStayTappable)
{
    // A server's offer of 5,000 characters on the 480-point screen.
    const QString message = QStringLiteral("图鉴数据有更新，").repeated(625);
    // This runs once with one extra button and once with cancel alone, so both button layouts are
    // checked.
    for (const QStringList &others : {QStringList{QStringLiteral("开始下载")}, QStringList{}}) {
        Answers delegate;
        auto *alert = new AlertView(QStringLiteral("提示"), message, &delegate, QStringLiteral("取消"), others);
        alert->show();
        const QWidget *box = alert->findChild<QWidget *>(QStringLiteral("alertBox"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(window.rect().adjusted(10, 10, -10, -10).contains(box->geometry())) << "a margin all round";

        auto *texts = alert->findChild<ScrollView *>(QStringLiteral("alertTexts"));
        ASSERT_TRUE(texts);
        // Content more than three times the visible height shows the text scrolls instead of
        // stretching the box. The next check keeps the visible part larger than a sliver.
        EXPECT_GT(texts->contentSize().height(), texts->height() * 3) << "the message scrolls";
        EXPECT_GT(texts->height(), 100);
        // The wheel reaches the end of the message.
        for (int i = 0; i < 1000 && texts->contentOffset() != texts->maximumContentOffset(); ++i) {
            QWheelEvent wheel(QPointF(10, 10), texts->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(texts, &wheel);
        }
        EXPECT_EQ(texts->contentOffset(), texts->maximumContentOffset());

        // Every button is on screen, and a click where it shows reaches it.
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            Button *b = alert->buttonAt(i);
            ASSERT_TRUE(b);
            const QRect onWindow(b->mapTo(&window, QPoint(0, 0)), b->size());
            EXPECT_TRUE(window.rect().contains(onWindow)) << i;
            // childAt returning the button itself means no other widget lies over its centre.
            EXPECT_EQ(window.childAt(onWindow.center()), b) << i;
        }
        // The last index is 1 with the extra button and 0 when cancel is the only one.
        const int last = alert->numberOfButtons() - 1;
        Button *b = alert->buttonAt(last);
        QWidget *under = window.childAt(b->mapTo(&window, b->rect().center()));
        ASSERT_EQ(under, b);
        // A real mouse click, not tapButton, so the path goes through event delivery to the
        // button.
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        EXPECT_EQ(delegate.answers, QList<int>({last}));
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
        flushDeletes();
    }
}

} // namespace
