#include <QImage>

#include <gtest/gtest.h>

#include "BarButtonItem.h"
#include "Button.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationItem.h"

namespace {

QImage render(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(LabelTest, OneLineTextThatDoesNotFitEndsWithAnEllipsis)
{
    const QString longText = QStringLiteral("诸葛亮阵法详解：八卦阵的范围与释放时机决定团战胜负");
    const struct
    {
        Qt::Alignment align;
        bool wrap;
        QString text;
        bool elided;
    } cases[] = {
        {Qt::AlignCenter, false, longText, true},
        {Qt::AlignLeft | Qt::AlignVCenter, false, longText, true},
        {Qt::AlignRight | Qt::AlignVCenter, false, longText, true},
        {Qt::AlignCenter, false, QStringLiteral("诸葛亮"), false},
        {Qt::AlignCenter, true, longText, false},
        {Qt::AlignLeft, false, QStringLiteral("第一行\n第二行很长很长很长很长很长很长很长很长很长"), false},
    };
    for (const auto &c : cases) {
        Label label(c.text);
        label.setAlignment(c.align);
        label.setWordWrap(c.wrap);
        label.resize(150, 30);
        EXPECT_EQ(label.text(), c.text) << "the whole text stays readable to code";
        const QString shown = label.displayedText();
        if (!c.elided) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << "it keeps the start";
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 150);
        // What is painted is that text, whole, as a label that fits would paint it.
        Label reference(shown);
        reference.setAlignment(c.align);
        reference.resize(150, 30);
        EXPECT_EQ(render(&label), render(&reference)) << int(c.align);
    }
}

TEST(LabelTest, NavigationTitleKeepsClearOfTheButtonsAndEndsWithAnEllipsis)
{
    NavigationBar bar;
    NavigationItem item;
    item.setTitle(QStringLiteral("诸葛亮阵法详解：八卦阵的范围与释放时机决定团战胜负"));
    auto *share = new Button;
    share->resize(50, 30);
    item.setRightBarButtonItem(new BarButtonItem(share, &item));
    bar.setItem(&item, QStringLiteral("返回"));
    bar.resize(320, NavigationBar::Height);
    bar.show();

    auto *title = bar.findChild<Label *>();
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->geometry().intersects(bar.backButton()->geometry()));
    EXPECT_FALSE(title->geometry().intersects(share->geometry()));
    EXPECT_TRUE(title->displayedText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(title->displayedText().startsWith(QStringLiteral("诸葛亮")));
}

} // namespace

namespace {

QImage renderOn(QWidget *w, const QRect &part = {}, const QColor &ground = Qt::white)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(ground);
    w->render(&image, QPoint(), part.isEmpty() ? QRegion() : QRegion(part), QWidget::DrawChildren);
    return image;
}

QFont fifteen()
{
    QFont f;
    f.setPixelSize(15);
    return f;
}

