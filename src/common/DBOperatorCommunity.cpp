// Community operations on chatdata.db (likes, address book, regions, conversations) and the
// chat messages in the chat store.
#include "DBOperator.h"
#include "DBChatBatch.h"

#include <QDebug>
#include <QHash>
#include <QJsonValue>

#include <limits>

#include "GlobalFunctions.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "UserDefaults.h"

namespace {

// Entity name used by every insert and fetch on the chat store in this file.
const QString kChatEntity = QStringLiteral("ChatTable");

// The user id of the signed-in account, the owner of the address-book rows.
QString loginUid()
{
    return UserDefaults::standard().stringValue(QStringLiteral("friend_login_uid"));
}

// The account given, or the signed-in one when none is.
QString loginUid(const QString &loginId)
{
    // An empty loginId falls back to the account stored under "friend_login_uid"; any other value
    // is used as given.
    return loginId.isEmpty() ? loginUid() : loginId;
}

// Runs one bound statement through writeList, so it gets the same transaction, busy wait and error
// logging as the list writers. Returns that statement's success, and false when the COMMIT fails.
bool runOne(const QString &sql, const DBValues &values)
{
    return DBOperator::writeList(kChatDb, 1, [&](qsizetype) { return DBStatement{sql, values, {}}; });
}

// The columns of addressTable that a profile change may name ("userID" selects the row,
// "loginID" is the owner and never changes).
const QStringList &profileColumns()
{
    // Built once on first use. updateFriendInfo puts dictionary keys straight into its SQL text,
    // and only names in this list get that far; all values are still bound. "userID" and "loginID"
    // are left out on purpose.
    static const QStringList columns = {
        QStringLiteral("userName"), QStringLiteral("registerTime"), QStringLiteral("nickName"),
        QStringLiteral("avatar"), QStringLiteral("province"), QStringLiteral("city"),
        QStringLiteral("age"), QStringLiteral("email"), QStringLiteral("phone"),
        QStringLiteral("sex"), QStringLiteral("markName"), QStringLiteral("personalizedSign"),
        QStringLiteral("status"), QStringLiteral("groupFlag"), QStringLiteral("word"),
        QStringLiteral("unReadNum"), QStringLiteral("remark")};
    return columns;
}

// Remark first, then nickname, then the user id. Example: remark "", nickName "Li", userId "u7"
// gives "Li"; with nickName also "", it gives "u7".
QString displayName(const QString &remark, const QString &nickName, const QString &userId)
{
    if (!remark.isEmpty())
        return remark;
    return nickName.isEmpty() ? userId : nickName;
}

// Reads the current row of q, which must already be on a row. A column the query lacks reads as ""
// (status as 0). "word" is read only when withWord is set, so queryFriend returns records without
// it.
friendRule friendFromRow(const DBQuery &q, bool withWord)
{
    friendRule f;
    f.fId = q.text(QStringLiteral("userID"));
    f.registerTime = q.text(QStringLiteral("registerTime"));
    f.nickName = q.text(QStringLiteral("nickName"));
    f.province = q.text(QStringLiteral("province"));
    f.city = q.text(QStringLiteral("city"));
    f.age = q.text(QStringLiteral("age"));
    f.email = q.text(QStringLiteral("email"));
    f.phone = q.text(QStringLiteral("phone"));
    f.sex = q.text(QStringLiteral("sex"));
    f.avatar = q.text(QStringLiteral("avatar"));
    f.markName = q.text(QStringLiteral("markName"));
    f.perSign = q.text(QStringLiteral("personalizedSign"));
    f.status = q.integer(QStringLiteral("status"));
    f.groupFlag = q.text(QStringLiteral("groupFlag"));
    if (withWord)
        f.word = q.text(QStringLiteral("word"));
    f.fName = displayName(f.remark, f.nickName, f.fId);
    return f;
}

// The address-book row stands for a conversation: "word" holds the last message and "registerTime"
// its time. updateUnReadNum and addUnReadMessages write both. unread records which of
// queryUnReadMessage's two queries produced the row.
unReadRule conversationFromRow(const DBQuery &q, bool unread)
{
    unReadRule u;
    u.friendID = q.text(QStringLiteral("userID"));
    u.content = q.text(QStringLiteral("word"));
    u.unReadNum = q.integer(QStringLiteral("unReadNum"));
    u.time = q.text(QStringLiteral("registerTime"));
    u.fAvatar = q.text(QStringLiteral("avatar"));
    u.fName = displayName(q.text(QStringLiteral("remark")), q.text(QStringLiteral("nickName")), u.friendID);
    u.flag = unread;
    return u;
}

// Matches messages in either direction between friendId and account. It also requires loginID ==
// account, so only that account's stored copies match, not those of other accounts on the device.
Predicate conversation(const QString &friendId, const QString &account)
{
    const QString from = QStringLiteral("fromUserId");
    const QString to = QStringLiteral("toUserId");
    return Predicate::allOf({
        Predicate::anyOf({Predicate::allOf({Predicate::equals(from, friendId), Predicate::equals(to, account)}),
                          Predicate::allOf({Predicate::equals(from, account), Predicate::equals(to, friendId)})}),
        Predicate::equals(QStringLiteral("loginID"), account)});
}

// A stored chat message as a record, without its store id.
chatRecordRule chatRecordFrom(const ManagedObjectPtr &o)
{
    // contentType is stored as decimal text by insertChatRecords and turned back into a number
    // here. cid is left for the caller to fill.
    chatRecordRule r;
    r.fromUserId = o->value(QStringLiteral("fromUserId"));
    r.toUserId = o->value(QStringLiteral("toUserId"));
    r.contentType = o->value(QStringLiteral("contentType")).toInt();
    r.content = o->value(QStringLiteral("content"));
    r.time = o->value(QStringLiteral("time"));
    return r;
}

// context must not be null. The store path is logged as empty when the context has no coordinator.
void logUnresolved(const QString &error, ManagedObjectContext *context)
{
    const PersistentStoreCoordinator *coordinator = context->persistentStoreCoordinator();
    qWarning().noquote() << QStringLiteral("Unresolved error %1, {store = \"%2\"}")
                                .arg(error, coordinator ? coordinator->storePath() : QString());
}

} // namespace

