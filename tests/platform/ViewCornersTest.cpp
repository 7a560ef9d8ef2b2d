// ViewCorners (with ViewBorder) and TextMeasure.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "Label.h"
#include "TextMeasure.h"
#include "TextView.h"
#include "ViewBorder.h"
#include "ViewCorners.h"

namespace {

QWidget *filled(QWidget *parent, const QColor &color, const QRect &geometry)
{
    auto *w = new QWidget(parent);
    w->setGeometry(geometry);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

QColor pixelAt(QWidget *w, const QPoint &p)
{
    const QImage img = w->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    return img.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
}

// A red ground with a blue view at (10, 10, 40, 40) that a green child fills.
struct Scene
{
    Scene()
    {
        ground.resize(70, 70);
        QPalette pal = ground.palette();
        pal.setColor(QPalette::Window, Qt::red);
        ground.setPalette(pal);
        ground.setAutoFillBackground(true);
        view = filled(&ground, Qt::blue, QRect(10, 10, 40, 40));
        child = filled(view, Qt::green, QRect(0, 0, 60, 60));
    }
    QWidget ground;
    QWidget *view;
    QWidget *child;
};

TEST(ViewCorners, ClipTheViewAndItsChildrenToTheRoundedShapeAndFollowItsSize)
{
    Scene s;
    EXPECT_EQ(ViewCorners::of(s.view), nullptr);
    EXPECT_EQ(pixelAt(&s.ground, {10, 10}), QColor(Qt::green));

    ViewCorners *corners = ViewCorners::apply(s.view, 10);
    ASSERT_TRUE(corners);
    EXPECT_EQ(ViewCorners::of(s.view), corners);
    EXPECT_EQ(ViewCorners::apply(s.view, 8), corners) << "a second call changes the radius";
    EXPECT_EQ(corners->radius(), 8);

    const struct
    {
        QPoint at;
        QColor colour;
    } inside40[] = {
        {{10, 10}, Qt::red},   // the top-left corner is cut away, child and all
        {{49, 49}, Qt::red},   // and the bottom-right one
        {{30, 30}, Qt::green}, // the middle stays
        {{10, 30}, Qt::green}, // and the straight edges
        {{30, 10}, Qt::green},
    };
    for (const auto &c : inside40)
        EXPECT_EQ(pixelAt(&s.ground, c.at), c.colour) << c.at.x() << "," << c.at.y();
    // Touches at a cut-away corner reach what lies beneath.
    EXPECT_EQ(s.ground.childAt(10, 10), nullptr);
    EXPECT_EQ(s.ground.childAt(30, 30), s.child);

    // Grown, the shape follows: the old corner is filled, the new one cut.
    s.view->resize(55, 55);
    EXPECT_EQ(pixelAt(&s.ground, {49, 49}), QColor(Qt::green));
    EXPECT_EQ(pixelAt(&s.ground, {64, 64}), QColor(Qt::red));
    EXPECT_EQ(pixelAt(&s.ground, {60, 37}), QColor(Qt::green));

    // Removed, the view is square again.
    EXPECT_EQ(ViewCorners::apply(s.view, 0), nullptr);
    EXPECT_EQ(ViewCorners::of(s.view), nullptr);
    EXPECT_EQ(pixelAt(&s.ground, {10, 10}), QColor(Qt::green));
    EXPECT_EQ(ViewCorners::apply(nullptr, 5), nullptr);
}

TEST(ViewCorners, ABorderFollowsTheRoundedEdge)
{
    for (bool rounded : {false, true}) {
        Scene s;
        ViewBorder::apply(s.view, 2, Qt::black);
        if (rounded)
            ViewCorners::apply(s.view, 10);
        // The straight edges carry the line either way.
        EXPECT_EQ(pixelAt(&s.ground, {10, 30}), QColor(Qt::black)) << rounded;
        EXPECT_EQ(pixelAt(&s.ground, {49, 30}), QColor(Qt::black)) << rounded;
        EXPECT_EQ(pixelAt(&s.ground, {30, 49}), QColor(Qt::black)) << rounded;
        // The square corner is drawn only without rounding; the rounded line passes
        // inside it, along the diagonal.
        EXPECT_EQ(pixelAt(&s.ground, {10, 10}), rounded ? QColor(Qt::red) : QColor(Qt::black)) << rounded;
        const QColor diagonal = pixelAt(&s.ground, {13, 13});
        if (rounded)
            EXPECT_LT(diagonal.lightness(), 100) << "the line turns the corner";
        else
            EXPECT_EQ(diagonal, QColor(Qt::green));
    }
}

TEST(TextMeasure, MeasuresWhatAWrappingLabelOfThatWidthNeeds)
{
    QFont font;
    font.setPixelSize(15);
    const QString shortText = QStringLiteral("短句");
    const QString longText = QStringLiteral("新春贺岁活动期间，每日登录即可领取红包与铜钱，连续登录七天送限定皮肤，"
                                            "邀请好友组队挑战虎牢关还可获得额外奖励。 Words wrap too.");
    EXPECT_EQ(TextMeasure::height(QString(), font, 200), 0);
    const int oneLine = TextMeasure::height(shortText, font, 200);
    EXPECT_GE(oneLine, 15);
    EXPECT_LT(oneLine, 30);
    const int wide = TextMeasure::height(longText, font, 200);
    EXPECT_GT(wide, 3 * oneLine) << "the long text takes several lines";
    EXPECT_GT(TextMeasure::height(longText, font, 100), wide) << "narrower is taller";
    EXPECT_GT(TextMeasure::height(longText, font, 0), 0);

    // Exactly what a word-wrapping label of the same font and width asks for.
    for (const QString &text : {shortText, longText}) {
        Label label(text);
        label.setFont(font);
        label.setWordWrap(true);
        EXPECT_EQ(TextMeasure::height(text, font, 200), label.heightForWidth(200)) << text.toStdString();
    }

    // Tests may put their own measure in place, and take it away again.
    TextMeasure::setOverride([](const QString &text, const QFont &, int width) { return int(text.size()) + width; });
    EXPECT_TRUE(TextMeasure::hasOverride());
    EXPECT_EQ(TextMeasure::height(shortText, font, 200), 202);
    EXPECT_EQ(TextMeasure::fontHeight(shortText, font, 200), oneLine);
    TextMeasure::setOverride({});
    EXPECT_FALSE(TextMeasure::hasOverride());
    EXPECT_EQ(TextMeasure::height(shortText, font, 200), oneLine);
}

TEST(TextMeasure, MeasuresWhatATextViewOfThatWidthNeedsLongWordsToo)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    const QString digits(60, QChar(u'6'));
    const QString texts[] = {
        QStringLiteral("好"),
        digits,
        QStringLiteral("哈哈 ") + QString(70, QChar(u'h')) + QStringLiteral(" 笑死"),
        QStringLiteral("子龙，明日辰时长坂坡集合，带上青釭剑，莫要误了时辰。 Words wrap too."),
        QStringLiteral("第一行\n第二行\n\n第四行"),
    };
    for (const QString &text : texts) {
        // A text view 195 wide lays its text out at that width.
        TextView view;
        view.setFont(font);
        view.setScrollEnabled(false);
        view.document()->setDocumentMargin(0);
        view.setText(text);
        view.resize(195, 400);
        view.show();
        ASSERT_EQ(view.viewport()->width(), 195);
        EXPECT_EQ(TextMeasure::textViewHeight(text, font, 195), int(std::ceil(view.document()->size().height())))
            << text.toStdString();
    }
    EXPECT_EQ(TextMeasure::textViewHeight(QString(), font, 195), 0);
    // A word wider than the line takes lines of its own, where a label's measure keeps one.
    EXPECT_GE(TextMeasure::textViewHeight(digits, font, 195), 2 * TextMeasure::fontHeight(digits, font, 195));
    TextMeasure::setOverride([](const QString &, const QFont &, int) { return 1; });
    EXPECT_GT(TextMeasure::textViewHeight(digits, font, 195), 1) << "no override";
    TextMeasure::setOverride({});
}

} // namespace
