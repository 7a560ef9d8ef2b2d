/*
 * Checks the single shared toast. Showing text while a toast shows reuses that toast with the new
 * text, a 2000 ms timer hides it, and the last shown text stays readable after the hide. Long
 * texts are cut to at most four lines ending in an ellipsis, at two screen heights. Each test
 * fires the timer at the end so that no toast stays showing.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "Environment.h"
#include "ScreenGallery.h"
#include "Toast.h"
#include "Window.h"

namespace {

TEST(Toast, ReplacesTheShowingOneAndHidesAfterTwoSeconds)
{
    Window window;
    window.makeKeyAndVisible();

    Toast::show(QStringLiteral("第一条"));
    // Kept to check that the second show reuses this toast instead of making another.
    Toast *first = Toast::current();
    Toast::show(QStringLiteral("暂未开放，尽请期待"));
    EXPECT_EQ(Toast::current(), first) << "one toast at a time, nothing queued";
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));
    EXPECT_EQ(Toast::current()->text(), QStringLiteral("暂未开放，尽请期待"));
    EXPECT_TRUE(Toast::isShowing());
    EXPECT_TRUE(Toast::timer()->isActive());
    EXPECT_EQ(Toast::timer()->interval(), 2000);

    // At the bottom of the window, centred.
    const QRect g = Toast::current()->geometry();
    // QRect's bottom is inclusive, hence the + 1: the toast's lower edge sits BottomMargin above
    // the window's.
    EXPECT_EQ(g.bottom() + 1, window.height() - Toast::BottomMargin);
    // Within 1 px, allowing for halving an odd width.
    EXPECT_LE(qAbs(g.center().x() - window.width() / 2), 1);

    // Fires the hide timer now instead of waiting 2000 ms; lastText survives the hide.
    Toast::fireTimer();
    EXPECT_FALSE(Toast::isShowing());
    EXPECT_EQ(Toast::lastText(), QStringLiteral("暂未开放，尽请期待"));

    // Markup in a toast is shown as it is.
    Toast::show(QStringLiteral("<b>x</b>"));
    // Plain text format, so "<b>x</b>" shows with its tags.
    EXPECT_EQ(Toast::current()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(Toast::isShowing());
    Toast::fireTimer();
}

TEST(Toast, LongMessageShowsAtMostFourLinesEndingInAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    // Cases: one character repeated 200000 times with no break point, a word and a space repeated,
    // 100000 short lines, and five short lines, one more than fits.
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"no break points", QString(200000, QChar(0x957F))},
        {"words", QStringLiteral("attack ").repeated(200000 / 7)},
        {"line breaks", QStringLiteral("x\n").repeated(100000)},
        {"a few long lines", QStringLiteral("第一行\n第二行\n第三行\n第四行\n第五行")},
    };
    // Runs each case at both screen heights; the screen height is set before the window is made.
    for (const int height : {480, 568}) {
        Environment::instance().setScreenHeight(height);
        Window window;
        window.makeKeyAndVisible();
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(height));
            Toast::show(c.text);
            Toast *toast = Toast::current();
            EXPECT_EQ(Toast::lastText(), c.text);
            const QString shown = toast->text();
            EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.right(20).toStdString();
            EXPECT_LE(shown.count(QLatin1Char('\n')), 3);
            // The first shown line must be where the text begins.
            EXPECT_TRUE(c.text.startsWith(shown.left(shown.indexOf(QLatin1Char('\n')))));
            const QMargins m = toast->contentsMargins();
            // The toast must be shorter than five line spacings plus its margins, so it is no more
            // than four lines tall.
            EXPECT_LT(toast->height(), 5 * toast->fontMetrics().lineSpacing() + m.top() + m.bottom());
            EXPECT_LE(toast->width(), window.width() - 40);
            EXPECT_GE(toast->y(), 0);
            // Only the first case is saved as a gallery image, once per height.
            if (&c == &cases[0])
                ScreenGallery::save(&window, QStringLiteral("toast_long_%1").arg(height));
        }
        Toast::fireTimer();
    }
    // Restores the 480 px screen height for what follows.
    Environment::instance().setScreenHeight(480);

    // What fits in four lines shows as it is.
    Window window;
    window.makeKeyAndVisible();
    const QString four = QStringLiteral("第一行\n第二行\n第三行\n第四行");
    Toast::show(four);
    EXPECT_EQ(Toast::current()->text(), four);
    Toast::fireTimer();
}

} // namespace