// Ordinary words with break opportunities, about `length` characters.
QString longWords(qsizetype length)
{
    const QString piece = QStringLiteral("本周末长坂坡活动开启，参与即可获得赵云碎片 Double drops all weekend! ");
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

// A text of several length variants (split by U+009C), the first that fits the label first.
QString variants(std::initializer_list<QString> texts)
{
    return QStringList(texts).join(QChar(0x9C));
}

// A stack of combining marks (acute accents) on one letter, as tall as many lines.
QString stackAbove(int marks)
{
    return QStringLiteral("a") + QString(marks, QChar(0x0301));
}

// Texts that fit draw exactly as a QLabel of the same settings draws them, painted whole or
// in part.
TEST(LabelTest, DrawsAsAQLabelForTextsThatFit)
{
    const QString twoLines = QStringLiteral("第一行：今日活动\n第二行 second line");
    const QString wrapped = QStringLiteral("今日起五人组队挑战吕布，最快通关的前十支队伍获得“飞将”称号 and a frame.");
    const QString hebrew = QStringLiteral("שלום לכל חברי הגילדה, נתראה בקרב הערב בשעה שמונה");
    const QString arabic = QStringLiteral("مرحبا بكم في ساحة المعركة الليلة مع جميع الأبطال");
    const QString longTitle = QStringLiteral("诸葛亮阵法详解：八卦阵的范围与释放时机");
    const struct
    {
        QString text;
        Qt::Alignment align;
        bool wrap;
        QSize size;
        QString styleSheet;
        int margin;
        bool enabled;
        QRect painted = {};   // the part repainted; empty: the whole label
        QString shown = {};   // what the label shows, when not the whole text
    } cases[] = {
        {QStringLiteral("诸葛亮"), Qt::AlignLeft | Qt::AlignVCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("诸葛亮 Zhuge"), Qt::AlignCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("734"), Qt::AlignRight | Qt::AlignBottom, false, {60, 25}, {}, 2, true},
        {twoLines, Qt::AlignLeft | Qt::AlignTop, false, {200, 60}, {}, 0, true},
        {twoLines, Qt::AlignCenter, false, {200, 60}, {}, 0, true},
        {wrapped, Qt::AlignLeft | Qt::AlignTop, true, {200, 51}, {}, 0, true},
        {wrapped, Qt::AlignLeft | Qt::AlignTop, true, {200, 30}, {}, 0, true},   // the lines that fit
        {wrapped, Qt::AlignLeft | Qt::AlignVCenter, true, {200, 120}, {}, 0, true},
        {wrapped, Qt::AlignHCenter | Qt::AlignBottom, true, {180, 120}, {}, 0, true},
        {wrapped, Qt::AlignHCenter | Qt::AlignTop, true, {180, 120}, {}, 0, true},
        {wrapped, Qt::AlignLeft | Qt::AlignBottom, true, {180, 120}, {}, 0, true},
        {wrapped, Qt::AlignRight | Qt::AlignVCenter, true, {180, 120}, {}, 3, true},
        {QStringLiteral("tab\there\r"), Qt::AlignLeft | Qt::AlignVCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("已报名"), Qt::AlignCenter, false, {150, 30}, QStringLiteral("color: rgb(120,120,120);"), 0, true},
        {QStringLiteral("已报名"), Qt::AlignCenter, false, {150, 30}, {}, 0, false},
        {QStringLiteral("734"), Qt::AlignLeft | Qt::AlignVCenter, false, {66, 22},
         QStringLiteral("color: rgb(196, 60, 40); font-size: 13px; font-weight: bold;"), 0, true},
        // Right to left, wrapped and set to the right: each line ends at the right edge.
        {hebrew, Qt::AlignRight | Qt::AlignTop, true, {150, 120}, {}, 0, true},
        {arabic, Qt::AlignRight | Qt::AlignVCenter, true, {140, 120}, {}, 2, true},
        {hebrew, Qt::AlignLeft | Qt::AlignTop, true, {150, 120}, {}, 0, true},
        {QStringLiteral("שלום לכל חברי הגילדה   "), Qt::AlignRight | Qt::AlignVCenter, false, {300, 30}, {}, 0, true},
        // ... and ending in spaces, set to its right side: one line, or the last line.
        {QStringLiteral("שלום עולם   "), Qt::AlignLeft | Qt::AlignTop, false, {150, 30},
         QStringLiteral("font-size: 13px;"), 0, true},
        {QStringLiteral("שלום לכל חברי\nשלום עולם   "), Qt::AlignLeft | Qt::AlignTop, false, {150, 60}, {}, 0, true},
        // A tab is a space unless the text starts at the tab's side.
        {QStringLiteral("攻击\t+30"), Qt::AlignCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("攻击\t+30"), Qt::AlignRight | Qt::AlignVCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("攻击\t+30\n防御\t+12"), Qt::AlignHCenter | Qt::AlignTop, true, {150, 60}, {}, 0, true},
        {QStringLiteral("שלום\tעולם"), Qt::AlignLeft | Qt::AlignVCenter, false, {150, 30}, {}, 0, true},
        {QStringLiteral("שלום\tעולם"), Qt::AlignRight | Qt::AlignVCenter, false, {150, 30}, {}, 0, true},
        // A text ending in a line break has an empty last line.
        {QStringLiteral("今日活动\n"), Qt::AlignCenter, false, {150, 60}, {}, 0, true},
        {QStringLiteral("今日活动\n"), Qt::AlignRight | Qt::AlignBottom, false, {150, 60}, {}, 0, true},
        {QStringLiteral("今日起五人组队挑战吕布\n"), Qt::AlignLeft | Qt::AlignVCenter, true, {100, 90}, {}, 0, true},
        {QStringLiteral("今日活动\n\n"), Qt::AlignLeft | Qt::AlignBottom, true, {150, 90}, {}, 0, true},
        // Length variants: the first that fits the box, else the last.
        {variants({longTitle, QStringLiteral("诸葛亮阵法")}), Qt::AlignLeft | Qt::AlignVCenter, false, {150, 30}, {}, 0,
         true, {}, QStringLiteral("诸葛亮阵法")},
        {variants({QStringLiteral("诸葛亮"), longTitle}), Qt::AlignCenter, false, {150, 30}, {}, 0, true, {},
         QStringLiteral("诸葛亮")},
        {variants({wrapped, QStringLiteral("五人组队挑战吕布"), QStringLiteral("挑战吕布")}), Qt::AlignLeft | Qt::AlignTop,
         true, {100, 40}, {}, 0, true, {}, QStringLiteral("五人组队挑战吕布")},
        {variants({QStringLiteral("第一行\n第二行\n第三行"), QStringLiteral("第一行\t第二行")}), Qt::AlignCenter, true,
         {150, 40}, {}, 0, true, {}, QStringLiteral("第一行\t第二行")},
        // An empty variant fits: nothing is shown.
        {variants({QString(), longTitle}), Qt::AlignLeft | Qt::AlignVCenter, false, {150, 30}, {}, 0, true, {},
         QStringLiteral("")},
        {variants({longTitle, QString(), QStringLiteral("诸葛亮")}), Qt::AlignCenter, false, {150, 30}, {}, 0, true, {},
         QStringLiteral("")},
        // Stacks of marks as tall as many lines, in a repaint of the part they reach into.
        {QStringLiteral("\n\n\n\n\n") + stackAbove(40) + QStringLiteral(" 上"), Qt::AlignLeft | Qt::AlignTop, true,
         {150, 200}, {}, 0, true, {0, 0, 150, 40}},
        {QStringLiteral("上\n\n\n") + stackAbove(40), Qt::AlignRight | Qt::AlignVCenter, true, {150, 200}, {}, 0, true,
         {0, 0, 150, 50}},
        {QStringLiteral("\n\n\n\n") + stackAbove(40) + QStringLiteral("\n\n\n\n\n"), Qt::AlignHCenter | Qt::AlignBottom,
         false, {150, 260}, {}, 0, true, {0, 0, 150, 60}},
    };
    for (const auto &c : cases) {
        Label label;
        QLabel reference;
        for (QLabel *l : {static_cast<QLabel *>(&label), &reference}) {
            l->setTextFormat(Qt::PlainText);
            l->setFont(fifteen());
            l->setAlignment(c.align);
            l->setWordWrap(c.wrap);
            l->setMargin(c.margin);
            l->setEnabled(c.enabled);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, QColor(96, 72, 52));
            l->setPalette(pal);
            if (!c.styleSheet.isEmpty())
                l->setStyleSheet(c.styleSheet);
            l->setText(c.text);
            l->resize(c.size);
        }
        ASSERT_EQ(label.displayedText(), c.shown.isNull() ? c.text : c.shown) << c.text.toStdString();
        EXPECT_EQ(renderOn(&label, c.painted), renderOn(&reference, c.painted))
            << c.text.toStdString() << " " << int(c.align);
    }
}

