/*
 * Checks that an action sheet shown over the key window reports the tapped button's title and
 * index to its delegate once, then closes and is deleted. It also checks that a delegate deleted
 * while the sheet is up is not called. SetUp turns animations off, so showing and closing finish
 * at once and flushDeletes can run the deferred deletion before QPointer checks.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include "ActionSheet.h"
#include "Button.h"
#include "Environment.h"
#include "Window.h"

namespace {

// deleteLater only posts a DeferredDelete event, so dispatching those events here is what lets a
// QPointer turn null before the test checks it.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Recorder : QObject, ActionSheetDelegate
{
    QList<std::pair<QString, int>> answers;
    void actionSheet(ActionSheet *sheet, int index) override
    {
        // The title is read back through the sheet, so a wrong index shows up as a mismatched
        // pair.
        answers.append({sheet->buttonTitleAtIndex(index), index});
    }
};

class ActionSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment::instance().setAnimationsEnabled(false);
        window.makeKeyAndVisible();
    }
    Window window;
};

TEST_F(ActionSheetTest, AnswersWithTheIndexOfTheTappedButtonAndGoesAway)
{
    Recorder recorder;
    QPointer<ActionSheet> sheet = new ActionSheet(QStringLiteral("http://example.org/"), &recorder);
    EXPECT_EQ(sheet->addButtonWithTitle(QStringLiteral("Open in Safari")), 0);
    EXPECT_EQ(sheet->addButtonWithTitle(QStringLiteral("Mail Link to this Page")), 1);
    // Cancel is the third button added, index 2, which buttonAt(2) below fetches.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(QStringLiteral("Cancel")));
    sheet->show();

    ASSERT_EQ(ActionSheet::visibleSheet(), sheet);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_TRUE(sheet->isVisible());
    // The buttons stack from the bottom of the screen, cancel last.
    Button *safari = sheet->buttonAt(0);
    Button *cancel = sheet->buttonAt(2);
    ASSERT_TRUE(safari && cancel);
    // A smaller y is higher on the window, so Safari sits above cancel. Cancel lying below the
    // middle shows the stack rises from the bottom.
    EXPECT_LT(safari->mapTo(&window, QPoint()).y(), cancel->mapTo(&window, QPoint()).y());
    EXPECT_GT(cancel->mapTo(&window, QPoint()).y(), window.height() / 2);

    sheet->tapButton(1);
    EXPECT_EQ(recorder.answers, (QList<std::pair<QString, int>>{{QStringLiteral("Mail Link to this Page"), 1}}));
    EXPECT_EQ(ActionSheet::visibleSheet(), nullptr);
    sheet->tapButton(0); // a closed sheet answers nothing more
    EXPECT_EQ(recorder.answers.size(), 1);
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(ActionSheetTest, ADelegateThatIsGoneIsNotCalled)
{
    auto *recorder = new Recorder;
    auto *sheet = new ActionSheet(QString(), recorder);
    sheet->addButtonWithTitle(QStringLiteral("Cancel"));
    sheet->show();
    delete recorder;
    sheet->tapButton(0); // must not reach the deleted delegate
    flushDeletes();
    // The sheet still closes, leaving no visible sheets, even though nobody was answered.
    EXPECT_TRUE(ActionSheet::visibleSheets().isEmpty());
}

} // namespace
