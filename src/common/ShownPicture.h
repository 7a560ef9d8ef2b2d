#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QImageReader;

// Pictures from the image folder, read off the main thread at the size they are shown.
//
// A picture is read only when its file is at most HttpRequest::kMaxPictureBytes, its content
// is PNG, JPEG, GIF or BMP and it has at most HttpRequest::kMaxPicturePixels pixels; it is
// decoded straight to its shown size where the format allows (JPEG), else decoded and scaled
// on the worker, so the main thread never holds more than the shown picture. A picture whose
// file tells how it is turned (a phone's portrait photo is stored on its side) is shown upright.
namespace ShownPicture {

enum class Fit {
    Inside,  // keeps its shape and shrinks into the box; a smaller picture keeps its size
    Fill,    // stretched to the box
};

struct Result
{
    QImage picture;  // null when the file is missing or no acceptable picture
    QSize original;  // the file's picture size upright, invalid when it was not read
};

// Sets reader to turn its picture upright by the file's orientation tag, and gives the
// picture's size upright (invalid when the header cannot be read).
QSize readUpright(QImageReader &reader);
// Asks a reader set by readUpright for its picture at `size` upright.
void setUprightScaledSize(QImageReader &reader, const QSize &size);

// The file in the picture folder for a picture's address: its plain cache name there, or an
// empty path when the address gives none.
QString cachedPath(const QString &address);

// The box in device pixels for a box of points on this screen.
QSize pixels(const QSize &points);

// Reads the picture at path for a box of device pixels. Safe on any thread.
Result read(const QString &path, const QSize &box, Fit fit);

// Reads on the picture worker and hands the outcome to done on the main thread through a
// queued call, only while receiver still exists. done never runs inside this call, however
// quickly the read ends.
void readLater(QObject *receiver, const QString &path, const QSize &box, Fit fit,
               std::function<void(const Result &)> done);

// Reads started by readLater so far, process-wide (tests count them).
int readsStarted();

} // namespace ShownPicture
