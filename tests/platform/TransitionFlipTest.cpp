#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "Environment.h"
#include "Transition.h"

namespace {

// A view with two layers filling it, as a screen with its list and its map.
struct TwoLayers
{
    TwoLayers()
    {
        view.resize(320, 416);
        bottom = new QWidget(&view);
        top = new QWidget(&view);
        for (QWidget *w : {bottom, top})
            w->setGeometry(view.rect());
        view.show();
    }
    QWidget view;
    QWidget *bottom;
    QWidget *top;
};

class TransitionFlipTest : public ::testing::Test
{
protected:
    void TearDown() override { Environment::instance().setAnimationsEnabled(true); }
};

} // namespace

TEST_F(TransitionFlipTest, SwapsTheLayersAtOnceWithoutAnimation)
{
    for (const bool animationsOn : {false, true}) {
        Environment::instance().setAnimationsEnabled(animationsOn);
        TwoLayers layers;
        ASSERT_TRUE(Transition::isAbove(layers.top, layers.bottom));
        int done = 0;
        // Off for the whole app, or off for this call.
        Transition *t = Transition::flip(&layers.view, layers.top, layers.bottom, animationsOn ? false : true,
                                         [&] { ++done; }, &layers.view);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(Transition::isAbove(layers.bottom, layers.top));
        // Back again; the order of the arguments does not matter.
        Transition::flip(&layers.view, layers.top, layers.bottom, false, {}, &layers.view);
        EXPECT_TRUE(Transition::isAbove(layers.top, layers.bottom));
        EXPECT_EQ(layers.view.children().size(), 2) << "nothing is left over the view";
    }
}

TEST_F(TransitionFlipTest, AnimatedFlipDrawsOverTheViewUntilItEnds)
{
    Environment::instance().setAnimationsEnabled(true);
    TwoLayers layers;
    int done = 0;
    QPointer<Transition> t = Transition::flip(&layers.view, layers.top, layers.bottom, true, [&] { ++done; }, &layers.view);
    ASSERT_TRUE(t);
    // The new order holds at once, so the caller can show and hide its layers.
    EXPECT_TRUE(Transition::isAbove(layers.bottom, layers.top));
    QPointer<QWidget> cover = t->cover();
    ASSERT_TRUE(cover);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_TRUE(Transition::isAbove(cover, layers.bottom)) << "drawn over both layers";
    EXPECT_EQ(cover->geometry(), layers.view.rect());
    EXPECT_EQ(done, 0);

    // It runs its 0.3 s on its own; a test finishes it early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));
    EXPECT_TRUE(cover.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t.isNull());

    QPointer<Transition> again = Transition::flip(&layers.view, layers.top, layers.bottom, true, [&] { ++done; }, &layers.view);
    ASSERT_TRUE(again);
    again->finishNow();
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(Transition::isAbove(layers.top, layers.bottom));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(layers.view.children().size(), 2);
}