// A one-line text that does not fit is drawn as a QLabel draws what it shows: "…" at the
// text's end, on the left of a right-to-left text; a tab as a space.
TEST(LabelTest, DrawsAnElidedTextAsAQLabelDrawsIt)
{
    const QString hebrew = QStringLiteral("שלום לכל חברי הגילדה, נתראה בקרב הערב בשעה שמונה");
    const struct
    {
        QString text;
        Qt::Alignment align;
    } cases[] = {
        {hebrew, Qt::AlignLeft | Qt::AlignVCenter},
        {hebrew, Qt::AlignRight | Qt::AlignVCenter},
        {hebrew, Qt::AlignCenter},
        {QStringLiteral("攻击\t+30：诸葛亮阵法详解，八卦阵的范围与释放时机"), Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("攻击\t+30：诸葛亮阵法详解，八卦阵的范围与释放时机"), Qt::AlignCenter},
        {QStringLiteral("攻击\t+30：诸葛亮阵法详解，八卦阵的范围与释放时机"), Qt::AlignRight | Qt::AlignVCenter},
        // Too wide with the tab expanded, not with a space.
        {QStringLiteral("\ttabbed start"), Qt::AlignLeft | Qt::AlignVCenter},
        {variants({QStringLiteral("诸葛亮阵法详解：八卦阵的范围与释放时机"), QStringLiteral("诸葛亮阵法详解：八卦阵")}),
         Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const auto &c : cases) {
        Label label;
        label.setFont(fifteen());
        label.setAlignment(c.align);
        label.setText(c.text);
        label.resize(150, 30);
        const QString shown = label.displayedText();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('\t')) || shown.contains(QChar(0x9C))) << shown.toStdString();
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 150) << shown.toStdString();
        QLabel reference;
        reference.setTextFormat(Qt::PlainText);
        reference.setFont(fifteen());
        reference.setAlignment(c.align);
        reference.setText(shown);
        reference.resize(150, 30);
        EXPECT_EQ(renderOn(&label), renderOn(&reference)) << c.text.toStdString() << " " << int(c.align);
    }
}

