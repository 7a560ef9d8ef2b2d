/*
 * Wraps the application clipboard as one shared pasteboard; reads go straight to the clipboard,
 * and each write through it adds one to the change count.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

Pasteboard &Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

QString Pasteboard::string() const
{
    return QGuiApplication::clipboard()->text();
}

void Pasteboard::setString(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // Only writes made through this object count; clipboard changes made elsewhere leave the count
    // as it is.
    ++m_changeCount;
}

QImage Pasteboard::image() const
{
    return QGuiApplication::clipboard()->image();
}

void Pasteboard::setImage(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
    ++m_changeCount;
}
