/*
 * Exercises the chat label that draws coded text with inline emoticon pictures: link detection and
 * styling, picture placement and clipping, fitting size, tap and long-press handling, shadow and
 * highlight drawing, the long-press menu, layout caching and the plain text properties. Tests
 * build the label's text through setMessage, which runs the markup parser and applies one font and
 * paragraph style, so the label sees text the way the chat does. The fixture puts a 200 by 120
 * label into a shown 320 by 480 window. It clears the recorded URL opens before each test and
 * hides the shared edit menu after each one, because both are shared by all the tests.
 */
#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include "EditMenu.h"
#include "EmoteTextLabel.h"
#include "Environment.h"
#include "LongPressGestureRecognizer.h"
#include "MarkupParser.h"
#include "Pasteboard.h"
#include "ScreenGallery.h"
#include "TextFrame.h"
#include "Timer.h"
#include "UrlOpener.h"

namespace {

// A fixed 15-pixel font keeps measured geometry, such as picture boxes and line positions, the
// same from run to run.
QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    return f;
}

// The chat's way of making a label's text: codes to pictures, one font over everything,
// line spacing 4.
void setMessage(EmoteTextLabel &label, const QString &typed)
{
    MarkupParser parser;
    // The parser turns each expression code into a placeholder in the returned text and collects
    // the matching picture entries in parser.images, which setAttString takes two steps later.
    AttributedString text = parser.attrStringFromCodedText(typed, MarkupParser::expressionCodes());
    TextAttributes a;
    a.font = testFont();
    a.paragraph = TextParagraphStyle{Qt::AlignLeft, 4, LineBreakMode::WordWrap};
    // The attributes span 0 to length, so placeholders get the same font and line spacing 4 as the
    // words around them.
    text.addAttributes(a, 0, text.length());
    label.setAttString(text, parser.images);
    // The typed, still coded text is kept beside the attributed text; the copy test expects the
    // pasteboard to receive exactly this string.
    label.setMessageText(typed);
}

class EmoteTextLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UrlOpener::clearOpenedUrls();
        window.resize(320, 480);
        // The label is parented to the window, so showing the window shows it and the window's
        // destruction deletes it.
        label = new EmoteTextLabel(&window);
        label->setGeometry(20, 100, 200, 120);
        window.show();
    }
    // The edit menu is shared, so a menu left open by a long-press test would otherwise still be
    // visible in the next test.
    void TearDown() override { EditMenu::shared().setMenuVisible(false); }

    QWidget window;
    EmoteTextLabel *label = nullptr;
};

TEST_F(EmoteTextLabelTest, ChatTextGetsAtMostOneCustomLink)
{
    // Each row gives the typed text, the exact span expected to carry the link and the URL it
    // should open; as the rows show, the span and the URL need not match the typed characters.
    const struct
    {
        QString text;
        QString linked; // empty: no custom link
        QString url;
    } cases[] = {
        {"快看 http://sl.cn/a 这个", "http://sl.cn/a", "http://sl.cn/a"},
        {"http://sl.cn/a", "http://sl.cn/a", "http://sl.cn/a"},
        {"在这 http://sl.cn/end", "http://sl.cn/end", "http://sl.cn/end"},
        {"去 https://www.sl.com/x 看", "www.sl.com/x", "http://www.sl.com/x"},
        {"官网sanguo.com 见", "官网sanguo.com", "http://官网sanguo.com"},
        {"打开 ftp://sl.com", "ftp://sl.com", "ftp://sl.com"},
        {"没有链接，只有表情", "", ""},
    };
    for (const auto &c : cases) {
        setMessage(*label, c.text);
        const QList<EmoteTextLink> links = label->customLinks();
        // An empty span means the row expects no custom link at all, so the span and style checks
        // are skipped.
        if (c.linked.isEmpty()) {
            EXPECT_TRUE(links.isEmpty()) << c.text.toStdString();
            continue;
        }
        // ASSERT ends the test at the first row with a wrong count, because links[0] below would
        // otherwise be out of range.
        ASSERT_EQ(links.size(), 1) << c.text.toStdString();
        // The link's location and length are checked by cutting the same span out of the typed
        // text and comparing it with the expected span.
        EXPECT_EQ(c.text.mid(links[0].location, links[0].length), c.linked) << c.text.toStdString();
        EXPECT_EQ(links[0].url, QUrl(c.url)) << c.text.toStdString();
        // Drawn blue and underlined.
        const TextAttributes drawn = label->textWithLinks().attributesAt(links[0].location);
        EXPECT_EQ(drawn.foreground, QColor(Qt::blue));
        EXPECT_TRUE(drawn.underline.value_or(false));
    }
    // Setting another text drops the custom link.
    label->setAttributedText(AttributedString(QStringLiteral("别的")));
    // Replacing the attributed text directly must also clear the custom link found in the last
    // message.
    EXPECT_TRUE(label->customLinks().isEmpty());
}