// ---- Likes --------------------------------------------------------------------------------

int DBOperator::querySupportNum(const QString &itemId, int type)
{
    DBConnection conn(kChatDb);
    if (!conn)
        return -1;
    // type binds as an integer and itemId as text, so both must match the stored types.
    DBQuery q(conn.handle(), "select * from supportTable where typeID=? and type=?", {itemId, type});
    // -1 covers three cases: no like, a database that did not open, and a failed query. Callers
    // cannot tell them apart.
    return q.next() ? 1 : -1;
}

int DBOperator::supportType(int type, const QString &itemId)
{
    // The check and the insert each open their own connection. The answer returned is always the
    // one taken before writing: -1 on the first like and 1 afterwards. A failed insert is only
    // logged, and -1 is still returned.
    const int before = querySupportNum(itemId, type);
    if (before == -1)
        runOne(QStringLiteral("INSERT INTO supportTable (typeID,type,count) VALUES(?,?,1)"), {itemId, type});
    return before;
}

// ---- Address book -------------------------------------------------------------------------

QList<friendRule> DBOperator::getAddress(int status)
{
    QList<friendRule> list;
    DBConnection conn(kChatDb);
    if (!conn)
        return list;
    // Only the signed-in account's rows with this status (0 friends, 1 pending requests), sorted
    // by markName as text.
    DBQuery q(conn.handle(), "select * from addressTable where status=? and loginID=? order by markName",
              {status, loginUid()});
    while (q.next())
        list << friendFromRow(q, true);
    return list;
}

friendRule DBOperator::queryFriend(const QString &userId)
{
    DBConnection conn(kChatDb);
    if (!conn)
        return {};
    // Has no loginID filter and no ORDER BY, so the row returned is whichever row of the user
    // SQLite gives first, from any account.
    DBQuery q(conn.handle(), "select * from addressTable where userID=?", {userId});
    return q.next() ? friendFromRow(q, false) : friendRule{};
}

