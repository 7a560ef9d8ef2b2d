#pragma once

// Hostile texts for the text cleaners, shared by their tests and their benchmark.

#include <QString>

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
