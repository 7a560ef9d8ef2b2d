/*
 * Checks several platform pieces. Picked image files are decoded by their content, and broken or
 * non-image files give no picture. Sideways phone photos come out upright from three readers. The
 * camera source appears only when an environment setting enables it. The keyboard notifier posts
 * show and hide notifications carrying an end frame for editable text inputs. A read-only text
 * view does not scroll, and a named pattern fills a widget's background. Tests that change
 * Environment settings reset it at the end, so later tests see the defaults.
 */
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Environment.h"
#include "HttpRequest.h"
#include "Image.h"
#include "ImagePickerController.h"
#include "KeyboardNotifier.h"
#include "NotificationCenter.h"
#include "PatternBackground.h"
#include "SidewaysPhoto.h"
#include "TextView.h"

namespace {

TEST(ImagePickerTest, PickedFilesAreReadWithinBounds)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("a.png");
    ASSERT_TRUE(QImage(60, 40, QImage::Format_RGB32).save(png));
    const QString jpegNamedPng = dir.filePath("b.png");
    // JPEG data under a .png name is expected to decode at 30 by 20, so the reader goes by
    // content, not by the name.
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(jpegNamedPng, "JPEG"));
    const QString svg = dir.filePath("c.png");
    QFile s(svg);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // SVG markup under a .png name is expected to give no picture.
    s.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    s.close();
    const QString empty = dir.filePath("d.png");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    // A zero-byte file, which must also give no picture.
    e.close();
    const struct
    {
        QString path;
        QString type;
        QSize size; // empty: no picture
    } cases[] = {
        {png, ImagePickerController::kImageType, QSize(60, 40)},
        {jpegNamedPng, ImagePickerController::kImageType, QSize(30, 20)},
        {svg, ImagePickerController::kImageType, QSize()},
        {empty, ImagePickerController::kImageType, QSize()},
        {dir.filePath("missing.png"), ImagePickerController::kImageType, QSize()},
        {dir.filePath("clip.MOV"), ImagePickerController::kMovieType, QSize()},
    };
    for (const auto &c : cases) {
        const QVariantMap info = ImagePickerController::readPicked(c.path, true);
        EXPECT_EQ(info.value("mediaType").toString(), c.type) << c.path.toStdString();
        const QImage image = info.value("originalImage").value<QImage>();
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), c.size) << c.path.toStdString();
        // editedImage must be present exactly when a picture was decoded, and absent for every
        // failing case.
        EXPECT_EQ(info.contains("editedImage"), c.size.isValid());
    }
}

// A portrait phone photo, stored on its side with an orientation tag, comes out upright from
// every reader of the platform: a picked file, a downloaded picture, a picture file shown.
TEST(ImagePickerTest, PhonePhotosStoredOnTheirSideAreReadUpright)
{
    QTemporaryDir dir;
    const QByteArray bytes = sidewaysphoto::jpeg(QSize(30, 60));
    const QString path = dir.filePath("portrait.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const struct
    {
        const char *reader;
        QImage picture;
    } cases[] = {
        {"picked", ImagePickerController::readPicked(path, false).value("originalImage").value<QImage>()},
        {"downloaded", HttpRequest::decodePicture(bytes)},
        {"picture file", Image::fromFile(path).toImage()},
    };
    for (const auto &c : cases) {
        // Every reader must return the 30 by 60 size given to the helper, and pass its upright
        // check.
        EXPECT_EQ(c.picture.size(), QSize(30, 60)) << c.reader;
        EXPECT_TRUE(sidewaysphoto::isUpright(c.picture)) << c.reader;
    }
}

TEST(ImagePickerTest, TheCameraExistsOnlyWhenTheEnvironmentSaysSo)
{
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::PhotoLibrary));
    // By default only the photo library is available, and the camera offers no media types.
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::Camera));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerController::Camera).isEmpty());
    Environment::instance().setSetting("camera", "1");
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::Camera));
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerController::Camera),
              (QStringList{"public.image", "public.movie"}));
    // The reset means later tests again see no camera and the default keyboard height.
    Environment::instance().reset();
}

TEST(KeyboardNotifierTest, TextInputsBringTheKeyboardUpWithItsEndFrame)
{
    QLineEdit field;
    QLineEdit readOnly;
    readOnly.setReadOnly(true);
    QPushButton button;
    QList<Notification> seen;
    QObject observer;
    for (const QString &name : {KeyboardNotifier::kWillShow, KeyboardNotifier::kWillHide})
        NotificationCenter::defaultCenter().addObserver(&observer, name, [&](const Notification &n) { seen << n; });
    KeyboardNotifier &keyboard = KeyboardNotifier::shared();
    keyboard.focusChanged(nullptr, &field);
    keyboard.focusChanged(&field, &readOnly);
    keyboard.focusChanged(&readOnly, &button);
    Environment::instance().setSetting("keyboard_height", "250");
    keyboard.focusChanged(&button, &field);
    keyboard.focusChanged(&field, nullptr);
    // Five focus changes yield four notifications. Focus onto the field shows the keyboard at the
    // default 216, and moving to the read-only field hides it. Moving on to the button posts
    // nothing, since no input was active. Returning to the field shows it at 250 from the setting,
    // and losing focus hides it. Each end frame is the bottom strip of the 320 by 480 screen.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].name, KeyboardNotifier::kWillShow);
    EXPECT_EQ(seen[0].userInfo.value("endFrame").toRect(), QRect(0, 480 - 216, 320, 216));
    EXPECT_EQ(seen[1].name, KeyboardNotifier::kWillHide);
    EXPECT_EQ(seen[2].userInfo.value("endFrame").toRect(), QRect(0, 480 - 250, 320, 250));
    EXPECT_EQ(seen[3].name, KeyboardNotifier::kWillHide);
    EXPECT_FALSE(keyboard.isShown());
    Environment::instance().reset();
}

TEST(ChatViewsTest, ReadOnlyTextStaysPutAndPatternsFillTheBackground)
{
    TextView text;
    text.resize(100, 30);
    text.setEditable(false);
    text.setScrollEnabled(false);
    text.setText(QString(50, QChar(u'长')));
    text.show();
    text.verticalScrollBar()->setValue(20);
    // The value snaps back to 0 because scrolling is disabled, even though fifty characters
    // overflow the 30-pixel height.
    EXPECT_EQ(text.verticalScrollBar()->value(), 0);
    EXPECT_EQ(text.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QWidget bar;
    // An unknown picture name returns false. A known one returns true, turns on auto-fill and
    // installs a texture brush for the Window role.
    EXPECT_FALSE(PatternBackground::apply(&bar, "no_such_picture"));
    ASSERT_TRUE(PatternBackground::apply(&bar, "friendbottom"));
    EXPECT_TRUE(bar.autoFillBackground());
    EXPECT_FALSE(bar.palette().brush(QPalette::Window).texture().isNull());
}

} // namespace
