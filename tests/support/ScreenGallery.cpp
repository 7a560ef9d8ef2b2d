/*
 * Grabs a widget as a PNG file named from a cleaned-up label, in a directory set by
 * SHUANGLAN_SCREENS_DIR or else "screens" under the current directory, and returns the file's path
 * or an empty string.
 */
#include "ScreenGallery.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

QString ScreenGallery::directory()
{
    const QString fromEnv = qEnvironmentVariable("SHUANGLAN_SCREENS_DIR");
    return fromEnv.isEmpty() ? QDir::current().filePath(QStringLiteral("screens")) : fromEnv;
}

QString ScreenGallery::save(QWidget *widget, const QString &name)
{
    if (!widget || name.isEmpty())
        return {};
    // Names become file names: keep them plain.
    QString file = name;
    // Worked example: "a b/../c" becomes "a_b_.._c" here, then "a_b___c" on the next line, so a
    // name cannot climb out of the directory.
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    file.replace(QStringLiteral(".."), QStringLiteral("_"));
    const QString dir = directory();
    if (!QDir().mkpath(dir))
        return {};
    // Handles pending events, such as layout and paint, before the grab.
    QCoreApplication::processEvents();
    widget->ensurePolished();
    const QPixmap shot = widget->grab();
    const QString path = QDir(dir).filePath(file + QStringLiteral(".png"));
    return shot.save(path, "PNG") ? path : QString();
}
