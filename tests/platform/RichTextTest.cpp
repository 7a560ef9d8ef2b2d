/*
 * Tests rich-text parts: AttributedString runs; TextFrame layout of inline objects, line spacing,
 * drawing and very long unbroken text; LinkDetector's matches and its running time on long input;
 * LongPressGestureRecognizer's press timer; EditMenu together with FirstResponder; and
 * Pasteboard's link to the system clipboard. The layout tests use one fixed font, 15-pixel DejaVu
 * Sans, so measured widths can be compared across frames. box() gives attributes for an invisible
 * inline object that the layout test shows to take 20 points of width, 16 above the baseline and 4
 * below it.
 */
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>

#include "../common/TimeLimit.h"
#include "AttributedString.h"
#include "EditMenu.h"
#include "FirstResponder.h"
#include "LinkDetector.h"
#include "LongPressGestureRecognizer.h"
#include "Pasteboard.h"
#include "TextFrame.h"
#include "Timer.h"

namespace {

QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    return f;
}

// The foreground is transparent, so only the object's box takes space and the placeholder
// character is not drawn.
TextAttributes box()
{
    TextAttributes a;
    a.foreground = QColor(Qt::transparent);
    a.inlineObject = TextInlineObject{20, 16, 4};
    return a;
}

TEST(AttributedStringTest, AddedAttributesMergeIntoRunsAndKeepTheRest)
{
    TextAttributes red;
    red.foreground = QColor(Qt::red);
    AttributedString s(QStringLiteral("abcdef"), red);
    TextAttributes under;
    under.underline = true;
    // Underlining characters 2 and 3 of the six splits the text into runs 0-2, 2-4 and 4-6. The
    // middle run keeps the red and adds the underline.
    s.addAttributes(under, 2, 2);
    s.addAttributes(under, 10, 5); // outside: nothing
    const auto runs = s.runs();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1].start, 2);
    EXPECT_EQ(runs[1].length, 2);
    EXPECT_EQ(runs[1].attributes.foreground, QColor(Qt::red));
    EXPECT_TRUE(runs[1].attributes.underline.value_or(false));
    // The last run never had an underline set, so the value is absent rather than false.
    EXPECT_FALSE(runs[2].attributes.underline.has_value());
}

TEST(TextFrameTest, InlineObjectsTakeTheirBoxSideBySide)
{
    AttributedString s(QStringLiteral("ab"));
    s.append(QStringLiteral("."), box());
    s.append(QStringLiteral("."), box());
    s.append(QStringLiteral("cd"));
    TextFrame frame(s, QRectF(0, 0, 200, 100), testFont());
    ASSERT_EQ(frame.lines().size(), 1);
    const TextFrame::Line &line = frame.lines().first();
    QList<TextFrame::Run> objects;
    for (const auto &run : line.runs) {
        if (run.isInlineObject)
            objects << run;
    }
    ASSERT_EQ(objects.size(), 2);
    // "ab" takes indices 0 and 1, so the two boxes are at 2 and 3, and "cd" starts at 4.
    EXPECT_EQ(objects[0].start, 2);
    EXPECT_EQ(objects[1].start, 3);
    EXPECT_NEAR(objects[1].x - objects[0].x, 20, 0.6) << "the box's advance is the object's width";
    // The line grows to hold the box's 16 above and 4 below the baseline.
    EXPECT_GE(line.ascent, 16);
    EXPECT_GE(line.descent, 4);
    // The text after the objects starts where the second box ends.
    EXPECT_NEAR(frame.xForIndex(0, 4) - frame.xForIndex(0, 3), 20, 0.6);
}

