/*
 * Checks a bottom sheet presented from the root screen, with animations off so it appears at once
 * and calls its completion. The presented screen's appear callbacks are logged, and its view is
 * pinned to the bottom of the window at the requested height. A click on the dimmed area above
 * closes it, logging the disappear callbacks before the delegate. Deferred deletion then removes
 * both the sheet and its screen. A click on the sheet itself keeps it open, and deleting the
 * presenter closes it.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "BottomSheet.h"
#include "Environment.h"
#include "ViewController.h"
#include "Window.h"

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each appearance callback is logged with the screen's name into a shared list, so the order
// across screens and the delegate can be compared.
struct Screen : ViewController
{
    Screen(const QString &name, QStringList *log) : m_name(name), m_log(log) {}
    void viewWillAppear(bool) override { m_log->append(m_name + QStringLiteral(":willAppear")); }
    void viewDidAppear(bool) override { m_log->append(m_name + QStringLiteral(":didAppear")); }
    void viewWillDisappear(bool) override { m_log->append(m_name + QStringLiteral(":willDisappear")); }
    void viewDidDisappear(bool) override { m_log->append(m_name + QStringLiteral(":didDisappear")); }
    QString m_name;
    QStringList *m_log;
};

struct Delegate : QObject, BottomSheetDelegate
{
    QStringList *log = nullptr;
    void customModalViewControllerDidDismiss(BottomSheet *) override { log->append(QStringLiteral("delegate:dismissed")); }
};

class BottomSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        home = new Screen(QStringLiteral("home"), &log);
        window.setRootViewController(home);
        window.makeKeyAndVisible();
        delegate.log = &log;
        // The log is cleared after home becomes root, so its own appearance entries stay out of
        // later comparisons.
        log.clear();
    }
    QStringList log;
    Window window;
    Screen *home = nullptr;
    Delegate delegate;
};

TEST_F(BottomSheetTest, RisesFromTheBottomAndClosesOnATapOnTheDimmedScreen)
{
    QPointer<Screen> sheetScreen = new Screen(QStringLiteral("sheet"), &log);
    bool completed = false;
    QPointer<BottomSheet> sheet = BottomSheet::present(home, sheetScreen, 160, 0.2, &delegate, [&] { completed = true; });
    ASSERT_TRUE(sheet);
    // The completion has already run by the time present returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(log, QStringList({"sheet:willAppear", "sheet:didAppear"}));
    EXPECT_EQ(BottomSheet::containing(sheetScreen), sheet);

    const QRect frame(sheetScreen->view()->mapTo(&window, QPoint()), sheetScreen->view()->size());
    // The window is 320 wide, so the sheet spans the full width across the bottom 160 points.
    EXPECT_EQ(frame, QRect(0, window.height() - 160, 320, 160));
    EXPECT_TRUE(sheetScreen->view()->isVisible());

    log.clear();
    // y 40 lies above the sheet, which starts 160 points from the bottom.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 40)); // above the sheet
    EXPECT_EQ(log, QStringList({"sheet:willDisappear", "sheet:didDisappear", "delegate:dismissed"}));
    EXPECT_EQ(BottomSheet::containing(sheetScreen), nullptr);
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(sheetScreen.isNull());
}

TEST_F(BottomSheetTest, ATapOnTheSheetItselfKeepsItOpen)
{
    auto *sheetScreen = new Screen(QStringLiteral("sheet"), &log);
    QPointer<BottomSheet> sheet = BottomSheet::present(home, sheetScreen, 160, 0.2, &delegate);
    // Here y is height - 80, the middle of the 160-point sheet, so the click lands on it.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, window.height() - 80));
    EXPECT_EQ(BottomSheet::containing(sheetScreen), sheet);
    sheet->dismiss();
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(BottomSheetTest, ClosesWhenThePresenterGoesAway)
{
    auto *presenter = new Screen(QStringLiteral("browser"), &log);
    // The presenter is a plain child of the content view, not the root, so deleting it does not
    // touch the window's root screen.
    presenter->view()->setParent(window.contentView());
    QPointer<Screen> sheetScreen = new Screen(QStringLiteral("sheet"), &log);
    QPointer<BottomSheet> sheet = BottomSheet::present(presenter, sheetScreen, 160, 0.2, &delegate);
    delete presenter;
    // The sheet leaves the visible list as soon as the presenter is deleted, before any deferred
    // deletion runs.
    EXPECT_TRUE(BottomSheet::visibleSheets().isEmpty());
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(sheetScreen.isNull());
}

} // namespace
