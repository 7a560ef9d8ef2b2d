// Chat messages in the chat store: storing, paging a conversation, deleting it.
#include <limits>

#include "CommunityFixture.h"
#include "DBChatBatch.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

namespace {

// Each test reopens the chat SQLite file in the documents folder of the fixture's environment.
class CommunityChat : public CommunityFixture
{
protected:
    void SetUp() override
    {
        CommunityFixture::SetUp();
        storePath = Environment::instance().documentsDir() + QStringLiteral("/chatRecords.sqlite");
        openStore();
    }

    void openStore()
    {
        // The context is released first because it holds a raw pointer to the coordinator;
        // replacing the coordinator while the old context lives would leave that pointer to a
        // destroyed object.
        context.reset();
        ManagedObjectModel model;
        // The model is loaded from the Qt resource file each time, and the store is opened from
        // the same path, so reopening reads back whatever earlier contexts saved.
        ASSERT_TRUE(model.load(QStringLiteral(":/data/chatRecords.momd")));
        coordinator = std::make_unique<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addSQLiteStore(storePath));
        context = std::make_unique<ManagedObjectContext>(coordinator.get());
    }

    // Builds a message record; contentType defaults to 0, and the tests store 1 to check that the
    // value survives a round trip.
    static chatRecordRule record(const QString &from, const QString &to, const QString &content, const QString &time,
                                 int type = 0)
    {
        chatRecordRule r;
        r.fromUserId = from;
        r.toUserId = to;
        r.content = content;
        r.time = time;
        r.contentType = type;
        return r;
    }
    bool store(const QString &from, const QString &to, const QString &content, const QString &time, int type = 0)
    {
        // Returns exactly what the insert reports, so tests can check failures too.
        return DBOperator::coreDataInsertChatRecord(record(from, to, content, time, type), context.get());
    }

    static QStringList contents(const QList<chatRecordRule> &page)
    {
        QStringList out;
        for (const chatRecordRule &r : page)
            out << r.content;
        return out;
    }

    void refuseContent(const char *content)
    {
        // Installs a trigger directly in the SQLite file that aborts any insert with this exact
        // content. The text is placed inside single quotes as given, so it must not contain a
        // quote.
        execSql(storePath, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ChatTable WHEN NEW.content = '%1' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;").arg(content));
    }

    QString storePath;
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

QString at(int minute)
{
    // The minute is zero-padded to two digits, so the time strings sort in the same order as the
    // minutes: at(7) ends in "10:07:00".
    return QStringLiteral("2013-06-01 10:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(CommunityChat, ConversationPagesAreTenNewestFirstAndOnlyTheAccounts)
{
    // Twenty-three messages in minutes 0 to 22: even i go from F to A, odd i from A to F, so both
    // directions belong to one conversation.
    for (int i = 0; i < 23; ++i)
        ASSERT_TRUE(i % 2 ? store("A", "F", QStringLiteral("m%1").arg(i), at(i)) : store("F", "A", QStringLiteral("m%1").arg(i), at(i)));
    // These three messages (to another friend, between two others, and one stored while B is
    // signed in) must not show up in A's conversation with F.
    store("A", "G", "to another friend", at(30));
    store("G", "F", "between others", at(31));
    signIn("B");   // B on this device talks to F too
    store("F", "A", "stored for B", at(32));
    signIn("A");

    openStore();   // the messages survive a restart of the app
    // Page 0 holds the ten newest (m22 to m13). Page 2 holds positions 20 to 22 of 23, which are
    // m2, m1 and m0; page 3 and page -1 are empty.
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get())),
              (QStringList{"m22", "m21", "m20", "m19", "m18", "m17", "m16", "m15", "m14", "m13"}));
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecord("F", "A", 2, context.get())), (QStringList{"m2", "m1", "m0"}));
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecord("F", "A", 3, context.get()).isEmpty());
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecord("F", "A", -1, context.get()).isEmpty());
    // Pages whose offset is past what 32 bits hold are past the end too.
    for (const int far : {214748365, std::numeric_limits<int>::max()})
        EXPECT_TRUE(DBOperator::coreDataqueryChatRecord("F", "A", far, context.get()).isEmpty()) << far;
    // A null context gives an empty list.
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecord("F", "A", 0, nullptr).isEmpty());

    const chatRecordRule newest = DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get()).first();
    EXPECT_EQ(newest.fromUserId, "F");
    EXPECT_EQ(newest.toUserId, "A");
    EXPECT_EQ(newest.time, at(22));
}

