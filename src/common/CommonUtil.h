#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

class DownloadQueue;
class HttpRequest;
class ProgressOverlay;

// Class operations shared by every screen: the app's folders, and (further below)
// toasts, progress overlay, version, text helpers. Never instantiated.
class CommonUtil
{
public:
    CommonUtil() = delete;

    // ---- Folders -------------------------------------------------------------------
    // The caches folder: <home>/Library/Caches.
    static QString getAppLibraryDirectory();
    // <home>/Documents.
    static QString getAppDocumentsDirectory();
    // Caches + "/Private Documents": where the working databases live. Created (and
    // excluded from backup) on first use.
    static QString getAppPrivateDirectory();
    // Caches + "/imageFolder": downloaded pictures. Created (and excluded) on first use.
    static QString getAppImageDirectory();
    // Documents + "/" + name ("chatImage", "chatVoice"), created when missing.
    static QString getChatDirectory(const QString &name);
    // Caches + "/" + bundle id + "/" + name ("defaultDocument" when name is empty).
    // The path is fixed by the first call for a given home folder: later calls return
    // it whatever name they pass. Excluded from backup on every call.
    static QString localDirectory(const QString &name);
    // True when a file or a folder exists at path; isDir does not narrow the test.
    static bool isFileOrDirExistAtPath(const QString &path, bool isDir = false);
    // Marks the item so the device backup skips it ("com.apple.MobileBackup" = 1).
    // False when the attribute cannot be set.
    static bool addSkipBackupAttributeToItemAtURL(const QUrl &url);

    // ---- Values fixed at start-up ------------------------------------------------------
    // Layout height: 480, or 568 on the tall screen.
    static void setScreensize(int height);
    static int screensize();
    // The OS version as a number (7.0 for "7.0.4"); 0 until set.
    static void setversionOS(float version);
    static float versionOS();
    // The bundle's build version.
    static QString getClientVersion();

    // ---- Messages ----------------------------------------------------------------------
    // A toast at the bottom of the app window for 2 seconds.
    static void showToast(const QString &text);
    // A progress overlay over the whole window, shown at once; the caller hides it.
    static ProgressOverlay *showHUDProgress(const QString &label);

    // ---- Text and pictures -------------------------------------------------------------
    // Removes every "<...>" tag (each distinct tag text, wherever it occurs) and turns
    // "&nbsp;" into a blank. A "<" without a closing ">" removes nothing.
    static QString filterHTML(const QString &text);
    // Padded Base64 of the UTF-8 bytes, no line breaks; "" for an empty text.
    static QString base64StringFromText(const QString &text);
    // The image drawn stretched into exactly size, at scale 1.
    static QImage imageWithImage(const QImage &image, const QSize &size);
    // Non-zero bytes among the text's UTF-16 code units: 1 for "a", 2 for "中".
    static int convertToInt(const QString &text);
    // The longest start of text within maxUnits UTF-16 units that ends on a code-point
    // boundary: a surrogate pair is never split (an emoji at the cut is left out whole).
    static QString cutAtCodePoint(const QString &text, int maxUnits);
    // Whether a name from outside (an avatar, a hero id) may name a bundle picture: one or
    // more ASCII letters, digits or "_" only, so it never reaches a path or a file type.
    static bool isPlainPictureId(const QString &name);

    // Fetches an http or https address into localDirectory(folderName)/fileName through
    // queue, which runs a few downloads at a time on the main thread's event loop and
    // cancels what it still holds when it goes. A transport error, a reply other than 2xx,
    // an empty body or a body that is not a picture is tried again after a pause (by timer),
    // kDownloadAttempts times in all; after the last failure nothing is written. The file
    // is written whole (temporary file, then renamed) and readable by its owner only. Only
    // a plain file name is accepted. Returns the request, which the queue owns and reports;
    // nullptr when nothing was started.
    static HttpRequest *synchronusDownloadImage(const QString &address, const QString &fileName,
                                                const QString &folderName, DownloadQueue *queue);
    static constexpr int kDownloadAttempts = 3;
};
