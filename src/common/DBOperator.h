#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

#include "Models.h"

struct sqlite3;
struct sqlite3_stmt;

// Values bound to a statement's "?" in order: a QString binds as text, an int or a
// qint64 as an integer, a double as a real, a null QVariant as NULL.
using DBValues = QList<QVariant>;

// One statement of a list writer: SQL with "?" placeholders and its values. An entry
// that yields no usable statement sets `unusable` to what is wrong with it: that entry
// is logged as a failed statement and nothing runs for it. A statement with neither
// SQL nor `unusable` skips its entry altogether.
struct DBStatement
{
    QString sql;
    DBValues values;
    QString unusable;
};

// A prepared, bound query on an open connection. Errors (prepare, bind, step) are
// logged through DBOperator::checkError at once; a failed query simply yields no rows.
// Columns are found by name without regard to case; a NULL or missing column reads as
// "" (text) or 0 (numbers).
class DBQuery
{
public:
    DBQuery(sqlite3 *db, const char *sql, const DBValues &values = {});
    DBQuery(sqlite3 *db, const QString &sql, const DBValues &values = {});
    ~DBQuery();
    DBQuery(const DBQuery &) = delete;
    DBQuery &operator=(const DBQuery &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Steps to the next row; false at the end or on an error (logged).
    bool next();
    // Index of a result column, found without regard to case; -1 when there is none.
    int column(const QString &name) const;
    bool hasColumn(const QString &name) const { return column(name) >= 0; }
    int columnCount() const;
    QString columnName(int index) const;

    QString text(int index) const;
    int integer(int index) const;
    double real(int index) const;
    bool isNull(int index) const;
    QString text(const QString &name) const { return text(column(name)); }
    int integer(const QString &name) const { return integer(column(name)); }
    double real(const QString &name) const { return real(column(name)); }

private:
    void prepare(const QByteArray &sql, const DBValues &values);
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    mutable QHash<QString, int> m_columns;
};

// One connection for the length of one operation: setup on construction, teardown on
// destruction. Converts to false when the database did not open.
class DBConnection
{
public:
    explicit DBConnection(const QString &dbName);
    ~DBConnection();
    DBConnection(const DBConnection &) = delete;
    DBConnection &operator=(const DBConnection &) = delete;
    sqlite3 *handle() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }

private:
    sqlite3 *m_db = nullptr;
};

// All access to the two local databases. Class operations only, no state: every
// operation opens its own connection on the working copy in "Private Documents"
// and closes it before returning.
class DBOperator
{
public:
    DBOperator() = delete;

    // ---- Access core ----------------------------------------------------------------------
    // Makes sure the working copy of dbName ("sldata.db", "chatdata.db") exists and opens
    // it read-write; *db is null when it did not open.
    static void setup(sqlite3 **db, const QString &dbName);
    static void teardown(sqlite3 *db);
    // Logs "Err <code>: <message>" when the connection's last statement failed.
    static void checkError(sqlite3 *db);
    // The list-writing pattern: one transaction over count statements made by
    // statementAt(i), in order; a failed statement is logged and the next one follows.
    // Returns the success of the last statement run, false when none ran.
    static bool writeList(const QString &dbName, qsizetype count,
                          const std::function<DBStatement(qsizetype)> &statementAt);
    // Path of the working copy of dbName.
    static QString workingPath(const QString &dbName);

    // ---- Game text rendering (sldata.db) --------------------------------------------------
    // type code: 1 FunSkill, 2 NormalSkill, 3 GuanQiaSkill. Nothing for another code.
    static std::optional<skillRule> querySkillByTypeAndSid(int type, const QString &skillId);
    static skillRule queryBossSkill(const QString &skillId);
    // "冷却时间：…\n魔法消耗：…\n施法距离：…"; a null text when there is nothing.
    static QString getLevelDataByType(int type, const QString &skillId);
    // argument "skill id,value column" (e.g. "A001,ValueB"); a null text when there is nothing.
    static QString getValueByType(int type, const QString &skillAndColumn);

    // ---- Game queries (sldata.db) ---------------------------------------------------------
    static QList<heroRule> getHero(const QString &column, const QString &value);
    static heroRule queryHero(const QString &heroId);
    static QList<heroRule> searchHero(const QString &text);
    static equipmentRule queryEquipmentByHero(const QString &heroId);
    static goodRule queryGoodByid(const QString &itemId);
    static QString getGoodName(const QString &itemId);
    // onSell of a game mode ("三国无双" …); a null text when there is none.
    static QString queryEquipmentByItem(const QString &modeName);
    static QList<goodRule> queryEquipments(const QStringList &itemIds);
    static QList<goodRule> searchGood(const QString &text);
    static QList<heroRaiderRule> queryHeroRaider(const QString &heroId);
    static QList<heroRaiderRule> searchStrategy(const QString &text);
    static QList<mapRule> queryMapByType(const QString &mapType);
    static QStringList heroArray(const QString &mapId);
    static heroRule bossName(const QString &bossId);
    static QList<mapDropRule> mapGoods(const QString &mapId, const QString &difficulty);
    static QStringList itemsid(const QString &itemId);

    // ---- Catalogue-update writers (sldata.db) ---------------------------------------------
    static bool insertGoodsList(const QList<goodRule> &list);
    static bool updateGoodsList(const QList<goodRule> &list);
    static bool insertBossInfoList(const QList<bossRule> &list);
    static bool updateBossinfoList(const QList<bossRule> &list);
    static bool insertHeroRaidersList(const QList<heroRaiderRule> &list);
    static bool updateHeroRaidersList(const QList<heroRaiderRule> &list);
    static bool insertMapHeroList(const QList<QJsonObject> &list);
    static bool updateMapHeroList(const QList<QJsonObject> &list);
    static bool insertItemSellList(const QList<QJsonObject> &list);
    static bool updateItemSellList(const QList<QJsonObject> &list);
    static bool insertRacehelpList(const QList<equipmentRule> &list);
    static bool updateRacehelpList(const QList<equipmentRule> &list);
    // tableName: NormalSkill, FunSkill or GuanQiaSkill.
    static bool insertSkillList(const QList<skillRule> &list, const QString &tableName);
    static bool updateSkillList(const QList<skillRule> &list, const QString &tableName);
    static bool insertItemComposeList(const QList<QJsonObject> &list);
    static bool updateItemComposeList(const QList<QJsonObject> &list);
    static bool insertBossSkillList(const QList<QJsonObject> &list);
    static bool updateBossSKillList(const QList<QJsonObject> &list);
    static bool insertDropItemList(const QList<mapDropRule> &list);
    static bool updateDropitemList(const QList<mapDropRule> &list);
    static bool insertGameMapList(const QList<mapRule> &list);
    static bool updateGameMapList(const QList<mapRule> &list);
    static bool insertHeroinfoList(const QList<heroRule> &list);
    static bool updateHeroinfoList(const QList<heroRule> &list);
    // values: texts or numbers (a number is matched as its decimal text).
    static bool deleteList(const QVariantList &values, const QString &tableName, const QString &column);

    // ---- Community database (chatdata.db) -------------------------------------------------
};