TEST_F(CommunityChat, StoringReportsTheRealOutcome)
{
    ASSERT_TRUE(store("F", "A", "picture.jpg", at(1), 1));
    const chatRecordRule stored = DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get()).first();
    EXPECT_EQ(stored.contentType, 1);
    EXPECT_EQ(stored.content, "picture.jpg");

    // The trigger makes the next insert fail inside the store. Afterwards the call must return
    // false, log "Unresolved error", and leave nothing pending in the context.
    refuseContent("lost");
    LogCapture log;
    EXPECT_FALSE(store("F", "A", "lost", at(2)));
    EXPECT_FALSE(log.lines().filter("Unresolved error").isEmpty());
    EXPECT_FALSE(context->hasChanges()) << "a message that was not stored is not left to a later save";
    // A content with an apostrophe is stored normally, and the refused "lost" never appears in the
    // conversation.
    ASSERT_TRUE(store("F", "A", "it's fine", at(3)));
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get())),
              (QStringList{"it's fine", "picture.jpg"}));
    // A null context makes the insert return false.
    EXPECT_FALSE(DBOperator::coreDataInsertChatRecord(chatRecordRule{}, nullptr));
}

TEST_F(CommunityChat, DeletingAConversationClearsItsRowOnlyOnceSaved)
{
    const auto player = [](const char *id, const char *name) {
        friendRule f;
        f.fId = QString::fromLatin1(id);
        f.nickName = QString::fromLatin1(name);
        return f;
    };
    // Address rows for F and G are created first, so deleting a conversation can be checked
    // against them.
    DBOperator::insertAddress({player("F", "f"), player("G", "g")}, 18);
    DBOperator::updateUnReadNum(0, "F", "last", at(5));
    DBOperator::updateUnReadNum(0, "G", "hello", at(6));
    store("F", "A", "one", at(4));
    store("A", "F", "two", at(5));
    signIn("B");
    store("F", "B", "B's", at(6));
    signIn("A");

    // Nothing stored with G: nothing happens.
    EXPECT_FALSE(DBOperator::coreDatadeleteChatRecord("G", context.get()));
    EXPECT_EQ(column("select unReadNum||'|'||word||'|'||registerTime from addressTable where userID='G'"),
              QStringList{"1|hello|" + at(6)});

    // A store that refuses the change: the messages and the row stay as they were.
    execSql(storePath, "CREATE TRIGGER keep BEFORE DELETE ON ChatTable BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    EXPECT_FALSE(DBOperator::coreDatadeleteChatRecord("F", context.get()));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get()).size(), 2);
    EXPECT_EQ(column("select unReadNum||'|'||word from addressTable where userID='F'"), QStringList{"1|last"});

    execSql(storePath, "DROP TRIGGER keep;");
    // Once the trigger is dropped, the delete succeeds. F's row is reset to count 0 with an empty
    // word and time, and B's message with F is kept because only the signed-in account's
    // conversation is removed.
    EXPECT_TRUE(DBOperator::coreDatadeleteChatRecord("F", context.get()));
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecord("F", "A", 0, context.get()).isEmpty());
    EXPECT_EQ(column("select unReadNum||'|'||word||'|'||registerTime from addressTable where userID='F'"),
              QStringList{"0||"});
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecord("F", "B", 0, context.get())), QStringList{"B's"});
}

