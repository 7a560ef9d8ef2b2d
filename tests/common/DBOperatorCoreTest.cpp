#include <QFileInfo>

#include <optional>

#include "DbTestSupport.h"

namespace {

class DBOperatorCore : public DbFixture
{
};

QStringList readNames(const char *sql = "select * from heroinfo order by uid")
{
    QStringList names;
    DBConnection conn(QStringLiteral("sldata.db"));
    if (!conn)
        return names;
    DBQuery q(conn.handle(), sql);
    const int c = q.column("NAME");
    while (q.next())
        names << q.text(c);
    return names;
}

TEST_F(DBOperatorCore, FirstUseCopiesTheBundleThenKeepsTheWorkingCopy)
{
    makeBundleDb("create table heroinfo(uid text, name text); insert into heroinfo values('H1','关羽');");
    EXPECT_FALSE(QFileInfo::exists(workingDb()));
    EXPECT_EQ(readNames(), QStringList{"关羽"});
    ASSERT_TRUE(QFileInfo::exists(workingDb()));
    EXPECT_TRUE(QFileInfo(workingDb()).isWritable());
    // No temporary file is left next to the working copy.
    EXPECT_EQ(QDir(QFileInfo(workingDb()).path()).entryList(QDir::Files), QStringList{"sldata.db"});

    // A newer bundle does not replace an existing working copy.
    makeBundleDb("create table heroinfo(uid text, name text); insert into heroinfo values('H1','张飞');");
    EXPECT_EQ(readNames(), QStringList{"关羽"});
}

TEST_F(DBOperatorCore, WithoutBundleOrWorkingCopyNothingOpensAndNothingIsCreated)
{
    sqlite3 *db = reinterpret_cast<sqlite3 *>(0x1);
    DBOperator::setup(&db, "sldata.db");
    EXPECT_EQ(db, nullptr);
    EXPECT_FALSE(QFileInfo::exists(workingDb()));
    EXPECT_TRUE(readNames().isEmpty());
    EXPECT_FALSE(DBOperator::writeList("sldata.db", 1, [](qsizetype) {
        return DBStatement{"create table t(a)", {}, {}};
    }));
    EXPECT_FALSE(QFileInfo::exists(workingDb()));
}

TEST_F(DBOperatorCore, ColumnsAreFoundWithoutRegardToCaseAndNullReadsEmpty)
{
    makeBundleDb("create table heroinfo(Uid text, Name text, power integer);"
                 "insert into heroinfo values('H1', null, null);");
    DBConnection conn("sldata.db");
    ASSERT_TRUE(conn);
    DBQuery q(conn.handle(), "select * from heroinfo");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text("uid"), "H1");
    EXPECT_EQ(q.text("UID"), "H1");
    EXPECT_FALSE(q.text("name").isNull());
    EXPECT_EQ(q.text("name"), "");
    EXPECT_EQ(q.integer("power"), 0);
    EXPECT_EQ(q.column("missing"), -1);
    EXPECT_EQ(q.text("missing"), "");
    EXPECT_FALSE(q.next());
}

TEST_F(DBOperatorCore, FailedStatementIsLoggedAndYieldsNoRows)
{
    makeBundleDb("create table heroinfo(uid text, name text);");
    LogCapture log;
    EXPECT_TRUE(readNames("select * from nosuchtable").isEmpty());
    ASSERT_EQ(log.errorLines().size(), 1);
    EXPECT_EQ(log.errorLines().first(), "Err 1: no such table: nosuchtable");
}

TEST_F(DBOperatorCore, BoundValuesAreTakenLiterally)
{
    makeBundleDb("create table heroinfo(uid text, name text);"
                 "insert into heroinfo values('H1','a'),('H2','b');");
    DBConnection conn("sldata.db");
    DBQuery q(conn.handle(), "select name from heroinfo where uid=?", {QString("x' or '1'='1")});
    EXPECT_FALSE(q.next());
    DBQuery q2(conn.handle(), QStringLiteral("select name from heroinfo where uid=?"), {QString("H2")});
    ASSERT_TRUE(q2.next());
    EXPECT_EQ(q2.text(0), "b");
}

