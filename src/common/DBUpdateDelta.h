#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "Models.h"

// One catalogue update of the game database as the content server sends it: a JSON object
// whose key "lasttime" holds the update's time and whose other keys name game tables, each
// with an "addList", an "updateList" and a "deleteList" (rows with short field keys, and
// key values to delete).
//
// apply() writes every known table key through DBOperator's catalogue-update writers, all in
// one transaction: either the whole delta is written, or nothing is. A key that is not one of
// the known tables is logged and skipped; its name never reaches SQL.
class DBUpdateDelta
{
public:
    // Icon addresses met by the parsers, in order (the rows' icon-link fields).
    QStringList updateImageArray;

    // ---- rows -> model records ----------------------------------------------------------
    // Each drops the rows that fail its table's keep test (and entries that are not objects)
    // and adds the non-empty icon addresses of the rows it keeps to updateImageArray.
    QList<heroRule> parseHeroArray(const QJsonArray &rows);
    QList<goodRule> parsegoodsArray(const QJsonArray &rows);
    QList<mapDropRule> parseDropItemArray(const QJsonArray &rows);
    QList<bossRule> parseBossinfoArray(const QJsonArray &rows);
    QList<heroRaiderRule> parseHeroRaidersArray(const QJsonArray &rows);
    QList<mapRule> parseGameMapArray(const QJsonArray &rows);
    QList<skillRule> parseSkillArray(const QJsonArray &rows);
    QList<equipmentRule> parseRacehelpArray(const QJsonArray &rows);

    // ---- application --------------------------------------------------------------------
    enum class Result {
        Applied,       // every list was written and committed
        Malformed,     // a table key does not hold an object of lists: nothing was written
        NoDatabase,    // the game database did not open: nothing was written
        WriteFailed,   // a list could not be written: everything was rolled back
    };
    // Empties updateImageArray, then writes the delta. The icons of the rows written are in
    // updateImageArray afterwards (only when the result is Applied).
    Result apply(const QJsonObject &delta);

    // The table keys a delta may carry.
    static const QStringList &tableKeys();
    // The game table a key writes to, and the column its deleteList matches; empty when the
    // key is not a known table key.
    static QString tableName(const QString &key);
    static QString deleteColumn(const QString &key);
};