bool DBOperator::insertAddress(const QList<friendRule> &list, int type, const QString &loginId)
{
    // Resolved once, so every statement in the list writes to the same owner.
    const QString uid = loginUid(loginId);
    // Only friend-request (12) and accept (25) messages carry a word to overwrite on an existing
    // row.
    const bool withWord = (type == 12 || type == 25);
    // Two statements per user, in one transaction: update the account's row of the user,
    // then insert a row when the account has none.
    return writeList(kChatDb, list.size() * 2, [&](qsizetype i) {
        const friendRule &f = list.at(i / 2);
        if (i % 2 == 0) {
            QString sql = QStringLiteral(
                "update addressTable set userName=?, nickName=?, avatar=?, province=?, city=?, age=?, "
                "email=?, phone=?, sex=?, markName=?, personalizedSign=?, status=?, groupFlag=?");
            // Values must follow the placeholder order exactly. userName takes fName (the display
            // name), and status binds as an integer.
            DBValues values = {f.fName, f.nickName, f.avatar, f.province, f.city, f.age,
                               f.email, f.phone, f.sex, f.markName, f.perSign, f.status, f.groupFlag};
            if (withWord) {
                sql += QStringLiteral(", word=?");
                values << f.word;
            }
            // The row key comes last to match the two trailing placeholders.
            sql += QStringLiteral(" where userID=? and loginID=?");
            values << f.fId << uid;
            return DBStatement{sql, values, {}};
        }
        // INSERT … SELECT … WHERE NOT EXISTS adds a row only when the account has none for this
        // user, so a user updated by the previous statement is not duplicated. A new row always
        // takes word (whatever the type) and starts with unReadNum 0. The overall result is this
        // insert's success for the last user.
        return DBStatement{
            QStringLiteral(
                "INSERT INTO addressTable (userID, userName, registerTime, nickName, avatar, province, city, "
                "age, email, phone, sex, markName, personalizedSign, status, groupFlag, loginID, word, unReadNum) "
                "SELECT ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0 "
                "WHERE NOT EXISTS (select 1 from addressTable where userID=? and loginID=?)"),
            {f.fId, f.fName, f.registerTime, f.nickName, f.avatar, f.province, f.city, f.age, f.email,
             f.phone, f.sex, f.markName, f.perSign, f.status, f.groupFlag, uid, f.word, f.fId, uid},
            {}};
    });
}

bool DBOperator::updateFriendInfo(const QJsonObject &dict)
{
    // An empty object returns false without opening the database.
    if (dict.isEmpty())
        return false;
    const QString userId = getStringFromDict(dict, QStringLiteral("userID"));
    QStringList assignments;
    DBValues values;
    QString unusable;
    bool hasStatus = false;
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("userID"))
            continue;
        // One unknown key stops the loop and discards the whole change, valid keys before it
        // included. writeList then logs the reason as a failed statement and returns false.
        if (!profileColumns().contains(key)) {
            unusable = QStringLiteral("addressTable has no column %1").arg(key);
            break;
        }
        // status is collected separately because it must change on the signed-in account's row
        // only, not on every account's row.
        if (key == QLatin1String("status")) {
            hasStatus = true;
            continue;
        }
        assignments << key + QStringLiteral("=?");
        values << getStringFromDict(dict, key);
    }
    // An object holding only "userID" updates nothing and is reported as unusable.
    if (unusable.isEmpty() && assignments.isEmpty() && !hasStatus)
        unusable = QStringLiteral("no column to update for user %1").arg(userId);

    // At most two statements: profile columns, then status. When both run, the result is the
    // status statement's success.
    QList<DBStatement> statements;
    if (!unusable.isEmpty()) {
        statements << DBStatement{{}, {}, unusable};
    } else {
        if (!assignments.isEmpty()) {
            // Appended after the SET values to fill the final "where userID=?".
            values << userId;
            // No loginID condition, so every account's row of this user changes.
            statements << DBStatement{
                QStringLiteral("update addressTable set %1 where userID=?").arg(assignments.join(QLatin1Char(','))),
                values, {}};
        }
        if (hasStatus) {
            statements << DBStatement{QStringLiteral("update addressTable set status=? where userID=? and loginID=?"),
                                      {getIntFromDict(dict, QStringLiteral("status")), userId, loginUid()},
                                      {}};
        }
    }
    return writeList(kChatDb, statements.size(), [&](qsizetype i) { return statements.at(i); });
}

bool DBOperator::deleteFriend(const QString &userId)
{
    // Removes only the signed-in account's row of the user; other accounts keep theirs.
    return runOne(QStringLiteral("delete from addressTable where userID=? and loginID=?"), {userId, loginUid()});
}