TEST_F(DBOperatorCore, ListWriterSkipsAFailedEntryAndCommitsTheOthers)
{
    makeBundleDb("create table goods(gid text primary key, name text);"
                 "insert into goods values('I02','old');");
    const QStringList ids = {"I01", "I02", "I03"};
    LogCapture log;
    const bool ok = DBOperator::writeList("sldata.db", ids.size(), [&](qsizetype i) {
        return DBStatement{"insert into goods(gid,name) values(?,?)", {ids[i], QString("n'%1").arg(i)}, {}};
    });
    EXPECT_TRUE(ok);  // the last statement succeeded
    EXPECT_EQ(log.errorLines().size(), 1);
    EXPECT_EQ(selectColumn(workingDb(), "select gid||'='||name from goods order by gid"),
              (QStringList{"I01=n'0", "I02=old", "I03=n'2"}));

    // The result is the success of the last statement; an unusable entry counts as failed.
    EXPECT_FALSE(DBOperator::writeList("sldata.db", 2, [&](qsizetype i) {
        return i == 0 ? DBStatement{"insert into goods(gid,name) values('I09','x')", {}, {}}
                      : DBStatement{{}, {}, "no column to update"};
    }));
    EXPECT_EQ(log.errorLines().last(), "Err 1: no column to update");
    EXPECT_FALSE(DBOperator::writeList("sldata.db", 0, [](qsizetype) { return DBStatement{}; }));
    EXPECT_EQ(selectColumn(workingDb(), "select count(*) from goods"), QStringList{"4"});
}

TEST_F(DBOperatorCore, AListWhoseTransactionSQLiteEndedFailsAndKeepsNothing)
{
    // Rows large enough that a few of them need new pages.
    QList<goodRule> list;
    for (int i = 0; i < 6; ++i) {
        goodRule g;
        g.goodID = QStringLiteral("L%1").arg(i);
        g.name = QString(3000, QChar(u'甲'));
        list << g;
    }
    const struct {
        const char *name;
        const char *schema;
        int extraPages;   // pages the database may grow by; -1 for no limit
    } cases[] = {
        {"a trigger rolls back at L1",
         "create trigger refuse before insert on goods when new.gid='L1' begin select raise(rollback,'refused'); end;",
         -1},
        {"the disk fills up at L2", "", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(workingDb());
        makeBundleDb(QStringLiteral("create table goods(gid text, name text, icon text, price text, descrition text,"
                                    " stype text, instruction text);")
                     + QString::fromUtf8(c.schema));
        std::optional<PageLimit> limit;
        if (c.extraPages >= 0)
            limit.emplace(pageCount(bundleDb()) + c.extraPages);
        LogCapture log;
        EXPECT_FALSE(DBOperator::insertGoodsList(list));
        limit.reset();
        EXPECT_EQ(selectColumn(workingDb(), "select count(*) from goods"), QStringList{"0"});
        EXPECT_EQ(selectColumn(workingDb(), "pragma integrity_check"), QStringList{"ok"});
    }
}

TEST_F(DBOperatorCore, AWriteIsReportedAsWhatItsCommitDid)
{
    makeBundleDb("create table goods(gid text, name text);");
    readNames("select name from goods");   // the working copy
    const auto insert = [](const QString &gid) {
        return DBOperator::writeList("sldata.db", 1, [&](qsizetype) {
            return DBStatement{"insert into goods(gid) values(?)", {gid}, {}};
        });
    };
    const struct {
        const char *name;
        int busyTimeoutMs;
        int readerHoldsMs;   // -1: until the write has returned
        bool written;
    } cases[] = {
        {"a reader holds the file past the busy time-out", 20, -1, false},
        {"a reader lets go within the busy time-out", -1, 100, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        execSql(workingDb(), "delete from goods");
        DBOperator::setBusyTimeout(c.busyTimeoutMs);
        bool reported = false;
        {
            LockHolder reader(workingDb(), LockHolder::Read, c.readerHoldsMs);
            ASSERT_TRUE(reader.isHeld());
            LogCapture log;
            reported = insert("K1");
        }
        DBOperator::setBusyTimeout(-1);
        EXPECT_EQ(reported, c.written);
        EXPECT_EQ(selectColumn(workingDb(), "select count(*) from goods"), QStringList{c.written ? "1" : "0"});
    }
}

} // namespace
