/*
 * Presents a modal picker: a top bar with a title and a cancel button over an embedded file dialog
 * opened in the picker folder. Choosing a file calls pick(), which reads it on a worker thread
 * through readPicked() and hands the result to deliver() on the main thread. The dialog's
 * rejection and the cancel button both go to cancel(). Either way the delegate, if still alive, is
 * told, and then finishedPicking is emitted.
 */
#include "ImagePickerController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Button.h"
#include "Environment.h"
#include "TopBarScreen.h"

namespace {

// Judged by extension alone, case ignored: "clip.MOV" gives "mov" and counts as a movie whatever
// the file holds.
bool isMovieFile(const QString &path)
{
    static const QStringList movies = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                       QStringLiteral("3gp"), QStringLiteral("avi")};
    return movies.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

ImagePickerController::ImagePickerController(QObject *parent) : ViewController(parent) {}

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(SourceType type)
{
    // The camera exists only when the setting "camera" reads exactly "1", with "0" used when it is
    // unset; the two library sources are always available.
    if (type == Camera)
        return Environment::instance().setting(QStringLiteral("camera"), QStringLiteral("0")) == QLatin1String("1");
    return type == PhotoLibrary || type == SavedPhotosAlbum;
}

QStringList ImagePickerController::availableMediaTypesForSourceType(SourceType type)
{
    if (!isSourceTypeAvailable(type))
        return {};
    return {kImageType, kMovieType};
}

void ImagePickerController::setDelegate(ImagePickerControllerDelegate *delegate)
{
    m_delegate = delegate;
    // A delegate that is a QObject is watched by the QPointer, so delegate() returns null once it
    // is destroyed; any other delegate is kept as a raw pointer and must outlive the picker.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

ImagePickerControllerDelegate *ImagePickerController::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void ImagePickerController::loadView()
{
    const TopBarScreen screen = makeTopBarScreen(
        QStringLiteral("pickerBar"), QStringLiteral("background: rgb(246,246,246); border-bottom: 1px solid rgb(200,200,200);"), 8);
    const QColor blue(0, 122, 255);
    auto *title = new QLabel(m_sourceType == Camera ? QStringLiteral("拍照") : QStringLiteral("照片"), screen.bar);
    title->setAlignment(Qt::AlignCenter);
    Button *cancelButton = makeTopBarButton(screen.bar, QStringLiteral("取消"), blue, 60);
    cancelButton->setObjectName(QStringLiteral("pickerCancel"));
    screen.barLayout->addSpacing(60);
    screen.barLayout->addWidget(title, 1);
    screen.barLayout->addWidget(cancelButton);

    QString folder = Environment::instance().setting(QStringLiteral("picker_folder"));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    m_dialog = new QFileDialog(screen.root, QString(), folder);
    m_dialog->setObjectName(QStringLiteral("pickerFiles"));
    // Qt::Widget and the non-native dialog let the file dialog sit inside the screen's layout
    // instead of opening as a window of its own.
    m_dialog->setWindowFlags(Qt::Widget);
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList filters{QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp)")};
    if (m_mediaTypes.contains(kMovieType))
        filters << QStringLiteral("视频 (*.mp4 *.mov *.m4v *.3gp *.avi)");
    m_dialog->setNameFilters(filters);
    m_dialog->setSizeGripEnabled(false);
    screen.layout->addWidget(m_dialog, 1);
    connect(m_dialog, &QFileDialog::fileSelected, this, &ImagePickerController::pick);
    connect(m_dialog, &QFileDialog::rejected, this, &ImagePickerController::cancel);
    connect(cancelButton, &QAbstractButton::clicked, this, &ImagePickerController::cancel);
    setView(screen.root);
}

QVariantMap ImagePickerController::readPicked(const QString &path, bool allowsEditing)
{
    QVariantMap info{{QStringLiteral("path"), path}};
    if (isMovieFile(path)) {
        info.insert(QStringLiteral("mediaType"), kMovieType);
        return info;
    }
    info.insert(QStringLiteral("mediaType"), kImageType);
    const QFileInfo file(path);
    // From here on, a failed check returns the path and media type without any "originalImage"
    // entry.
    if (!file.isFile() || file.size() <= 0 || file.size() > kMaxFileBytes)
        return info;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);   // upright, as its orientation tag says
    const QByteArray format = reader.format().toLower();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "gif" && format != "bmp")
        return info;
    const QSize size = reader.size();
    // Dimensions are asked for before read(), so an oversized picture is refused before decoding:
    // 8000 by 6000 is 48,000,000 pixels, above kMaxPixels.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return info;
    const QImage image = reader.read();
    if (image.isNull())
        return info;
    info.insert(QStringLiteral("originalImage"), image);
    if (allowsEditing)
        info.insert(QStringLiteral("editedImage"), image);
    return info;
}

void ImagePickerController::pick(const QString &path)
{
    // A pick made while a read is running is dropped, not queued.
    if (m_busy)
        return;
    m_busy = true;
    auto *watcher = new QFutureWatcher<QVariantMap>(this);
    QPointer<ImagePickerController> self(this);
    connect(watcher, &QFutureWatcher<QVariantMap>::finished, this, [self, watcher] {
        watcher->deleteLater();
        // The QPointer keeps deliver() from running on a destroyed picker; deleteLater lets
        // result() still be read in this slot.
        if (self)
            self->deliver(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&ImagePickerController::readPicked, path, m_allowsEditing));
}

void ImagePickerController::deliver(const QVariantMap &info)
{
    // Cleared before the delegate is told, so the delegate may start another pick.
    m_busy = false;
    if (ImagePickerControllerDelegate *d = delegate())
        d->imagePickerController(this, info);
    Q_EMIT finishedPicking();
}

void ImagePickerController::cancel()
{
    // A read already under way is not stopped: its result still reaches deliver() and the delegate
    // later.
    if (ImagePickerControllerDelegate *d = delegate())
        d->imagePickerControllerDidCancel(this);
    Q_EMIT finishedPicking();
}
