// Likes, the address book, profile changes, conversations and regions on chatdata.db.
#include <QJsonObject>

#include "CommunityFixture.h"

namespace {

class Community : public CommunityFixture
{
};

friendRule user(const QString &id, const QString &nick, const QString &mark, int status = 0,
                const QString &word = QString())
{
    friendRule f;
    f.fId = id;
    f.nickName = nick;
    f.fName = nick.isEmpty() ? id : nick;
    f.markName = mark;
    f.groupFlag = mark.left(1).toUpper();
    f.status = status;
    f.word = word;
    f.registerTime = QStringLiteral("2013-05-01 08:00:00");
    f.province = QStringLiteral("广东省");
    f.city = QStringLiteral("深圳市");
    f.sex = QStringLiteral("男");
    return f;
}

QStringList ids(const QList<friendRule> &list)
{
    QStringList out;
    for (const friendRule &f : list)
        out << f.fId;
    return out;
}

} // namespace

TEST_F(Community, LikingTwiceRecordsOneLikePerItemAndType)
{
    EXPECT_EQ(DBOperator::querySupportNum("A7", 0), -1);
    EXPECT_EQ(DBOperator::supportType(0, "A7"), -1);
    EXPECT_EQ(DBOperator::supportType(0, "A7"), 1);
    EXPECT_EQ(DBOperator::querySupportNum("A7", 0), 1);
    EXPECT_EQ(DBOperator::querySupportNum("A7", 1), -1) << "a café with the same id is another item";
    EXPECT_EQ(DBOperator::supportType(1, "x' or '1'='1"), -1);
    EXPECT_EQ(DBOperator::querySupportNum("x' or '1'='1", 1), 1);
    EXPECT_EQ(column("select typeID||'/'||type||'/'||count from supportTable order by rowid"),
              (QStringList{"A7/0/1", "x' or '1'='1/1/1"}));
}

TEST_F(Community, AddressBookKeepsEachAccountsRowsApart)
{
    // B knows F1 too, with its own state of the conversation.
    signIn("B");
    ASSERT_TRUE(DBOperator::insertAddress({user("F1", "B's view", "b", 1, "hi from B")}, 12));
    DBOperator::updateUnReadNum(0, "F1", "for B", "2013-06-01 09:00:00");

    signIn("A");
    const QList<friendRule> friends = {user("F2", "赵云", "zhaoyun"), user("F1", "O'Brien \"关\"", "guan"),
                                       user("F3", "", "f3")};
    ASSERT_TRUE(DBOperator::insertAddress(friends, 18));
    EXPECT_EQ(ids(DBOperator::getAddress(0)), (QStringList{"F3", "F1", "F2"})) << "sorted by markName";
    EXPECT_TRUE(DBOperator::getAddress(1).isEmpty());
    const QList<friendRule> read = DBOperator::getAddress(0);
    EXPECT_EQ(read.at(0).fName, "F3") << "no nickname: the user id is the display name";
    EXPECT_EQ(read.at(1).fName, "O'Brien \"关\"");
    EXPECT_EQ(read.at(1).city, "深圳市");
    EXPECT_EQ(read.at(1).groupFlag, "G");

    // A conversation on A's row, then the friend list arrives again: word, unread count and
    // time stay; the profile follows the list.
    ASSERT_TRUE(DBOperator::updateUnReadNum(0, "F1", "last words", "2013-06-02 10:00:00"));
    friendRule renamed = user("F1", "关羽", "guanyu", 0, "ignored");
    ASSERT_TRUE(DBOperator::insertAddress({renamed}, 18));
    EXPECT_EQ(column("select nickName||'|'||word||'|'||unReadNum||'|'||registerTime||'|'||status "
                     "from addressTable where loginID='A' and userID='F1'"),
              QStringList{"关羽|last words|1|2013-06-02 10:00:00|0"});

    // A friend request of a known user replaces the word with its greeting.
    ASSERT_TRUE(DBOperator::insertAddress({user("F1", "关羽", "guanyu", 1, "加个好友")}, 12));
    EXPECT_EQ(column("select word||'|'||status from addressTable where loginID='A' and userID='F1'"),
              QStringList{"加个好友|1"});
    EXPECT_EQ(DBOperator::friendRequestNum(), 1);

    // B's row of the same user is untouched by all of A's writes.
    EXPECT_EQ(column("select nickName||'|'||word||'|'||unReadNum||'|'||status from addressTable where loginID='B'"),
              QStringList{"B's view|for B|1|1"});

    // Lookups by user id, any account.
    EXPECT_EQ(DBOperator::queryFriend("F2").nickName, "赵云");
    EXPECT_TRUE(DBOperator::queryFriend("F2").word.isEmpty());
    EXPECT_TRUE(DBOperator::queryFriend("nobody").fId.isEmpty());
    EXPECT_EQ(DBOperator::getNamebySendID("F3"), "F3");
    EXPECT_EQ(DBOperator::getNamebySendID("nobody"), "");

    // Deleting removes A's row only.
    ASSERT_TRUE(DBOperator::deleteFriend("F1"));
    EXPECT_EQ(column("select loginID from addressTable where userID='F1'"), QStringList{"B"});
    EXPECT_FALSE(DBOperator::insertAddress({}, 18));
}