TEST_F(EmoteTextLabelTest, PicturesSitOnTheirPlaceholdersAndNotOutsideTheText)
{
    const QStringList codes = MarkupParser::expressionCodes();
    // Two codes in a row check the placement of adjacent pictures; the assertions below expect
    // codes[1] and codes[2] to draw msg1.png and msg2.png.
    setMessage(*label, "赵云" + codes[1] + codes[2] + "到");
    const auto boxes = label->pictureBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].first, QStringLiteral("msg1.png"));
    EXPECT_EQ(boxes[1].first, QStringLiteral("msg2.png"));
    EXPECT_NEAR(boxes[0].second.width(), 20, 0.01);
    EXPECT_NEAR(boxes[0].second.height(), 20, 0.01);
    // Adjacent pictures start 20 apart, one box width, allowing 0.6 for rounding of x positions;
    // equal tops show that they share a line.
    EXPECT_NEAR(boxes[1].second.left() - boxes[0].second.left(), 20, 0.6);
    EXPECT_EQ(boxes[0].second.top(), boxes[1].second.top());

    // A label one line high: the picture on the second line is not painted.
    setMessage(*label, codes[3] + QString(40, QChar(u'字')) + codes[4]);
    label->resize(200, 24);
    const auto shown = label->pictureBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, QStringLiteral("msg3.png"));

    // Entries that name anything but a bundle emoticon are never drawn.
    AttributedString text(QStringLiteral("."), MarkupParser::placeholderAttributes());
    label->resize(200, 120);
    label->setAttString(text, {QVariantMap{{"fileName", "/etc/passwd"}, {"location", 0}}});
    EXPECT_TRUE(label->pictureBoxes().isEmpty());
}

TEST_F(EmoteTextLabelTest, SizeThatFitsAddsOneAndRoundsDown)
{
    // With no text, the fitting size is 0 by 0, not the one-pixel padding.
    EXPECT_EQ(label->sizeThatFits(QSize(200, 0)), QSize(0, 0));
    const QStringList codes = MarkupParser::expressionCodes();
    setMessage(*label, codes[0]);
    const QSize one = label->sizeThatFits(QSize(200, 0));
    // Worked example: one picture box of 20 plus 1 gives 21 in each direction.
    EXPECT_EQ(one, QSize(21, 21)) << "one picture: a 20 x 20 box";
    setMessage(*label, QString(30, QChar(u'汉')));
    const QSize two = label->sizeThatFits(QSize(200, 0));
    // The fitting width stays within the 200 offered plus the 1 added.
    EXPECT_LE(two.width(), 201);
    // A height above one picture line plus the spacing of 4, that is above 25, shows the text
    // wrapped onto more than one line.
    EXPECT_GT(two.height(), 21 + 4);
}