QString DBOperator::getNamebySendID(const QString &userId)
{
    // Stays a non-null "" when nothing matches. The loop overwrites it on each row, so the last
    // row wins. Example: rows ("", "Bob") then ("Bo", "Bobby") give "Bo".
    QString name = QStringLiteral("");
    DBConnection conn(kChatDb);
    if (!conn)
        return name;
    DBQuery q(conn.handle(), "select nickName,userName from addressTable where userID=?", {userId});
    while (q.next()) {
        const QString nick = q.text(0);
        name = nick.isEmpty() ? q.text(1) : nick;
    }
    return name;
}

int DBOperator::friendRequestNum()
{
    DBConnection conn(kChatDb);
    if (!conn)
        return 0;
    // status 1 marks a pending request.
    DBQuery q(conn.handle(), "select count(*) from addressTable where loginID=? and status=1", {loginUid()});
    // count(*) always yields a row, so 0 here means either no requests or a failed query.
    return q.next() ? q.integer(0) : 0;
}

QList<areaRule> DBOperator::cityArrayBylevel(const QString &parentId)
{
    QList<areaRule> list;
    DBConnection conn(kChatDb);
    if (!conn)
        return list;
    // rowid order is the table's insertion order. parentId "0" selects the provinces.
    DBQuery q(conn.handle(), "select * from location_table where pid=? order by rowid", {parentId});
    while (q.next())
        list << areaRule{q.text(QStringLiteral("pid")), q.text(QStringLiteral("id")), q.text(QStringLiteral("name"))};
    return list;
}

// ---- Conversations ------------------------------------------------------------------------

bool DBOperator::updateUnReadNum(int flag, const QString &friendId, const QString &content, const QString &time)
{
    // Flag 0 bumps the count inside SQL, so nothing is read first. Both branches overwrite word
    // and registerTime with the newest message.
    const QString sql = flag == 0
        ? QStringLiteral("update addressTable set unReadNum=(unReadNum+1),word=?,registerTime=? where loginID=? and userID=?")
        : QStringLiteral("update addressTable set word=?,registerTime=? where loginID=? and userID=?");
    // A friend with no row for this account changes nothing, yet the update still succeeds in
    // SQLite.
    return runOne(sql, {content, time, loginUid(), friendId});
}

// The batched form of updateUnReadNum with flag 0. Messages are grouped per friend, and each
// friend gets a single statement that adds the count. Example: messages from A, B, A give two
// statements, A +2 with the second A message's text and time, and B +1.
bool DBChatBatch::addUnReadMessages(const QList<unReadRule> &messages, const QString &loginId)
{
    // One statement per friend, in the order friends first appear.
    struct Conversation
    {
        QString friendId;
        int count = 0;
        QString content;
        QString time;
    };
    QList<Conversation> conversations;
    // Maps a friend id to its index in conversations, keeping the order in which friends first
    // appear.
    QHash<QString, qsizetype> slot;
    for (const unReadRule &m : messages) {
        auto it = slot.constFind(m.friendID);
        if (it == slot.cend()) {
            it = slot.insert(m.friendID, conversations.size());
            conversations.append(Conversation{m.friendID, 0, {}, {}});
        }
        // Indexing through the stored slot stays valid after later appends, where a reference kept
        // from before an append would not.
        Conversation &c = conversations[*it];
        ++c.count;
        // The last message in the list for a friend becomes its shown content and time, whatever
        // its time value is.
        c.content = m.content;
        c.time = m.time;
    }
    // An empty message list gives zero statements, and writeList returns false.
    const QString uid = loginUid(loginId);
    return DBOperator::writeList(kChatDb, conversations.size(), [&](qsizetype i) {
        const Conversation &c = conversations.at(i);
        return DBStatement{QStringLiteral("update addressTable set unReadNum=(unReadNum+?),word=?,registerTime=? "
                                          "where loginID=? and userID=?"),
                           {c.count, c.content, c.time, uid, c.friendId},
                           {}};
    });
}

bool DBOperator::updateChatMessageFlag(const QString &friendId)
{
    // Resets the count but keeps word and registerTime, so the conversation still shows among the
    // read ones.
    return runOne(QStringLiteral("update addressTable set unReadNum=0 where userID=? and loginID=?"),
                  {friendId, loginUid()});
}