// A label keeps what it laid out: painting it again lays nothing out; a new width or text
// lays it out once more.
TEST(LabelTest, PaintingAgainLaysNothingOut)
{
    const QString wrapped = QStringLiteral("今日起五人组队挑战吕布，最快通关的前十支队伍获得“飞将”称号与限定头像框。");
    const struct
    {
        bool wrap;
        QSize size;
    } cases[] = {{true, {200, 51}}, {false, {150, 30}}, {false, {600, 30}}};
    for (const auto &c : cases) {
        Label label(wrapped);
        label.setFont(fifteen());
        label.setWordWrap(c.wrap);
        label.resize(c.size);
        const QImage first = renderOn(&label);
        const Label::LayoutStats once = label.layoutStats();
        EXPECT_GT(once.passes, 0);
        EXPECT_EQ(renderOn(&label), first);
        EXPECT_EQ(renderOn(&label), first);
        EXPECT_EQ(label.layoutStats().passes, once.passes) << c.wrap << " " << c.size.width();
        EXPECT_EQ(label.layoutStats().characters, once.characters);

        label.resize(c.size.width() - 40, c.size.height());
        renderOn(&label);
        EXPECT_GT(label.layoutStats().passes, once.passes) << "a new width is laid out";
        const int afterResize = label.layoutStats().passes;
        label.setText(wrapped + QStringLiteral("！"));
        renderOn(&label);
        EXPECT_GT(label.layoutStats().passes, afterResize) << "a new text is laid out";
    }
}

// A text of a megabyte costs what its box shows: the lines that fit (or the part painted of
// a tall box), or the prefix an elided line needs; and it is drawn as that much of it is.
TEST(LabelTest, LongTextsLayOutOnlyWhatTheBoxShows)
{
    const QString words = longWords(1 << 20);
    const QString unbroken(1 << 20, QLatin1Char('<'));
    const QString end = QStringLiteral(" 结束");
    const struct
    {
        QString text;
        bool wrap;
        QSize size;
        QString start;   // a short text drawn the same
    } cases[] = {
        {words, true, {200, 51}, words.left(3000)},
        {unbroken, true, {200, 51}, unbroken.left(3000)},
        {unbroken + end, true, {200, 51}, unbroken.left(3000) + end},   // the next line after the long word
        {words, false, {250, 20}, words.left(3000)},
        {unbroken, false, {250, 20}, unbroken.left(3000)},
    };
    for (const auto &c : cases) {
        Label label(c.text);
        label.setFont(fifteen());
        label.setWordWrap(c.wrap);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.resize(c.size);
        const QImage shot = renderOn(&label);
        EXPECT_LT(label.layoutStats().characters, 20000) << c.text.size() << " " << c.wrap;
        // The same as a label holding only the start of the text (wrapped: as QLabel draws it).
        Label label3000(c.start);
        QLabel qlabel3000(c.start);
        QLabel &start = c.wrap ? qlabel3000 : label3000;
        start.setTextFormat(Qt::PlainText);
        start.setFont(fifteen());
        start.setWordWrap(c.wrap);
        start.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        start.resize(c.size);
        EXPECT_EQ(shot, renderOn(&start)) << c.text.size() << " " << c.wrap;
        EXPECT_EQ(label.text().size(), c.text.size()) << "the whole text stays readable to code";
    }

    // A tall box, as an expanded row's, painted in part: only the lines down to that part.
    Label tall(words);
    tall.setFont(fifteen());
    tall.setWordWrap(true);
    tall.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tall.resize(200, 400000);
    QImage top(200, 300, QImage::Format_ARGB32);
    top.fill(Qt::white);
    tall.render(&top, QPoint(), QRegion(0, 0, 200, 300), QWidget::DrawChildren);
    const qsizetype firstPart = tall.layoutStats().characters;
    EXPECT_LT(firstPart, 20000);
    QImage lower(200, 300, QImage::Format_ARGB32);
    tall.render(&lower, QPoint(), QRegion(0, 3000, 200, 300), QWidget::DrawChildren);
    EXPECT_LT(tall.layoutStats().characters, 60000) << "further down: the lines down to there";
    QLabel reference(words.left(5000));
    reference.setTextFormat(Qt::PlainText);
    reference.setFont(fifteen());
    reference.setWordWrap(true);
    reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference.resize(200, 300);
    EXPECT_EQ(top, renderOn(&reference));
}

} // namespace