TEST_F(Community, ProfileChangesReachEveryRowStatusOnlyTheAccounts)
{
    signIn("B");
    DBOperator::insertAddress({user("F1", "old", "old", 1)}, 12);
    signIn("A");
    DBOperator::insertAddress({user("F1", "old", "old", 1)}, 12);

    ASSERT_TRUE(DBOperator::updateFriendInfo(QJsonObject{{"userID", "F1"}, {"nickName", "新'名"}, {"status", 0},
                                                         {"personalizedSign", "x', status=9 --"}}));
    EXPECT_EQ(column("select loginID||':'||nickName||'|'||personalizedSign||'|'||status from addressTable order by loginID"),
              (QStringList{"A:新'名|x', status=9 --|0", "B:新'名|x', status=9 --|1"}));

    LogCapture log;
    const struct { const char *name; QJsonObject dict; } refused[] = {
        {"only the user id", QJsonObject{{"userID", "F1"}}},
        {"a key that is no column", QJsonObject{{"userID", "F1"}, {"nickName", "x"}, {"nick=1,status", "y"}}},
        {"the owner", QJsonObject{{"userID", "F1"}, {"loginID", "C"}}},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(DBOperator::updateFriendInfo(c.dict)) << c.name;
    EXPECT_EQ(log.errorLines().size(), 3);
    EXPECT_FALSE(DBOperator::updateFriendInfo(QJsonObject{}));
    EXPECT_EQ(column("select distinct nickName from addressTable"), QStringList{"新'名"});
    EXPECT_EQ(column("select distinct loginID from addressTable order by 1"), (QStringList{"A", "B"}));
}

TEST_F(Community, UnreadMessagesAndTheConversationList)
{
    QList<friendRule> book;
    for (int i = 0; i < 16; ++i)
        book << user(QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i), QStringLiteral("m%1").arg(i));
    ASSERT_TRUE(DBOperator::insertAddress(book, 18));
    signIn("B");
    DBOperator::insertAddress({user("F00", "other", "o")}, 18);
    DBOperator::updateUnReadNum(0, "F00", "B's", "2013-07-01 00:00:00");
    signIn("A");

    // Two messages while the chat is closed, one shown at once in the open chat.
    ASSERT_TRUE(DBOperator::updateUnReadNum(0, "F00", "one", "2013-06-01 10:00:00"));
    ASSERT_TRUE(DBOperator::updateUnReadNum(0, "F00", "two", "2013-06-01 10:00:05"));
    ASSERT_TRUE(DBOperator::updateUnReadNum(1, "F01", "seen", "2013-06-01 11:00:00"));
    EXPECT_EQ(column("select unReadNum||'|'||word from addressTable where loginID='A' and userID in ('F00','F01') order by userID"),
              (QStringList{"2|two", "0|seen"}));
    EXPECT_EQ(DBOperator::unReadMessageNum(), 2);

    // Read conversations (newest first, at most 6) follow the unread ones.
    for (int i = 2; i < 10; ++i)
        DBOperator::updateUnReadNum(1, QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')), "r",
                                    QStringLiteral("2013-06-0%1 12:00:00").arg(i));
    QList<unReadRule> list = DBOperator::queryUnReadMessage("A");
    QStringList order;
    for (const unReadRule &u : list)
        order << u.friendID + (u.flag ? "*" : "");
    EXPECT_EQ(order, (QStringList{"F00*", "F09", "F08", "F07", "F06", "F05", "F04"}));
    EXPECT_EQ(list.first().fName, "n0");
    EXPECT_EQ(list.first().unReadNum, 2);
    EXPECT_EQ(list.first().content, "two");

    // Opening the chat clears its count.
    ASSERT_TRUE(DBOperator::updateChatMessageFlag("F00"));
    EXPECT_EQ(DBOperator::unReadMessageNum(), 0);

    // Ten unread conversations leave no room for read ones.
    for (int i = 0; i < 10; ++i)
        DBOperator::updateUnReadNum(0, QStringLiteral("F%1").arg(i + 6, 2, 10, QLatin1Char('0')), "u", "2013-06-09 00:00:00");
    list = DBOperator::queryUnReadMessage("A");
    EXPECT_EQ(list.size(), 10);
    EXPECT_TRUE(std::all_of(list.cbegin(), list.cend(), [](const unReadRule &u) { return u.flag; }));
    EXPECT_EQ(DBOperator::unReadMessageNum(), 10);
}