TEST_F(EmoteTextLabelTest, TapFollowsTheLinkUnderItByTheRule)
{
    // Only tel is listed as installed; the checks below show that http and tel links open and ftp
    // does not.
    Environment::instance().setInstalledSchemes({QStringLiteral("tel")});
    // Phone-number detection must be on for the number below to become a link.
    label->setAutomaticallyAddLinksForType(LinkDetector::Link | LinkDetector::PhoneNumber);
    setMessage(*label, "打开 http://sl.cn/abcdef 或者打 13800138000 再说说话");
    label->resize(300, 120);
    // A separate frame laid out from the same text, rect and font gives character positions to aim
    // the clicks at; it must be built after the resize so it matches what the label draws.
    TextFrame frame(label->textWithLinks(), label->drawingRect(), label->font());
    auto pointAt = [&](int index) {
        const int l = frame.lineForIndex(index);
        // The point is 2 pixels right of the character's start and 5 above its line origin, which
        // puts it on that character.
        return QPoint(int(frame.xForIndex(l, index)) + 2, int(frame.lines()[l].origin.y()) - 5);
    };
    const QString text = label->attributedText().string();
    const int linkAt = int(text.indexOf("sl.cn"));
    const int phoneAt = int(text.indexOf("138"));

    // Same point: opened.
    QTest::mouseClick(label, Qt::LeftButton, {}, pointAt(linkAt));
    EXPECT_EQ(UrlOpener::openedUrls(), QList<QUrl>{QUrl("http://sl.cn/abcdef")});
    // Ends on the same link, far away: opened again.
    QTest::mousePress(label, Qt::LeftButton, {}, pointAt(linkAt));
    // Index linkAt + 10 is still inside the link text, so a release there ends on the same link
    // and opens it.
    QTest::mouseRelease(label, Qt::LeftButton, {}, pointAt(linkAt + 10));
    EXPECT_EQ(UrlOpener::openedUrls().size(), 2);
    // Ends 15 points away on plain text: not opened.
    const QPoint start = pointAt(linkAt + 11);
    const QPoint away = start + QPoint(15, 0);
    ASSERT_FALSE(label->linkAtPoint(away).has_value());
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    QTest::mouseRelease(label, Qt::LeftButton, {}, away);
    EXPECT_EQ(UrlOpener::openedUrls().size(), 2);
    // Releasing off the link clears the active link as well as not opening it.
    EXPECT_FALSE(label->activeLink().has_value());
    // A detected phone number opens as tel.
    QTest::mouseClick(label, Qt::LeftButton, {}, pointAt(phoneAt + 3));
    ASSERT_EQ(UrlOpener::openedUrls().size(), 3);
    EXPECT_EQ(UrlOpener::openedUrls().last(), QUrl("tel:13800138000"));

    // Other schemes stay unopened.
    setMessage(*label, "打开 ftp://sl.com");
    TextFrame ftpFrame(label->textWithLinks(), label->drawingRect(), label->font());
    const QPoint ftp(int(ftpFrame.xForIndex(0, 5)) + 2, int(ftpFrame.lines()[0].origin.y()) - 5);
    // Asserting that a link is under the point shows that it is the scheme, not a missed click,
    // that keeps it unopened.
    ASSERT_TRUE(label->linkAtPoint(ftp).has_value());
    QTest::mouseClick(label, Qt::LeftButton, {}, ftp);
    EXPECT_EQ(UrlOpener::openedUrls().size(), 3);
    // This resets the installed schemes for later tests; it is skipped if an ASSERT above ended
    // the test early.
    Environment::instance().reset();
}

TEST_F(EmoteTextLabelTest, ALongPressOnALinkShowsTheMenuAndOpensNothing)
{
    setMessage(*label, "看 http://sl.cn/abcdef 吧");
    TextFrame frame(label->textWithLinks(), label->drawingRect(), label->font());
    const int linkAt = int(label->attributedText().string().indexOf("sl.cn"));
    const QPoint onLink(int(frame.xForIndex(0, linkAt)) + 2, int(frame.lines()[0].origin.y()) - 5);
    ASSERT_TRUE(label->linkAtPoint(onLink).has_value());

    QTest::mousePress(label, Qt::LeftButton, {}, onLink);
    ASSERT_TRUE(label->activeLink().has_value());
    // fire triggers the long press at once instead of waiting out the timer's interval.
    label->longPressRecognizer()->pressTimer()->fire();
    EXPECT_TRUE(EditMenu::shared().isMenuVisible());
    EXPECT_FALSE(label->activeLink().has_value()) << "the touch is cancelled when the press is recognised";
    // Because recognition cancelled the touch, this release has no active link to open.
    QTest::mouseRelease(label, Qt::LeftButton, {}, onLink);
    EXPECT_TRUE(UrlOpener::openedUrls().isEmpty());
    EXPECT_TRUE(EditMenu::shared().isMenuVisible());

    // The next short tap on the link is a tap again.
    QTest::mouseClick(label, Qt::LeftButton, {}, onLink);
    // The long press left no state behind, so an ordinary click opens the link as usual.
    EXPECT_EQ(UrlOpener::openedUrls(), QList<QUrl>{QUrl("http://sl.cn/abcdef")});
}