TEST_F(CommunityChat, ArrivingRowsAreStampedWithTheAccountTheyArrivedFor)
{
    // A's connection delivers while B is the signed-in account.
    exec(QStringLiteral("INSERT INTO addressTable (userID, nickName, loginID, status, unReadNum) VALUES ('F', '关羽', 'A', 0, 0)"));
    exec(QStringLiteral("INSERT INTO addressTable (userID, nickName, loginID, status, unReadNum) VALUES ('F', '关羽', 'B', 0, 0)"));
    signIn(QStringLiteral("B"));
    const chatRecordRule text = record(QStringLiteral("F"), QStringLiteral("A"), QStringLiteral("明日攻城"),
                                       QStringLiteral("1418000000"));
    friendRule asker;
    asker.fId = QStringLiteral("G");
    asker.fName = QStringLiteral("张飞");
    asker.status = 1;
    // B is signed in, but the messages, the unread count and G's address row are passed "A"
    // explicitly. The rows must end up under A, with A's unread count at 1 and B's left at 0.
    ASSERT_TRUE(DBChatBatch::insertChatRecords({text}, context.get(), QStringLiteral("A")));
    unReadRule unread;
    unread.friendID = QStringLiteral("F");
    unread.content = text.content;
    unread.time = text.time;
    ASSERT_TRUE(DBChatBatch::addUnReadMessages({unread}, QStringLiteral("A")));
    ASSERT_TRUE(DBOperator::insertAddress({asker}, 12, QStringLiteral("A")));
    const struct
    {
        const char *what;
        QStringList found, expected;
    } rows[] = {
        {"A's messages", contents(DBOperator::coreDataqueryChatRecord(QStringLiteral("F"), QStringLiteral("A"), 0, context.get())),
         {QStringLiteral("明日攻城")}},
        {"B's messages", contents(DBOperator::coreDataqueryChatRecord(QStringLiteral("F"), QStringLiteral("B"), 0, context.get())), {}},
        {"unread counts", column(QStringLiteral("SELECT loginID || ':' || unReadNum FROM addressTable WHERE userID='F' ORDER BY loginID")),
         {QStringLiteral("A:1"), QStringLiteral("B:0")}},
        {"the request", column(QStringLiteral("SELECT loginID FROM addressTable WHERE userID='G'")), {QStringLiteral("A")}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.found, r.expected) << r.what;
}

TEST_F(CommunityChat, APageIsTheTenAfterTheOldestShownInTheStoresOrder)
{
    // Two messages in each minute, others' messages between, and one without a time.
    QStringList expected; // newest first: by time, the later stored first, no time last
    // Two messages share each minute (i/2), and every third i goes from F to A. At i == 11, noise
    // for G and for B is added, plus one message for A with an empty time.
    for (int i = 0; i < 23; ++i) {
        ASSERT_TRUE(i % 3 ? store("A", "F", QStringLiteral("m%1").arg(i), at(i / 2))
                          : store("F", "A", QStringLiteral("m%1").arg(i), at(i / 2)));
        // Prepending builds the list newest first, and the timeless message goes last, which is
        // where the store's order is expected to put it.
        expected.prepend(QStringLiteral("m%1").arg(i));
        if (i == 11) {
            store("A", "G", "to another friend", at(5));
            signIn("B");
            store("F", "A", "stored for B", at(5));
            signIn("A");
            ASSERT_TRUE(store("F", "A", "timeless", QString()));
        }
    }
    expected << "timeless";

    // Page after page from the newest, each following the last one shown: the whole
    // conversation once, in order.
    QStringList paged;
    // An empty record means start from the newest. Each later page is requested after the last
    // record of the previous page, and 24 messages give pages of 10, 10 and 4, then an empty page
    // that ends the loop.
    chatRecordRule oldest;
    for (int pages = 0; pages < 5; ++pages) {
        const QList<chatRecordRule> page = DBOperator::coreDataqueryChatRecordBefore("F", "A", oldest, context.get());
        EXPECT_LE(page.size(), 10);
        if (page.isEmpty())
            break;
        paged << contents(page);
        oldest = page.last();
        // Stored records carry a cid, which serves as the cursor that separates messages in the
        // same second.
        EXPECT_FALSE(oldest.cid.isEmpty());
    }
    EXPECT_EQ(paged.join(' '), expected.join(' '));

    const QList<chatRecordRule> first = DBOperator::coreDataqueryChatRecordBefore("F", "A", {}, context.get());
    ASSERT_EQ(contents(first).last(), "m13");
    // The oldest shown is gone meanwhile: the page still starts right after it, with the
    // message stored before it in the same second.
    execSql(storePath, "DELETE FROM ChatTable WHERE content = 'm13'");
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecordBefore("F", "A", first.last(), context.get())).join(' '),
              expected.mid(10, 10).join(' '));
    // A message known by its time alone: the page starts before that time.
    chatRecordRule unsaved;
    // A record with only a time and no cid starts strictly before that minute. Minute 6 holds m12
    // and m13, so the page runs from m11 down to m2.
    unsaved.time = at(6);
    EXPECT_EQ(contents(DBOperator::coreDataqueryChatRecordBefore("F", "A", unsaved, context.get())).join(' '),
              expected.mid(11, 10).join(' '));
    // A null context again gives an empty page.
    EXPECT_TRUE(DBOperator::coreDataqueryChatRecordBefore("F", "A", {}, nullptr).isEmpty());
}