int DBOperator::unReadMessageNum()
{
    DBConnection conn(kChatDb);
    if (!conn)
        return 0;
    // sum() over no rows is NULL, which reads as 0.
    DBQuery q(conn.handle(), "select sum(unReadNum) from addressTable where loginID=?", {loginUid()});
    return q.next() ? q.integer(0) : 0;
}

QList<unReadRule> DBOperator::queryUnReadMessage(const QString &loginId)
{
    QList<unReadRule> list;
    DBConnection conn(kChatDb);
    if (!conn)
        return list;
    {
        // loginId is used as given here: an empty one matches rows with an empty loginID and does
        // not fall back to the signed-in account. The inner scope finalizes this statement before
        // the second one is prepared.
        DBQuery q(conn.handle(), "select * from addressTable where loginID=? and unReadNum>0 order by rowid", {loginId});
        while (q.next())
            list << conversationFromRow(q, true);
    }
    // Example: 4 unread conversations give up to 4 + 6 = 10 entries, while 12 unread give just
    // those 12. Read ones need a non-empty word and are ordered by registerTime as text.
    if (list.size() <= 9) {
        DBQuery q(conn.handle(),
                  "select * from addressTable where loginID=? and unReadNum=0 and length(word)>0 "
                  "order by registerTime desc limit 6",
                  {loginId});
        while (q.next())
            list << conversationFromRow(q, false);
    }
    return list;
}

// ---- Chat messages ------------------------------------------------------------------------

bool DBOperator::coreDataInsertChatRecord(const chatRecordRule &record, ManagedObjectContext *context)
{
    // Uses the signed-in account as owner and asks for no cids.
    return DBChatBatch::insertChatRecords({record}, context);
}

bool DBChatBatch::insertChatRecords(const QList<chatRecordRule> &records, ManagedObjectContext *context,
                                    const QString &loginId, QStringList *cids)
{
    // A null context or an empty list changes nothing and returns false.
    if (!context || records.isEmpty())
        return false;
    const QString uid = loginUid(loginId);
    QList<ManagedObjectPtr> made;
    made.reserve(records.size());
    // Removes every object made so far from the context, so a failed batch leaves nothing pending
    // for a later save.
    const auto forget = [&] {
        for (const ManagedObjectPtr &m : std::as_const(made))
            context->deleteObject(m);
    };
    for (const chatRecordRule &record : records) {
        const ManagedObjectPtr message = context->insertNewObject(kChatEntity);
        // One failed insert drops the whole batch, including the records already made.
        if (!message) {
            forget();
            return false;
        }
        message->setValue(QStringLiteral("fromUserId"), record.fromUserId);
        message->setValue(QStringLiteral("toUserId"), record.toUserId);
        message->setValue(QStringLiteral("content"), record.content);
        message->setValue(QStringLiteral("contentType"), QString::number(record.contentType));
        message->setValue(QStringLiteral("time"), record.time);
        message->setValue(QStringLiteral("loginID"), uid);
        made << message;
    }
    QString error;
    // cids are appended only after a successful save, one per record in the order of records.
    if (context->save(&error)) {
        if (cids) {
            for (const ManagedObjectPtr &m : std::as_const(made))
                *cids << QString::number(m->objectId());
        }
        return true;
    }
    // Not stored: they must not turn up with some later save either.
    logUnresolved(error, context);
    forget();
    return false;
}

QList<chatRecordRule> DBOperator::coreDataqueryChatRecord(const QString &friendId, const QString &loginId,
                                                          int pageIndex, ManagedObjectContext *context)
{
    QList<chatRecordRule> page;
    // A negative page is answered with an empty page.
    if (!context || pageIndex < 0)
        return page;
    FetchRequest request;
    request.entityName = kChatEntity;
    request.predicate = conversation(friendId, loginId);
    request.sortDescriptors = {{QStringLiteral("time"), false}};
    // Computed wide: a page far past the end is an empty page, never a wrapped offset.
    const qint64 offset = qint64(pageIndex) * 10;
    if (offset > std::numeric_limits<decltype(request.fetchOffset)>::max())
        return page;
    request.fetchLimit = 10;
    request.fetchOffset = int(offset);
    QList<ManagedObjectPtr> found;
    QString error;
    if (!context->executeFetchRequest(request, &found, &error)) {
        logUnresolved(error, context);
        return page;
    }
    for (const ManagedObjectPtr &o : found)
        page << chatRecordFrom(o);
    return page;
}