TEST_F(EmoteTextLabelTest, ShadowAndHighlightedTextColourAreDrawn)
{
    // A large bold font gives enough dark pixels for the pixel counts below to mean something.
    QFont big = testFont();
    big.setPixelSize(40);
    big.setBold(true);
    setMessage(*label, "一二 sl.com");
    label->setFont(big);
    label->resize(200, 60);
    const auto draw = [&] {
        QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        label->drawInto(&p);
        return image;
    };
    const QImage plain = draw();
    // A pixel counts as ink when all three channels are below 30.
    const auto isInk = [](QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30; };
    const auto isBlank = [](QRgb c) { return c == qRgb(255, 255, 255); };

    // The shadow: wherever plain ink has blank paper at the offset, the shadow colour shows.
    const QPoint offset(3, 2);
    label->setShadowColor(Qt::red);
    label->setShadowOffset(offset);
    const QImage shadowed = draw();
    int checked = 0;
    // The loop stops short of the offset, so the shifted point always lies inside the image.
    for (int y = 0; y + offset.y() < plain.height(); ++y) {
        for (int x = 0; x + offset.x() < plain.width(); ++x) {
            const QPoint under = QPoint(x, y) + offset;
            // Only pixels where the plain ink has white paper at the offset are checked, so the
            // shadow is not hidden by the text itself.
            if (!isInk(plain.pixel(x, y)) || !isBlank(plain.pixel(under)))
                continue;
            ++checked;
            // Red, as strong as the ink above it is dark.
            const QRgb shade = shadowed.pixel(under);
            // Red stays 255 while green equals blue and is no lighter than the ink above; for ink
            // with red 0, green may be at most 1, a full red.
            ASSERT_TRUE(qRed(shade) == 255 && qGreen(shade) == qBlue(shade) && qGreen(shade) <= qRed(plain.pixel(x, y)) + 1)
                << x << "," << y << " " << std::hex << shade;
        }
    }
    // This guards against the loops passing without checking any pixel.
    EXPECT_GT(checked, 20);
    // The text itself is drawn over its shadow, unchanged.
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (isInk(plain.pixel(x, y)))
                ASSERT_TRUE(isInk(shadowed.pixel(x, y))) << x << "," << y;
    // An invalid colour turns the shadow off, so later draws can be compared with the plain image.
    label->setShadowColor(QColor());

    // The highlighted text colour covers every character, links included, only while
    // highlighted.
    label->setHighlightedTextColor(QColor(0, 160, 0));
    // Setting the highlighted colour alone must not change the drawing.
    EXPECT_EQ(draw(), plain) << "not highlighted";
    label->setHighlighted(true);
    const QImage highlighted = draw();
    const auto isGreen = [](QRgb c) { return qRed(c) < 30 && qGreen(c) > 130 && qBlue(c) < 30; };
    const auto isBlue = [](QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) > 200; };
    int green = 0, ink = 0, blue = 0;
    for (int y = 0; y < highlighted.height(); ++y) {
        for (int x = 0; x < highlighted.width(); ++x) {
            green += isGreen(highlighted.pixel(x, y));
            ink += isInk(highlighted.pixel(x, y));
            blue += isBlue(highlighted.pixel(x, y));
        }
    }
    EXPECT_GT(green, 100);
    // No dark ink and no blue link pixels may remain while highlighted.
    EXPECT_EQ(ink, 0);
    EXPECT_EQ(blue, 0) << "the link is drawn in the highlighted colour too";
    label->setHighlighted(false);
    // Turning the highlight off gives back the plain image exactly.
    EXPECT_EQ(draw(), plain);
}

