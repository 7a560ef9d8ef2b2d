#pragma once

#include <QImage>
#include <QString>

// The general pasteboard, over the desktop's clipboard. changeCount() grows with every
// write through it, so tests can tell whether something was put there.
class Pasteboard
{
public:
    static Pasteboard &general();

    QString string() const;
    void setString(const QString &text);
    QImage image() const;
    void setImage(const QImage &image);

    int changeCount() const { return m_changeCount; }

private:
    Pasteboard() = default;
    int m_changeCount = 0;
};
