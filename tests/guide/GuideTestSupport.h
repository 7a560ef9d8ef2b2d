#pragma once

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <sqlite3.h>

#include "ClickRecords.h"
#include "DBOperator.h"
#include "NavigationBar.h"
#include "NavigationItem.h"

// Helpers shared by the game guide's screen tests.
namespace guidetest {

using ::clicks;
using ::clearClicks;

// Starts the next test from the bundle's game database again.
inline void resetGameDatabase() { QFile::remove(DBOperator::workingPath(QStringLiteral("sldata.db"))); }

// Runs SQL on the working copy of the game database.
inline bool execGameSql(const QString &sql)
{
    sqlite3 *db = nullptr;
    DBOperator::setup(&db, QStringLiteral("sldata.db"));
    if (!db)
        return false;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    DBOperator::teardown(db);
    return rc == SQLITE_OK;
}

// What a gallery shot (the picture saved of window) must show.
//
// Whether widget appears at its place: of the pixels that it paints opaquely on its own where
// no other widget covers it, at least nine in ten are the same in the shot (within rounding),
// and it paints at least some area (a picture, a tile).
inline bool shotShows(const QString &shotFile, QWidget *window, QWidget *widget)
{
    const QImage shot = QImage(shotFile).convertToFormat(QImage::Format_ARGB32);
    if (shot.isNull() || !widget || !widget->isVisible() || shot.size() != window->size())
        return false;
    // The widget and its children without any background: what it paints itself.
    QImage own(widget->size(), QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    widget->render(&own, QPoint(), QRegion(), QWidget::DrawChildren);
    own = own.convertToFormat(QImage::Format_ARGB32);
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    // Only where no other widget lies over it.
    const QRegion visible = widget->visibleRegion();
    const auto near = [](QRgb a, QRgb b) {
        // Scaling a picture alone or within the window may round a channel apart.
        return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3;
    };
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            const QRgb pixel = own.pixel(x, y);
            if (qAlpha(pixel) != 255 || !visible.contains(QPoint(x, y)))
                continue;
            ++opaque;
            const QPoint there = at + QPoint(x, y);
            if (shot.rect().contains(there) && near(shot.pixel(there), pixel))
                ++same;
        }
    }
    return opaque >= 100 && same * 10 >= opaque * 9;
}

// Whether the shot shows a title in white letters in the middle of the top navigation bar.
inline bool shotHasBarTitle(const QString &shotFile, QWidget *window)
{
    const QImage shot = QImage(shotFile).convertToFormat(QImage::Format_RGB32);
    NavigationBar *bar = nullptr;
    for (NavigationBar *b : window->findChildren<NavigationBar *>())
        if (b->isVisible())
            bar = b;
    if (shot.isNull() || !bar)
        return false;
    const QRect place(bar->mapTo(window, QPoint(0, 0)), bar->size());
    const QRect middle = place.adjusted(place.width() / 4, 0, -place.width() / 4, 0).intersected(shot.rect());
    int white = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            if (qRed(shot.pixel(x, y)) > 235 && qGreen(shot.pixel(x, y)) > 235 && qBlue(shot.pixel(x, y)) > 235)
                ++white;
    return white >= 20;
}

} // namespace guidetest
