// The click log: rows stamped with the clock, read in time order with their row ids, and
// deleted by exactly those ids (and, for reads that may be old, only while the rows still
// hold what was read).
#include "Clock.h"
#include "CommunityFixture.h"

namespace {

class Statistics : public CommunityFixture
{
protected:
    void TearDown() override
    {
        Clock::reset();
        CommunityFixture::TearDown();
    }

    static void clickAt(qint64 seconds, const QString &id)
    {
        Clock::set(QDateTime::fromSecsSinceEpoch(seconds));
        ASSERT_TRUE(DBOperator::insertStatisticData(id));
    }

    static QStringList rows(const QList<clickRule> &list)
    {
        QStringList out;
        for (const clickRule &c : list)
            out << c.butId + "_" + c.time;
        return out;
    }
};

} // namespace

TEST_F(Statistics, LogReadsInTimeOrderWithSameSecondRowsAsWritten)
{
    const qint64 late = 4102444800;   // 2100-01-01: beyond 32-bit seconds
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));
    clickAt(late, "open");
    clickAt(99, "S001");              // fewer digits: still earlier
    clickAt(late, "S004");
    clickAt(late, "close");
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 1));
    clickAt(150, "S0'11");

    QList<qint64> ids;
    const QList<clickRule> log = DBOperator::getClickRecord(&ids);
    EXPECT_EQ(rows(log), (QStringList{"FIRST_0", "FIRST_1", "S001_99", "S0'11_150", "open_4102444800",
                                      "S004_4102444800", "close_4102444800"}));
    ASSERT_EQ(ids.size(), log.size());
    EXPECT_EQ(QSet<qint64>(ids.cbegin(), ids.cend()).size(), ids.size());
    EXPECT_EQ(DBOperator::getFirstFlag(), 1);
}

TEST_F(Statistics, DeletingByRowIdKeepsRowsWrittenAfterTheRead)
{
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));
    clickAt(100, "open");
    clickAt(110, "S004");
    clickAt(200, "close");
    QList<qint64> ids;
    DBOperator::getClickRecord(&ids);

    // Same values, written after the read: a delete by value would take them too.
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));
    clickAt(110, "S004");

    ASSERT_TRUE(DBOperator::deleteStatisticData(ids));
    EXPECT_EQ(rows(DBOperator::getClickRecord()), (QStringList{"FIRST_0", "S004_110"}));
    EXPECT_EQ(DBOperator::getFirstFlag(), 0);
    EXPECT_FALSE(DBOperator::deleteStatisticData({}));
}

TEST_F(Statistics, AnOldReadDeletesOnlyRowsThatStillHoldWhatItRead)
{
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 0));
    clickAt(100, "open");
    clickAt(110, "S004");
    QList<qint64> ids;
    const QList<clickRule> read = DBOperator::getClickRecord(&ids);

    // Another upload's confirmation empties the log; the next rows get the same row ids.
    ASSERT_TRUE(DBOperator::deleteStatisticData(ids));
    ASSERT_TRUE(DBOperator::insertStatisticFirstFlag("FIRST", 1));
    clickAt(300, "open");
    clickAt(310, "S041");
    QList<qint64> reused;
    DBOperator::getClickRecord(&reused);
    ASSERT_EQ(reused, ids);

    EXPECT_TRUE(DBOperator::deleteStatisticData(ids, read));
    EXPECT_EQ(rows(DBOperator::getClickRecord()), (QStringList{"FIRST_1", "open_300", "S041_310"}));
    EXPECT_FALSE(DBOperator::deleteStatisticData(ids, read.mid(1)));   // ids and rows must pair up
}

TEST_F(Statistics, AnUnusableDatabaseReportsFailureAndReadsEmpty)
{
    breakDatabase();
    LogCapture log;
    EXPECT_FALSE(DBOperator::insertStatisticData("open"));
    EXPECT_FALSE(DBOperator::insertStatisticFirstFlag("FIRST", 1));
    QList<qint64> ids{42};
    EXPECT_TRUE(DBOperator::getClickRecord(&ids).isEmpty());
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(DBOperator::getFirstFlag(), 0);
    EXPECT_FALSE(DBOperator::deleteStatisticData({1, 2}));
}
