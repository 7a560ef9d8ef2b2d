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