TEST_F(Community, RegionsComeFromTheShippedTable)
{
    const QList<areaRule> provinces = DBOperator::cityArrayBylevel("0");
    ASSERT_EQ(provinces.size(), 34);
    EXPECT_EQ(provinces.first().name, "北京市");
    EXPECT_EQ(provinces.first().pid, "0");
    QStringList names;
    for (const areaRule &p : provinces) {
        names << p.name;
        EXPECT_FALSE(DBOperator::cityArrayBylevel(p.aid).isEmpty()) << p.name.toStdString();
    }
    EXPECT_TRUE(names.contains("广东省") && names.contains("香港特别行政区") && names.contains("台湾省"));

    const QString guangdong = provinces.at(names.indexOf("广东省")).aid;
    const QList<areaRule> cities = DBOperator::cityArrayBylevel(guangdong);
    EXPECT_EQ(cities.size(), 21);
    EXPECT_EQ(cities.first().name, "广州市");
    EXPECT_EQ(cities.first().pid, guangdong);
    EXPECT_TRUE(DBOperator::cityArrayBylevel("no such").isEmpty());
}

TEST_F(Community, AnUnusableDatabaseGivesEmptyAnswersAndFailedWrites)
{
    breakDatabase();
    LogCapture log;
    EXPECT_FALSE(DBOperator::insertAddress({user("F1", "n", "n")}, 18));
    EXPECT_FALSE(DBOperator::updateUnReadNum(0, "F1", "x", "t"));
    EXPECT_FALSE(DBOperator::deleteFriend("F1"));
    EXPECT_FALSE(DBOperator::updateFriendInfo(QJsonObject{{"userID", "F1"}, {"nickName", "x"}}));
    EXPECT_EQ(DBOperator::querySupportNum("A1", 0), -1);
    EXPECT_TRUE(DBOperator::getAddress(0).isEmpty());
    EXPECT_TRUE(DBOperator::queryUnReadMessage("A").isEmpty());
    EXPECT_TRUE(DBOperator::cityArrayBylevel("0").isEmpty());
    EXPECT_EQ(DBOperator::unReadMessageNum(), 0);
    EXPECT_EQ(DBOperator::friendRequestNum(), 0);
}
