/*
 * Checks PageControl and TextField through their public behaviour only. PageControl keeps its
 * current page inside the page count, both when the page is set and when the count shrinks. A
 * click on the right or left half steps one page, and valueChanged is emitted only when the page
 * really changes. TextField hands both Return and Enter to its delegate's textFieldShouldReturn,
 * and neither key changes the text.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "PageControl.h"
#include "TextField.h"

TEST(PageControl, KeepsTheCurrentPageWithinThePages)
{
    struct Case { int pages; int set; int expected; };
    // Each case is {pages, set, expected}. With 0 pages the page stays 0. With 3 pages, 7 is
    // clamped to the last index, 2, and -1 is clamped to 0.
    const Case cases[] = {{0, 3, 0}, {1, 1, 0}, {3, 2, 2}, {3, 7, 2}, {3, -1, 0}};
    for (const Case &c : cases) {
        PageControl pc;
        pc.setNumberOfPages(c.pages);
        pc.setCurrentPage(c.set);
        // Streaming the page count and the requested page names the failing case in the message.
        EXPECT_EQ(pc.currentPage(), c.expected) << c.pages << " " << c.set;
    }
    PageControl pc;
    pc.setNumberOfPages(5);
    pc.setCurrentPage(4);
    pc.setNumberOfPages(2); // fewer pages pull the current one in
    // 5 pages at index 4, then shrunk to 2 pages: the last valid index is 1.
    EXPECT_EQ(pc.currentPage(), 1);
}

TEST(PageControl, ClickOnEitherHalfStepsOnePage)
{
    PageControl pc;
    pc.resize(100, 36);
    pc.setNumberOfPages(3);
    pc.show();
    QList<int> reported;
    QObject::connect(&pc, &PageControl::valueChanged, [&](int p) { reported << p; });
    // On the 100-point-wide control, x 80 lies in the right half, which steps forward; x 10 on the
    // later click lies in the left half and steps back.
    QTest::mouseClick(&pc, Qt::LeftButton, {}, QPoint(80, 18));
    QTest::mouseClick(&pc, Qt::LeftButton, {}, QPoint(80, 18));
    QTest::mouseClick(&pc, Qt::LeftButton, {}, QPoint(80, 18)); // already on the last page
    QTest::mouseClick(&pc, Qt::LeftButton, {}, QPoint(10, 18));
    // The third right click emits nothing because the page is already the last one, so only three
    // values are recorded.
    EXPECT_EQ(reported, QList<int>({1, 2, 1}));
    EXPECT_EQ(pc.currentPage(), 1);
}

TEST(TextField, ReturnGoesToTheDelegateOnly)
{
    struct Delegate : TextFieldDelegate
    {
        QStringList texts;
        // Records the text and gives up focus; the test then expects both key presses to be
        // recorded.
        bool textFieldShouldReturn(TextField *field) override
        {
            texts << field->text();
            field->resignFirstResponder();
            return true;
        }
    } delegate;
    TextField field;
    field.show();
    field.activateWindow();
    field.setDelegate(&delegate);
    field.becomeFirstResponder();
    QTest::keyClicks(&field, QStringLiteral("guanyu"));
    QTest::keyClick(&field, Qt::Key_Return);
    // QTest delivers the key straight to the widget, so the keypad Enter still reaches the
    // delegate after it has resigned first responder.
    QTest::keyClick(&field, Qt::Key_Enter);
    EXPECT_EQ(delegate.texts, QStringList({QStringLiteral("guanyu"), QStringLiteral("guanyu")}));
    // Neither key adds anything to the text.
    EXPECT_EQ(field.text(), QStringLiteral("guanyu"));
}
