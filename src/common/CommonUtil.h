#pragma once

#include <QString>
#include <QUrl>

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
};
