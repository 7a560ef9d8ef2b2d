// Image, Button, ImageView and Label.
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "Button.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"

namespace {

// Image::named resolves bare names in the bundle, preferring .png over .svg, and also accepts an
// explicit extension or a file path on disk. It refuses names that climb out of the bundle, and it
// refuses the empty name. Image::exists must match named's null or non-null result in every case.
TEST(Image, NamesResolveInOrderAndPathsAsGiven)
{
    QTemporaryDir tmp;
    QImage disk(12, 6, QImage::Format_RGB32);
    disk.fill(Qt::green);
    const QString file = tmp.filePath(QStringLiteral("downloaded.png"));
    ASSERT_TRUE(disk.save(file));

    const struct
    {
        QString name;
        // An empty size marks a case that yields no picture.
        QSize size; // empty: no picture
    } cases[] = {
        {QStringLiteral("test_dot"), {40, 20}},        // .png wins over .svg
        {QStringLiteral("test_vector"), {30, 15}},     // only .svg
        {QStringLiteral("test_dot.svg"), {20, 10}},    // extension given
        {file, {12, 6}},                               // a file on disk
        {QStringLiteral("no_such_picture"), {}},
        {QStringLiteral("../images/test_dot"), {}},    // names never climb out of the bundle
        {QString(), {}},
    };
    for (const auto &c : cases) {
        const QPixmap pm = Image::named(c.name);
        EXPECT_EQ(pm.isNull(), c.size.isEmpty()) << c.name.toStdString();
        if (!pm.isNull())
            EXPECT_EQ(pm.size(), c.size) << c.name.toStdString();
        EXPECT_EQ(Image::exists(c.name), !c.size.isEmpty()) << c.name.toStdString();
    }

    // A file on disk is read afresh: a download replaces the picture under the same path.
    disk = QImage(7, 7, QImage::Format_RGB32);
    disk.fill(Qt::blue);
    ASSERT_TRUE(disk.save(file));
    // The new 7x7 size shows that a file path is read again rather than served from a cache.
    EXPECT_EQ(Image::named(file).size(), QSize(7, 7));
}

// Samples the middle pixel of the grab in image pixels, so the device pixel ratio needs no scaling
// here.
QColor centreOf(QWidget *w)
{
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

TEST(Button, ShowsThePictureAndTitleOfItsState)
{
    Button b;
    b.resize(40, 20);
    // Only Normal and Highlighted pictures are set, so the Selected and Disabled states fall back
    // to the Normal picture.
    b.setBackgroundImage(QStringLiteral("test_dot"));                         // red
    b.setBackgroundImage(QStringLiteral("test_vector"), Button::Highlighted); // blue
    b.setTitle(QStringLiteral("普通"));
    b.setTitle(QStringLiteral("选中"), Button::Selected);
    // Reference colours come from the pictures themselves, so the checks do not depend on their
    // exact pixel values.
    const QColor red = Image::named(QStringLiteral("test_dot")).toImage().pixelColor(0, 0);
    const QColor blue = Image::named(QStringLiteral("test_vector")).toImage().pixelColor(0, 0);

    const struct
    {
        bool down, selected, enabled;
        Button::State state;
        QColor colour;
        const char *title;
    } cases[] = {
        {false, false, true, Button::Normal, red, "普通"},
        {true, false, true, Button::Highlighted, blue, "普通"},
        {false, true, true, Button::Selected, red, "选中"},   // no selected picture: normal one
        {false, false, false, Button::Disabled, red, "普通"},
    };
    for (const auto &c : cases) {
        // All three flags are set on every pass, so no state carries over from the previous case.
        b.setEnabled(c.enabled);
        b.setDown(c.down);
        b.setSelected(c.selected);
        EXPECT_EQ(b.currentState(), c.state) << int(c.state);
        EXPECT_EQ(b.currentTitle(), QString::fromUtf8(c.title)) << int(c.state);
        // Sample a corner: the title covers the middle.
        const QImage img = b.grab().toImage();
        // Pixel (1, 1) lies clear of the centred title.
        EXPECT_EQ(img.pixelColor(1, 1), c.colour) << int(c.state);
    }
}

TEST(Button, APictureLargerThanTheButtonIsScaledIntoItAndCentred)
{
    // A 400x300 picture in a 92x69 button scales by 0.23 in both directions, so it fills the
    // button exactly, and points near every edge must be green.
    QPixmap large(400, 300);
    large.fill(Qt::green);
    Button b;
    b.resize(92, 69);
    b.setImage(large);
    const QImage img = b.grab().toImage();
    // Points are in logical pixels; multiplying by the grab's device pixel ratio indexes the
    // image.
    const qreal dpr = img.devicePixelRatio();
    // The whole button shows the picture, from its left edge to its right.
    for (const QPoint &p : {QPoint(1, 34), QPoint(46, 34), QPoint(90, 34), QPoint(46, 1), QPoint(46, 67)})
        EXPECT_EQ(img.pixelColor(int(p.x() * dpr), int(p.y() * dpr)), QColor(Qt::green)) << p.x() << "," << p.y();
}

TEST(Button, TouchUpInsideNamesTheSender)
{
    Button b;
    b.resize(60, 30);
    b.setTag(4);
    QSignalSpy spy(&b, &Button::touchUpInside);
    QTest::mouseClick(&b, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries its sender, so a handler can read the tag; the disabled button's click
    // adds no emission.
    EXPECT_EQ(spy.at(0).at(0).value<Button *>()->tag(), 4);
    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ImageView, ContentModesPlaceThePicture)
{
    // The 40x20 picture in a 100x100 view: fit scales it by 2.5 to 100x50 at y 25, fill scales it
    // by 5 to 200x100 at x -50, and Center keeps it at 40x20 at (30, 40).
    ImageView v(Image::named(QStringLiteral("test_dot"))); // 40 x 20
    v.resize(100, 100);
    const struct
    {
        ImageView::ContentMode mode;
        QRect rect;
    } cases[] = {
        {ImageView::ScaleToFill, {0, 0, 100, 100}},
        {ImageView::ScaleAspectFit, {0, 25, 100, 50}},
        {ImageView::ScaleAspectFill, {-50, 0, 200, 100}},
        {ImageView::Center, {30, 40, 40, 20}},
    };
    for (const auto &c : cases) {
        v.setContentMode(c.mode);
        EXPECT_EQ(v.imageRect(), c.rect) << int(c.mode);
    }
    v.setContentMode(ImageView::ScaleAspectFit);
    // With fit, the view's centre falls inside the picture, so it shows the picture's colour.
    EXPECT_EQ(centreOf(&v), Image::named(QStringLiteral("test_dot")).toImage().pixelColor(0, 0));
}

TEST(ImageView, TapsOnlyWhileInteractionIsEnabled)
{
    QWidget parent;
    parent.resize(100, 100);
    auto *v = new ImageView(&parent);
    v->setGeometry(0, 0, 50, 50);
    // Shown, so that clicks and childAt act on real geometry.
    parent.show();
    QSignalSpy spy(v, &ImageView::tapped);
    for (bool enabled : {false, true}) {
        v->setUserInteractionEnabled(enabled);
        spy.clear();
        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(spy.count(), enabled ? 1 : 0) << enabled;
        // A view that takes no taps lets them through to what lies beneath.
        EXPECT_EQ(parent.childAt(10, 10), enabled ? v : nullptr) << enabled;
    }
}

TEST(Label, ShowsMarkupAsPlainText)
{
    // The markup stays literal: the format is PlainText and text() returns the string unchanged.
    Label l(QStringLiteral("<img src=x><b>粗</b>"));
    EXPECT_EQ(l.textFormat(), Qt::PlainText);
    EXPECT_EQ(l.text(), QStringLiteral("<img src=x><b>粗</b>"));
}

} // namespace
