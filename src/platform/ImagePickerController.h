#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "ViewController.h"

class ImagePickerController;
class QFileDialog;

// Told what the user picked; the delegate dismisses the picker.
class ImagePickerControllerDelegate
{
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // info: "mediaType" ("public.image" or "public.movie"), "path" (the file picked),
    // "originalImage" (QImage; null when the file could not be read as a picture) and, when
    // editing is allowed, "editedImage".
    virtual void imagePickerController(ImagePickerController *picker, const QVariantMap &info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController *picker) = 0;
};

// The picture picker, a modal screen over a file dialog of our own (never the desktop's
// native one). The photo library and the saved-photos album are the user's pictures folder
// (setting "picker_folder", else the home's Pictures); a camera exists only when the setting
// "camera" is "1", and then also picks from a folder. Movies ("public.movie") are offered
// when the media types ask for them.
//
// A picked file is read off the main thread: at most 20 MB, PNG, JPEG, GIF or BMP by its
// content and at most 40 million pixels; anything else comes back without a picture. Tests
// pick a file with pick() and cancel with cancel(), as a user would.
class ImagePickerController : public ViewController
{
    Q_OBJECT
public:
    enum SourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
    enum TransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2 };
    static inline const QString kImageType = QStringLiteral("public.image");
    static inline const QString kMovieType = QStringLiteral("public.movie");
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 40'000'000;

    explicit ImagePickerController(QObject *parent = nullptr);
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(SourceType type);
    static QStringList availableMediaTypesForSourceType(SourceType type);

    SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType type) { m_sourceType = type; }
    QStringList mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(const QStringList &types) { m_mediaTypes = types; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    TransitionStyle modalTransitionStyle() const { return m_transition; }
    void setModalTransitionStyle(TransitionStyle style) { m_transition = style; }

    void setDelegate(ImagePickerControllerDelegate *delegate);
    ImagePickerControllerDelegate *delegate() const;

    // As the user choosing a file, or the cancel button.
    void pick(const QString &path);
    void cancel();

    // Reads a picked file as the picker does (on any thread).
    static QVariantMap readPicked(const QString &path, bool allowsEditing);

Q_SIGNALS:
    // The delegate has been told (tests wait for it).
    void finishedPicking();

protected:
    void loadView() override;

private:
    void deliver(const QVariantMap &info);

    SourceType m_sourceType = PhotoLibrary;
    QStringList m_mediaTypes{kImageType};
    bool m_allowsEditing = false;
    TransitionStyle m_transition = CoverVertical;
    ImagePickerControllerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_busy = false;
    QPointer<QFileDialog> m_dialog;
};