TEST_F(EmoteTextLabelTest, LongPressMenuCopiesOnlyOnCopyAndDrawingCopiesNothing)
{
    const QStringList codes = MarkupParser::expressionCodes();
    const QString typed = "子龙 " + codes[0] + " http://sl.cn";
    setMessage(*label, typed);
    Pasteboard &board = Pasteboard::general();
    board.setString(QStringLiteral("之前"));
    const int before = board.changeCount();
    // Grabbing the label and the window draws them; the change count shows whether drawing wrote
    // to the pasteboard.
    const QImage drawn = label->grab().toImage();
    window.grab();
    EXPECT_EQ(board.changeCount(), before) << "drawing puts nothing on the pasteboard";
    EXPECT_FALSE(drawn.isNull());

    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(label->longPressRecognizer()->pressTimer(), nullptr);
    // The long press is set to fire after 1000 ms.
    EXPECT_EQ(label->longPressRecognizer()->pressTimer()->interval(), 1000);
    label->longPressRecognizer()->pressTimer()->fire();
    EditMenu &menu = EditMenu::shared();
    EXPECT_EQ(menu.visibleTitles(), (QStringList{"转发", "拷贝", "删除"}));
    ScreenGallery::save(&window, QStringLiteral("chat_label_menu"));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));

    // Choosing the forward entry closes the menu and must not touch the pasteboard.
    EXPECT_TRUE(menu.choose(QStringLiteral("转发")));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(board.changeCount(), before);
    // Worked example: the code is replaced by one placeholder character, so the length is the
    // typed length minus the code's length plus 1.
    EXPECT_EQ(label->attributedText().string().size(), typed.size() - codes[0].size() + 1) << "the message is unchanged";

    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    label->longPressRecognizer()->pressTimer()->fire();
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    // The copy button is found by its object name, then clicked as a user would.
    auto *copy = menu.menuWidget()->findChild<QPushButton *>(QStringLiteral("copy:"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    // The pasteboard gets the typed, coded text kept by setMessageText, not the placeholder text.
    EXPECT_EQ(board.string(), typed);
    // Copying changes the pasteboard exactly once.
    EXPECT_EQ(board.changeCount(), before + 1);

    // A touch closes the menu (the label resigns).
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    label->longPressRecognizer()->pressTimer()->fire();
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(menu.isMenuVisible());
    // A short click at another point, after the menu is shown, hides it.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_FALSE(menu.isMenuVisible());
}

TEST_F(EmoteTextLabelTest, LayoutIsKeptBetweenDrawsAndRebuiltAfterAChange)
{
    setMessage(*label, QStringLiteral("孔明借东风"));
    label->grab();
    label->grab();
    // Two draws at the same size and text lay out only once.
    EXPECT_EQ(label->layoutCount(), 1);
    label->resize(180, 120);
    label->grab();
    EXPECT_EQ(label->layoutCount(), 2);
    label->setTextColor(Qt::darkGreen);
    label->grab();
    // A resize and a colour change each force one new layout, bringing the count to 3.
    EXPECT_EQ(label->layoutCount(), 3);

    // A text laid out ahead, links and all as the label finds them, is drawn as it was laid
    // out at its size, and wider than the width it was laid out in (a line as wide as that
    // width rounds up past it), and laid out again after a change.
    EmoteTextLabel own(&window);
    setMessage(own, QStringLiteral("[微笑]子龙 http://sl.cn/a 电话 13900001111 见"));
    // The layout is prepared at width 200 with the same link types that the other label detects.
    const EmoteTextLayoutPtr ahead = EmoteTextLabel::layOut(own.attributedText(), own.images(), 200, testFont(),
                                                            own.automaticallyAddLinksForType());
    // Adopting a prepared layout adds no layout of its own, as the unchanged counts below show.
    label->setLaidOutText(ahead);
    EXPECT_EQ(label->textWithLinks().string(), own.textWithLinks().string());
    EXPECT_EQ(label->detectedLinks().size(), own.detectedLinks().size());
    ASSERT_EQ(label->customLinks().size(), 1);
    EXPECT_EQ(label->customLinks().first().url, own.customLinks().first().url);
    EXPECT_EQ(label->textWithLinks().attributesAt(label->customLinks().first().location).foreground, QColor(Qt::blue));
    // The prepared size equals what sizeThatFits reports for the same width.
    EXPECT_EQ(ahead->size, own.sizeThatFits(QSize(200, 0)));
    for (const QSize size : {ahead->size, QSize(201, ahead->size.height())}) {
        label->resize(size);
        label->grab();
        EXPECT_EQ(label->layoutCount(), 3) << size.width();
        EXPECT_EQ(label->pictureBoxes().size(), 1);
    }
    // Changing the colour discards the adopted layout and lays out again, to 4.
    label->setTextColor(Qt::darkGreen);
    label->grab();
    EXPECT_EQ(label->layoutCount(), 4);
}

TEST_F(EmoteTextLabelTest, PlainPropertiesKeepTheAttributedTextInStep)
{
    label->setText(QStringLiteral("  第一行\r\n第二行 \n"));
    // Worked example: leading and trailing spaces and the final newline are dropped, and \r\n
    // becomes \n.
    EXPECT_EQ(label->attributedText().string(), QStringLiteral("第一行\n第二行"));
    label->setTextAlignment(Qt::AlignHCenter);
    EXPECT_EQ(label->attributedText().attributesAt(0).paragraph->alignment, Qt::AlignHCenter);
    label->setTextAlignment(Qt::AlignTop);
    // A vertical-only alignment leaves the paragraph's stored alignment empty.
    EXPECT_EQ(label->attributedText().attributesAt(0).paragraph->alignment, Qt::Alignment());
    label->setFont(testFont());
    // Index 4 is the first character of the second line, so the new font reaches past the first
    // line.
    EXPECT_EQ(label->attributedText().attributesAt(4).font->pixelSize(), 15);
    label->setText(QString());
    EXPECT_TRUE(label->attributedText().isEmpty());
}

} // namespace