TEST(TextFrameTest, OnlyLinesThatFitAreLaidOutAndSizeCountsThemAll)
{
    const AttributedString s(QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"));
    // A height of 0 asks for the full height the text needs at a width of 100.
    const QSizeF whole = TextFrame::suggestedSize(s, QSizeF(100, 0), testFont());
    TextFrame all(s, QRectF(0, 0, 100, whole.height()), testFont());
    ASSERT_GE(all.lines().size(), 3);
    EXPECT_EQ(all.visibleLength(), s.length());
    EXPECT_LE(whole.width(), 100);

    // One line's height plus 1 leaves room for only the first line, so less than the whole text is
    // visible.
    TextFrame one(s, QRectF(0, 0, 100, all.lines().first().rect().height() + 1), testFont());
    EXPECT_EQ(one.lines().size(), 1);
    EXPECT_LT(one.visibleLength(), s.length());
    // Empty text needs no space at all.
    EXPECT_EQ(TextFrame::suggestedSize(AttributedString(), QSizeF(100, 0), testFont()), QSizeF(0, 0));
}

TEST(TextFrameTest, LineSpacingSeparatesLinesAndLineBreaksBreak)
{
    TextAttributes spaced;
    // Left aligned, with 4 points of line spacing and word wrap.
    spaced.paragraph = TextParagraphStyle{Qt::AlignLeft, 4, LineBreakMode::WordWrap};
    const AttributedString tight(QStringLiteral("上\n下"));
    const AttributedString loose(QStringLiteral("上\n下"), spaced);
    TextFrame a(tight, QRectF(0, 0, 200, 200), testFont());
    TextFrame b(loose, QRectF(0, 0, 200, 200), testFont());
    ASSERT_EQ(a.lines().size(), 2);
    ASSERT_EQ(b.lines().size(), 2);
    // The newline gives two lines in both frames. With spacing, the second line sits 4 points
    // lower.
    EXPECT_NEAR(b.lines()[1].origin.y() - a.lines()[1].origin.y(), 4, 0.01);
    // A position on the second line maps to index 2, the character after the newline.
    EXPECT_EQ(b.indexAtPosition(1, 1), 2);
}

TEST(TextFrameTest, DrawsColoursAndUnderlinesOfTheRuns)
{
    // Draws "link" with the given attributes into a white 120x40 image.
    auto draw = [](const TextAttributes &a) {
        QImage image(120, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        TextFrame(AttributedString(QStringLiteral("link"), a), QRectF(0, 0, 120, 40), testFont()).draw(&p);
        return image;
    };
    TextAttributes blue;
    blue.foreground = QColor(Qt::blue);
    TextAttributes underlined = blue;
    underlined.underline = true;
    const QImage plain = draw(blue);
    const QImage lined = draw(underlined);
    EXPECT_NE(plain, lined);
    // Under the base line only the underlined text has ink.
    const int baseline = int(TextFrame(AttributedString(QStringLiteral("link")), QRectF(0, 0, 120, 40), testFont())
                                 .lines().first().origin.y());
    // Counts bluish pixels in the three rows just below the baseline, over the first 40 columns,
    // where "link" is drawn.
    auto inkBelow = [baseline](const QImage &image) {
        int ink = 0;
        for (int y = baseline + 1; y < baseline + 4; ++y)
            for (int x = 0; x < 40; ++x)
                ink += qBlue(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 100;
        return ink;
    };
    EXPECT_EQ(inkBelow(plain), 0);
    EXPECT_GT(inkBelow(lined), 10);
}

TEST(TextFrameTest, LongTextsWithoutBreakOpportunitiesAreLaidOutWithinLimits)
{
    // A line whose first word is far too wide breaks where a short word that is too wide
    // breaks; the whole text is laid out, every character in one line, none wider than 200.
    TextFrame shortWord(AttributedString(QString(40, 'x')), QRectF(0, 0, 200, 1000), testFont());
    ASSERT_GE(shortWord.lines().size(), 2);
    const int perLine = shortWord.lines().first().length;
    const struct {
        const char *name;
        QString text;
        // "好的 " is two characters and a space, so a line that breaks after the space holds 3.
        int firstLine;   // 0: not checked
    } cases[] = {
        {"100,000 \"<\" and a code", QString(100000, '<') + "[x]", 0},
        {"100,000 letters", QString(100000, 'x'), perLine},
        {"a word, then 100,000 letters", QStringLiteral("好的 ") + QString(100000, 'x'), 3},
    };
    for (const auto &c : cases) {
        // runLimited reports whether the work finished within its limits, what it returned and how
        // long it took.
        const LimitedRun run = runLimited([&] {
            const AttributedString text(c.text);
            const QSizeF size = TextFrame::suggestedSize(text, QSizeF(200, 0), testFont());
            TextFrame frame(text, QRectF(0, 0, 200, size.height()), testFont());
            QImage image(220, 400, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            frame.draw(&painter);
            int next = 0;
            for (const TextFrame::Line &line : frame.lines()) {
                // Lines must follow on without gaps or overlaps, each non-empty and no wider than
                // 200, allowing 0.01 for rounding.
                if (line.start != next || line.length <= 0 || line.width > 200.01)
                    return false;
                next += line.length;
            }
            // The lines must cover the whole text, and the frame must use exactly the size
            // suggestedSize predicted.
            return next == c.text.size() && frame.usedSize() == size
                && (c.firstLine == 0 || frame.lines().first().length == c.firstLine);
        });
        // Timings are printed for each case, and only finishing and the result are asserted.
        std::printf("[ timing   ] %s: %lld ms\n", c.name, static_cast<long long>(run.elapsedMs));
        EXPECT_TRUE(run.finished) << c.name << ": did not finish within its limits";
        EXPECT_TRUE(run.passed) << c.name;
    }
}

TEST(LinkDetectorTest, FindsWebAddressesAndPhoneNumbersByTheGrammar)
{
    using LD = LinkDetector;
    // found holds the matched substrings, and urls holds the URLs made from them, in the same
    // order.
    const struct
    {
        QString text;
        LD::Types types;
        QStringList found; // matched texts
        QStringList urls;
    } cases[] = {
        {QStringLiteral("看 http://sl.cn/a?b=1 吧"), LD::Link, {"http://sl.cn/a?b=1"}, {"http://sl.cn/a?b=1"}},
        {QStringLiteral("去www.sanguo.com看看"), LD::Link, {"www.sanguo.com"}, {"http://www.sanguo.com"}},
        {QStringLiteral("www.sanguo.com."), LD::Link, {"www.sanguo.com"}, {"http://www.sanguo.com"}},
        {QStringLiteral("官网 shuanglan.com/news 见"), LD::Link, {"shuanglan.com/news"}, {"http://shuanglan.com/news"}},
        {QStringLiteral("a@b.com"), LD::Link, {}, {}},
        {QStringLiteral("版本1.2.3"), LD::Link, {}, {}},
        {QStringLiteral("电话 138-0013-8000 找我"), LD::PhoneNumber, {"138-0013-8000"}, {"tel:13800138000"}},
        {QStringLiteral("+86 10 1234 5678"), LD::PhoneNumber, {"+86 10 1234 5678"}, {"tel:+861012345678"}},
        {QStringLiteral("编号12345"), LD::PhoneNumber, {}, {}},
        {QStringLiteral("1234567890123456"), LD::PhoneNumber, {}, {}},
        {QStringLiteral("v1234567"), LD::PhoneNumber, {}, {}},
        {QStringLiteral("http://a.cn 13800138000"), LD::Link, {"http://a.cn"}, {"http://a.cn"}},
    };
    for (const auto &c : cases) {
        QStringList found;
        QStringList urls;
        for (const auto &m : LD::detect(c.text, c.types)) {
            found << c.text.mid(m.start, m.length);
            urls << m.url.toString();
        }
        EXPECT_EQ(found, c.found) << c.text.toStdString();
        EXPECT_EQ(urls, c.urls) << c.text.toStdString();
    }
}

TEST(LinkDetectorTest, LongHostileTextIsScannedQuickly)
{
    // Long stretches of letters, digits and periods, then "x." repeated 5000 times. None of it may
    // match.
    const QString text = QString(20000, QLatin1Char('a')) + QString(20000, QLatin1Char('1')) + QString(5000, QLatin1Char('.'))
                         + QStringLiteral("x.").repeated(5000);
    EXPECT_TRUE(LinkDetector::detect(text, LinkDetector::Link | LinkDetector::PhoneNumber).isEmpty());
}

TEST(LongPressTest, RecognisedOnlyWhileTheButtonStaysDown)
{
    QWidget view;
    view.resize(100, 100);
    view.show();
    LongPressGestureRecognizer recognizer(&view);
    QSignalSpy spy(&recognizer, &LongPressGestureRecognizer::recognized);
    // The press must last 1000 ms by default.
    EXPECT_EQ(recognizer.minimumPressDuration(), 1000);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(recognizer.pressTimer(), nullptr);
    // Releasing early removes the timer, and nothing is recognised.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(recognizer.pressTimer(), nullptr);
    EXPECT_EQ(spy.count(), 0);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 30));
    // Firing the timer while the button is down stands in for the wait. The signal's second
    // argument is the press point in global coordinates.
    recognizer.pressTimer()->fire();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toPoint(), view.mapToGlobal(QPoint(20, 30)));
    // A release after recognition emits nothing more.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(spy.count(), 1);
}

class Target : public QWidget, public EditActionTarget
{
public:
    // Refuses only "hidden:", so the menu must leave that item out.
    bool canPerformAction(const QString &action) const override { return action != QLatin1String("hidden:"); }
    // Records the actions the menu hands over, in order.
    void performAction(const QString &action) override { performed << action; }
    QStringList performed;
};

TEST(EditMenuTest, ShowsForTheFirstResponderOnlyAndHandsItTheChosenAction)
{
    QWidget window;
    window.resize(320, 480);
    auto *target = new Target;
    target->setParent(&window);
    target->setGeometry(10, 200, 100, 40);
    EditMenu &menu = EditMenu::shared();
    menu.setMenuItems({{"甲", "a:"}, {"乙", "hidden:"}, {"丙", "c:"}});
    menu.setTargetRect(QRect(5, 5, 1, 1), target);

    // A view that is not shown cannot become first responder, so showing the menu for it does
    // nothing.
    EXPECT_FALSE(FirstResponder::become(target)) << "a view that is not shown cannot become first responder";
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());

    window.show();
    ASSERT_TRUE(FirstResponder::become(target));
    menu.setMenuVisible(true);
    // The second item's action is refused by the target, so only the first and third titles are
    // shown.
    EXPECT_EQ(menu.visibleTitles(), (QStringList{"甲", "丙"}));
    // The menu's buttons are named after their actions.
    auto *button = menu.menuWidget()->findChild<QPushButton *>(QStringLiteral("c:"));
    ASSERT_NE(button, nullptr);
    // Choosing an item closes the menu and passes its action to the target.
    button->click();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(target->performed, QStringList{"c:"});

    menu.setMenuVisible(true);
    FirstResponder::resign(target);
    EXPECT_FALSE(menu.isMenuVisible()) << "resigning closes the menu";
    // With the menu closed, choosing by title fails.
    EXPECT_FALSE(menu.choose(QStringLiteral("甲")));
}

TEST(PasteboardTest, WritesGoToTheClipboardAndAreCounted)
{
    Pasteboard &board = Pasteboard::general();
    const int before = board.changeCount();
    // Each write updates the system clipboard too and raises changeCount by exactly one.
    board.setString(QStringLiteral("诸葛亮 [微笑]"));
    EXPECT_EQ(board.string(), QStringLiteral("诸葛亮 [微笑]"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("诸葛亮 [微笑]"));
    EXPECT_EQ(board.changeCount(), before + 1);
}

} // namespace
