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
class ManagedObjectContext;

// The bundle's two databases, by their file names in Documents.
inline const QString kGameDb = QStringLiteral("sldata.db");
inline const QString kChatDb = QStringLiteral("chatdata.db");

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
    // How long (ms) every connection waits for another connection's lock before a statement
    // fails as busy. Tests shorten it; a negative value restores the default.
    static constexpr int kDefaultBusyTimeoutMs = 2000;
    static int busyTimeout();
    static void setBusyTimeout(int ms);
    // Logs "Err <code>: <message>" when the connection's last statement failed.
    static void checkError(sqlite3 *db);
    // The list-writing pattern: one transaction over count statements made by
    // statementAt(i), in order; a failed statement is logged and the next one follows.
    // Returns the success of the last statement run, false when none ran. When SQLite ends
    // the transaction itself after a failure, or the COMMIT fails, nothing of the list is
    // kept and the result is false (inside a write batch, the batch fails).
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
    // Rows "of the signed-in account" are those whose loginID is the user id stored under
    // "friend_login_uid". Every value is bound; a failed statement is logged and the
    // operation returns its empty result (readers) or false (writers).

    // Likes. querySupportNum: 1 when this item of this type (0 activity, 1 café) was liked
    // here, else -1. supportType: that answer taken before writing; -1 records the like.
    static int querySupportNum(const QString &itemId, int type);
    static int supportType(int type, const QString &itemId);

    // Address book of the signed-in account (status 0 friends, 1 pending requests), by markName.
    static QList<friendRule> getAddress(int status);
    // The user's first row of any account; a blank record when there is none.
    static friendRule queryFriend(const QString &userId);
    // Adds each user to the book of account loginId (empty: the signed-in account), or
    // updates that account's row of the user (word only for type 12 FriendRequest and 25
    // AcceptFriend). One transaction; the success of the last statement, false for an empty
    // list.
    static bool insertAddress(const QList<friendRule> &list, int type, const QString &loginId = QString());
    // Profile changes of a user: every key except "userID" names an addressTable column
    // and its new value ("status" as a number, the rest as text). Profile columns change on
    // every account's row of the user, "status" on the signed-in account's row only. A key
    // that is no column of the table writes nothing (logged); an empty object writes nothing.
    static bool updateFriendInfo(const QJsonObject &dict);
    static bool deleteFriend(const QString &userId);
    // Nickname, else display name, of the user's last row; "" when there is none.
    static QString getNamebySendID(const QString &userId);
    static int friendRequestNum();
    // Provinces for "0", else the cities of the province with that id, in table order.
    static QList<areaRule> cityArrayBylevel(const QString &parentId);

    // Conversations, kept on the signed-in account's address-book rows. Flag 0 counts the
    // message as unread; any other flag only records it as the conversation's last.
    static bool updateUnReadNum(int flag, const QString &friendId, const QString &content, const QString &time);
    static bool updateChatMessageFlag(const QString &friendId);
    static int unReadMessageNum();
    // Unread conversations of the account in table order; when there are at most 9, up to
    // 6 read ones follow, the most recent first.
    static QList<unReadRule> queryUnReadMessage(const QString &loginId);

    // Chat messages in the chat store (entity ChatTable). A null context stores nothing and
    // finds nothing.
    // Stores one message of the signed-in account; true only when it was saved.
    static bool coreDataInsertChatRecord(const chatRecordRule &record, ManagedObjectContext *context);
    // Page pageIndex (from 0) of 10 messages between friendId and loginId, newest first.
    static QList<chatRecordRule> coreDataqueryChatRecord(const QString &friendId, const QString &loginId,
                                                         int pageIndex, ManagedObjectContext *context);
    // The 10 messages just older than `oldest`, newest first: by time, then by the order
    // they were stored in, so messages stored meanwhile never shift the pages. With a blank
    // `oldest` (nothing shown yet) the newest 10. Each record's cid is its store id.
    static QList<chatRecordRule> coreDataqueryChatRecordBefore(const QString &friendId, const QString &loginId,
                                                               const chatRecordRule &oldest,
                                                               ManagedObjectContext *context);
    // Deletes the signed-in account's conversation with friendId and then clears it on the
    // friend's row; true only when messages were found and their deletion was saved.
    static bool coreDatadeleteChatRecord(const QString &friendId, ManagedObjectContext *context);

    // ---- Click statistics (chatdata.db, statisticTable) -----------------------------------
    // A click id (or "open", "close") stamped with the present time in whole seconds.
    static bool insertStatisticData(const QString &butId);
    // The first-use row: name "FIRST", time "1" or "0".
    static bool insertStatisticFirstFlag(const QString &name, int first);
    // 1 when the log holds a ("FIRST", "1") row, else 0.
    static int getFirstFlag();
    // The whole log by time, rows of the same time in the order written. With rowids, the
    // row id of each record is returned alongside, so the caller can later delete exactly
    // the rows it read.
    static QList<clickRule> getClickRecord(QList<qint64> *rowids = nullptr);
    // Deletes the rows with these ids in one transaction; the success of the last statement,
    // false for an empty list.
    static bool deleteStatisticData(const QList<qint64> &rowids);
    // The same for rows read a while ago: each id is deleted only while its row still holds
    // what was read with it (rows[i] for rowids[i]). The table has no AUTOINCREMENT key, so
    // once the highest rows are gone SQLite gives their ids to new rows.
    static bool deleteStatisticData(const QList<qint64> &rowids, const QList<clickRule> &rows);
};