QList<chatRecordRule> DBOperator::coreDataqueryChatRecordBefore(const QString &friendId, const QString &loginId,
                                                                const chatRecordRule &oldest,
                                                                ManagedObjectContext *context)
{
    QList<chatRecordRule> page;
    if (!context)
        return page;
    constexpr int kPage = 10;
    // The conversation runs newest first: by time, then the later stored first, and messages
    // without a time last. A page is the ten that follow `oldest` in that order, read through
    // the store's index on (loginID, time) without touching the rest of the conversation.
    const QString time = QStringLiteral("time");
    // A blank or non-numeric cid leaves hasId false, and the anchor is then placed by time alone.
    bool hasId = false;
    const qint64 id = oldest.cid.toLongLong(&hasId);
    const Predicate withoutTime = Predicate::isNull(time);
    QList<Predicate> parts;
    // An anchor without a time sits among the timeless messages at the end. Only timeless messages
    // stored before it follow, so the later top-up is skipped.
    if (hasId && oldest.time.isNull()) {
        parts = {withoutTime, Predicate::storedBefore(id)};
    } else if (hasId) {
        // The index walks the times up to the anchor's; of those at its very second only the
        // ones stored before it follow it.
        parts = {Predicate::atMost(time, oldest.time),
                 Predicate::anyOf({Predicate::lessThan(time, oldest.time), Predicate::storedBefore(id)})};
    } else if (!oldest.time.isEmpty()) {
        // Without a store id, messages sharing the anchor's time cannot be ordered against it, and
        // only strictly older times are taken.
        parts = {Predicate::lessThan(time, oldest.time)};
    }
    // Appends each match to page with its store id as cid. Returns false only on a fetch error,
    // which is logged.
    const auto fetch = [&](const QList<Predicate> &where, int limit) {
        FetchRequest request;
        request.entityName = kChatEntity;
        request.predicate = Predicate::allOf(QList<Predicate>{conversation(friendId, loginId)} + where);
        request.sortDescriptors = {{time, false}};
        request.fetchLimit = limit;
        QList<ManagedObjectPtr> found;
        QString error;
        if (!context->executeFetchRequest(request, &found, &error)) {
            logUnresolved(error, context);
            return false;
        }
        for (const ManagedObjectPtr &o : found) {
            chatRecordRule r = chatRecordFrom(o);
            r.cid = QString::number(o->objectId());
            page << r;
        }
        return true;
    };
    // A failed first fetch returns the empty page, since nothing was appended.
    if (!fetch(parts, kPage))
        return page;
    // Past the messages with a time: those without one, which the range above leaves out.
    if (page.size() < kPage && !parts.isEmpty() && !(hasId && oldest.time.isNull()))
        fetch({withoutTime}, kPage - int(page.size()));
    return page;
}

bool DBOperator::coreDatadeleteChatRecord(const QString &friendId, ManagedObjectContext *context)
{
    if (!context)
        return false;
    // Deletion always concerns the signed-in account's stored copies.
    const QString uid = loginUid();
    FetchRequest request;
    request.entityName = kChatEntity;
    request.predicate = conversation(friendId, uid);
    QList<ManagedObjectPtr> found;
    QString error;
    if (!context->executeFetchRequest(request, &found, &error)) {
        logUnresolved(error, context);
        return false;
    }
    // No messages means false, and the address-book row is left untouched.
    if (found.isEmpty())
        return false;
    for (const ManagedObjectPtr &o : found)
        context->deleteObject(o);
    if (!context->hasChanges())
        return false;
    if (!context->save(&error)) {
        // The messages stay; the deletion is not left pending for some later save.
        logUnresolved(error, context);
        // Discards the pending deletions so the messages stay as stored.
        context->rollback();
        return false;
    }
    // Runs only after the deletion is saved, and its own result is not checked. true is returned
    // even if this update fails.
    runOne(QStringLiteral("update addressTable set unReadNum=0,word='',registerTime='' where userID=? and loginID=?"),
           {friendId, uid});
    return true;
}
