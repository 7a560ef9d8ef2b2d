#pragma once

// Hostile texts for the text cleaners, shared by their tests and their benchmark.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Ladder pieces of every length, "<x>", then "<>" and "<d>" taken in turn r times each, every
// one formed by the removal before it ("<>", "<d>", "<<d>>", "<<<d>>d>", …), then runs of r "<"
// closed by "<x>" and followed by r ">", up to `size` characters. Where the pieces come from the
// text, each ">" is cut by the next "<>" step and leaves the rest of its run for the next one.
// The same with other marks ("|p" … "|e"). turns: r.
inline QString piecesTakenInTurn(qsizetype size, const QString &open, const QString &close, int *turns = nullptr)
{
    const int r = int(std::sqrt(double(size) / (10 * open.size())));
    QString text;
    for (int k = 1; k <= r; ++k)
        text += open + QString(k, 'c') + close;
    text += open + 'x' + close;
    QString formed = open + 'd' + close;
    text += open + close + formed;
    for (int j = 3; j <= 2 * r; ++j) {
        formed = open + formed + (j % 2 == 1 ? close : QStringLiteral("d") + close);
        text += formed;
    }
    const QString run = open.repeated(r) + open + 'x' + close + close.repeated(r);
    while (text.size() + run.size() <= size)
        text += run;
    if (turns)
        *turns = r;
    return text;
}

// A block of opening marks that every later segment reaches into: pieces of every length 1…L
// ("<c>", "<cc>", …) to a third of `size` characters, then "<x>", a run of r "<" closed by "<x>",
// r lone ">" and ("<>" "<d>") r times. Each ">" is cut by the next "<>" step, which lies two
// steps past the last, and leaves the rest of the run for the next one. The same with other
// marks ("|p" … "|e"). runs: r; ladder: the pieces of lengths 1…L.
inline QString blockReachedInto(qsizetype size, const QString &open, const QString &close, qsizetype *runs = nullptr,
                                QStringList *ladder = nullptr)
{
    QString text;
    text.reserve(size + 64);
    for (int k = 1; text.size() < size / 3; ++k) {
        const QString piece = open + QString(k, 'c') + close;
        if (ladder)
            *ladder << piece;
        text += piece;
    }
    const qsizetype unit = 3 * open.size() + 3 * close.size() + 1;
    const qsizetype r = std::max<qsizetype>(1, (size - text.size()) / unit);
    if (runs)
        *runs = r;
    return text + open + 'x' + close + open.repeated(r) + open + 'x' + close + close.repeated(r)
        + (open + close + open + 'd' + close).repeated(r);
}
