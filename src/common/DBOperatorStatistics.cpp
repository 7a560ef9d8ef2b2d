// The click log (statisticTable of chatdata.db).
#include "DBOperator.h"

#include "Clock.h"

namespace {


// Writes one row through writeList, a count of one and a single statement, with the button id and
// time bound in that order.
bool insertRow(const QString &butId, const QString &time)
{
    return DBOperator::writeList(kChatDb, 1, [&](qsizetype) {
        return DBStatement{QStringLiteral("insert into statisticTable values(?,?)"), {butId, time}, {}};
    });
}

} // namespace

bool DBOperator::insertStatisticData(const QString &butId)
{
    // The time is stored as whole seconds since the epoch, in text form.
    return insertRow(butId, QString::number(Clock::now().toSecsSinceEpoch()));
}

bool DBOperator::insertStatisticFirstFlag(const QString &name, int first)
{
    // The flag goes into the same time column as a number in text form.
    return insertRow(name, QString::number(first));
}

int DBOperator::getFirstFlag()
{
    DBConnection conn(kChatDb);
    if (!conn)
        return 0;
    // Only rows whose time is exactly '1' match, so the result is 1 when such a FIRST row exists
    // and 0 otherwise, including when there is no connection.
    DBQuery q(conn.handle(), "select * from statisticTable where butId='FIRST' and time='1'");
    int flag = 0;
    while (q.next())
        flag = q.text(QStringLiteral("time")).toInt();
    return flag;
}

QList<clickRule> DBOperator::getClickRecord(QList<qint64> *rowids)
{
    QList<clickRule> list;
    // rowids is cleared before the connection is tried, so it never holds entries left over from
    // an earlier call.
    if (rowids)
        rowids->clear();
    DBConnection conn(kChatDb);
    if (!conn)
        return list;
    // Times are whole seconds as text: ordered as numbers, ties in the order written.
    DBQuery q(conn.handle(), "select rowid, butId, time from statisticTable order by cast(time as integer), rowid");
    while (q.next()) {
        list << clickRule{q.text(QStringLiteral("butId")), q.text(QStringLiteral("time"))};
        if (rowids)
            rowids->append(q.text(0).toLongLong());
    }
    return list;
}

// Deletes by rowid alone, one statement per id, in list order.
bool DBOperator::deleteStatisticData(const QList<qint64> &rowids)
{
    return writeList(kChatDb, rowids.size(), [&](qsizetype i) {
        return DBStatement{QStringLiteral("delete from statisticTable where rowid=?"), {rowids.at(i)}, {}};
    });
}

bool DBOperator::deleteStatisticData(const QList<qint64> &rowids, const QList<clickRule> &rows)
{
    // Lists of different lengths return false before anything is written. Otherwise each row is
    // deleted only if its butId and time still match, with ifnull treating a NULL column as ''.
    if (rows.size() != rowids.size())
        return false;
    return writeList(kChatDb, rowids.size(), [&](qsizetype i) {
        return DBStatement{QStringLiteral("delete from statisticTable"
                                          " where rowid=? and ifnull(butId,'')=? and ifnull(time,'')=?"),
                           {rowids.at(i), rows.at(i).butId, rows.at(i).time}, {}};
    });
}
