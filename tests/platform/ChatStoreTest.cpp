// The chat store layer: model resource, store file, pending changes, fetch windows and
// all-or-nothing saves.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

namespace {

// A model with one entity, Note, holding three text attributes; the fixture stores and queries
// everything through it.
ManagedObjectModel noteModel()
{
    return ManagedObjectModel({{QStringLiteral("Note"), {QStringLiteral("owner"), QStringLiteral("text"), QStringLiteral("stamp")}, {}}});
}

// Each test gets a fresh store file in a temporary directory that is removed when the fixture is
// destroyed.
class ChatStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.path() + QStringLiteral("/notes.sqlite");
        open();
    }

    // Calling this again simulates a new run over the same file. The context holds the raw
    // coordinator pointer, so it is released before the assignment destroys the old coordinator.
    void open()
    {
        context.reset();
        coordinator = std::make_unique<PersistentStoreCoordinator>(noteModel());
        QString error;
        ASSERT_TRUE(coordinator->addSQLiteStore(path, &error)) << error.toStdString();
        context = std::make_unique<ManagedObjectContext>(coordinator.get());
    }

    // The object only joins the context's pending changes. Nothing reaches the file until save.
    ManagedObjectPtr add(const QString &owner, const QString &text, const QString &stamp)
    {
        ManagedObjectPtr o = context->insertNewObject(QStringLiteral("Note"));
        o->setValue(QStringLiteral("owner"), owner);
        o->setValue(QStringLiteral("text"), text);
        o->setValue(QStringLiteral("stamp"), stamp);
        return o;
    }

    // Runs the request and fails the test with the store's error if it fails. On success it
    // returns just the text values, in result order.
    QStringList texts(const FetchRequest &request)
    {
        QList<ManagedObjectPtr> found;
        QString error;
        EXPECT_TRUE(context->executeFetchRequest(request, &found, &error)) << error.toStdString();
        QStringList out;
        for (const ManagedObjectPtr &o : found)
            out << o->value(QStringLiteral("text"));
        return out;
    }

    // Opens a separate SQLite connection to the same file, so a test can change the schema behind
    // the store's back.
    void execRaw(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        char *msg = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(db);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

// Every note, in ascending stamp order.
FetchRequest allNotes()
{
    FetchRequest r;
    r.entityName = QStringLiteral("Note");
    r.sortDescriptors = {{QStringLiteral("stamp"), true}};
    return r;
}

} // namespace

TEST(ChatStoreModel, BundledModelDescribesTheChatTable)
{
    ManagedObjectModel model;
    QString error;
    // The model is loaded from a Qt resource path, and its ChatTable must declare every listed
    // column.
    ASSERT_TRUE(model.load(QStringLiteral(":/data/chatRecords.momd"), &error)) << error.toStdString();
    const EntityDescription *chat = model.entity(QStringLiteral("ChatTable"));
    ASSERT_NE(chat, nullptr);
    for (const char *attr : {"column1", "column5", "content", "contentType", "fromUserId", "loginID", "time", "toUserId"})
        EXPECT_TRUE(chat->attributes.contains(QLatin1String(attr))) << attr;
}

TEST(ChatStoreModel, MalformedModelsAreRefused)
{
    QTemporaryDir dir;
    // Each case must fail to load with a non-empty error. The cases are broken JSON, no entities,
    // a name with a quote or a space, a repeated attribute and an entity with no attributes.
    const struct { const char *name; const char *json; } cases[] = {
        {"not json", "{oops"},
        {"no entities", R"({"entities": []})"},
        {"entity name with a quote", R"({"entities": [{"name": "A\"; DROP", "attributes": ["x"]}]})"},
        {"attribute with a space", R"({"entities": [{"name": "A", "attributes": ["x y"]}]})"},
        {"repeated attribute", R"({"entities": [{"name": "A", "attributes": ["x", "x"]}]})"},
        {"entity without attributes", R"({"entities": [{"name": "A", "attributes": []}]})"},
    };
    for (const auto &c : cases) {
        QFile f(dir.filePath(QStringLiteral("m.momd")));
        // Truncate keeps a shorter case from leaving the tail of the previous, longer JSON in the
        // file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.json);
        f.close();
        ManagedObjectModel model;
        QString error;
        EXPECT_FALSE(model.load(f.fileName(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    EXPECT_FALSE(ManagedObjectModel().load(dir.filePath(QStringLiteral("missing.momd"))));
}

TEST_F(ChatStore, ChangesStayPendingUntilSavedAndSurviveReopening)
{
    EXPECT_FALSE(context->hasChanges());
    ManagedObjectPtr first = add(QStringLiteral("a"), QStringLiteral("it's \"quoted\" 你好"), QStringLiteral("1"));
    EXPECT_TRUE(context->hasChanges());
    // An unsaved object has id 0. It gets a positive id once save writes it.
    EXPECT_EQ(first->objectId(), 0);
    EXPECT_TRUE(texts(allNotes()).isEmpty()) << "a fetch reads only what is saved";

    ASSERT_TRUE(context->save());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_GT(first->objectId(), 0);

    open();   // a new run of the app over the same file
    // The quotes and non-ASCII text come back unchanged after a round trip through the file.
    EXPECT_EQ(texts(allNotes()), QStringList{QStringLiteral("it's \"quoted\" 你好")});
}

TEST_F(ChatStore, DeletesHideObjectsAtOnceAndRemoveThemOnSave)
{
    add(QStringLiteral("a"), QStringLiteral("keep"), QStringLiteral("1"));
    add(QStringLiteral("a"), QStringLiteral("drop"), QStringLiteral("2"));
    ASSERT_TRUE(context->save());

    QList<ManagedObjectPtr> found;
    FetchRequest dropOnly = allNotes();
    dropOnly.predicate = Predicate::equals(QStringLiteral("text"), QStringLiteral("drop"));
    ASSERT_TRUE(context->executeFetchRequest(dropOnly, &found));
    ASSERT_EQ(found.size(), 1);
    context->deleteObject(found.first());
    // Deleting the same object twice counts as a single delete.
    context->deleteObject(found.first());   // twice is once
    EXPECT_TRUE(context->hasChanges());
    // The pending delete already hides the row from fetches, before save.
    EXPECT_EQ(texts(allNotes()), QStringList{QStringLiteral("keep")});

    // A pending insert that is deleted again never reaches the store.
    context->deleteObject(add(QStringLiteral("a"), QStringLiteral("never"), QStringLiteral("3")));
    ASSERT_TRUE(context->save());
    open();
    EXPECT_EQ(texts(allNotes()), QStringList{QStringLiteral("keep")});
}

TEST_F(ChatStore, FetchFiltersSortsAndPages)
{
    // Stamps tie on purpose: equal keys keep the order in which they were stored.
    const QList<QStringList> rows = {
        {"a", "a1", "2020-01-01 10:00:00"}, {"b", "b1", "2020-01-01 10:00:01"},
        {"a", "a2", "2020-01-01 10:00:02"}, {"a", "a3", "2020-01-01 10:00:02"},
        {"c", "c1", "2020-01-01 10:00:03"}, {"a", "a4", "2020-01-01 10:00:04"},
    };
    for (const QStringList &r : rows)
        add(r[0], r[1], r[2]);
    ASSERT_TRUE(context->save());

    FetchRequest r;
    r.entityName = QStringLiteral("Note");
    r.predicate = Predicate::anyOf({Predicate::equals(QStringLiteral("owner"), QStringLiteral("a")),
                                    Predicate::allOf({Predicate::equals(QStringLiteral("owner"), QStringLiteral("c")),
                                                      Predicate::equals(QStringLiteral("text"), QStringLiteral("c1"))})});
    r.sortDescriptors = {{QStringLiteral("stamp"), false}};
    // The predicate keeps owner a, plus c only with text c1, which drops b1. Sorted by descending
    // stamp this gives a4 (04) and c1 (03), then the tied a3 and a2 (02) in that order, then a1.
    EXPECT_EQ(texts(r), (QStringList{"a4", "c1", "a3", "a2", "a1"}));

    // The offset skips rows and the limit caps them, so 2/4 leaves a single row and an offset of 6
    // is past the end. A limit of 0 means no cap, so offset 3 returns the remaining two.
    const struct { int limit, offset; QStringList expected; } windows[] = {
        {2, 0, {"a4", "c1"}},
        {2, 2, {"a3", "a2"}},
        {2, 4, {"a1"}},
        {2, 6, {}},
        {0, 3, {"a2", "a1"}},
    };
    for (const auto &w : windows) {
        r.fetchLimit = w.limit;
        r.fetchOffset = w.offset;
        EXPECT_EQ(texts(r), w.expected) << w.limit << "/" << w.offset;
    }

    // A value is only ever compared, never read as part of the statement.
    FetchRequest sneaky = allNotes();
    sneaky.predicate = Predicate::equals(QStringLiteral("owner"), QStringLiteral("a' OR '1'='1"));
    EXPECT_TRUE(texts(sneaky).isEmpty());
}

TEST_F(ChatStore, FetchesNamingUnknownThingsFail)
{
    FetchRequest unknownEntity = allNotes();
    unknownEntity.entityName = QStringLiteral("Nope");
    FetchRequest unknownSort = allNotes();
    // A sort key containing a quote, and rowid, which SQLite tables have but the model does not
    // declare, are refused just like an unknown entity.
    unknownSort.sortDescriptors = {{QStringLiteral("stamp\" DESC; --"), true}};
    FetchRequest unknownAttr = allNotes();
    unknownAttr.predicate = Predicate::equals(QStringLiteral("rowid"), QStringLiteral("1"));
    for (const FetchRequest &r : {unknownEntity, unknownSort, unknownAttr}) {
        QList<ManagedObjectPtr> found;
        QString error;
        EXPECT_FALSE(context->executeFetchRequest(r, &found, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Inserting into an unknown entity yields a null object rather than a pending change.
    EXPECT_EQ(context->insertNewObject(QStringLiteral("Nope")), nullptr);
}

TEST_F(ChatStore, SaveIsAllOrNothing)
{
    add(QStringLiteral("a"), QStringLiteral("old"), QStringLiteral("1"));
    ASSERT_TRUE(context->save());
    // The store refuses one of the rows of the next save.
    execRaw("CREATE TRIGGER refuse BEFORE INSERT ON Note WHEN NEW.text = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    QList<ManagedObjectPtr> found;
    ASSERT_TRUE(context->executeFetchRequest(allNotes(), &found));
    context->deleteObject(found.first());
    add(QStringLiteral("a"), QStringLiteral("good"), QStringLiteral("2"));
    add(QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("3"));

    QString error;
    EXPECT_FALSE(context->save(&error));
    // The store's own abort message reaches the caller's error text.
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    EXPECT_TRUE(context->hasChanges()) << "a failed save keeps its changes";

    open();
    // Reopening shows 'old' still there and 'good' absent, so the delete and both inserts failed
    // together.
    EXPECT_EQ(texts(allNotes()), QStringList{QStringLiteral("old")}) << "neither the insert nor the delete landed";

    // A value for an attribute the entity lacks fails the same way.
    add(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("4"))->setValue(QStringLiteral("colour"), QStringLiteral("red"));
    EXPECT_FALSE(context->save());
    // rollback discards every pending change. The fetch then shows only what was saved before.
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(texts(allNotes()), QStringList{QStringLiteral("old")});
}

TEST(ChatStoreFile, UnusableStoreFilesAreReported)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder.sqlite"));
    // A directory at the store path and a file of 4096 'x' bytes are both unusable as a store.
    QDir().mkpath(folder);
    const QString junk = dir.filePath(QStringLiteral("junk.sqlite"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();

    for (const QString &path : {folder, junk}) {
        PersistentStoreCoordinator coordinator(noteModel());
        QString error;
        EXPECT_FALSE(coordinator.addSQLiteStore(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(coordinator.hasStore());

        ManagedObjectContext context(&coordinator);
        // With no store, the context still accepts an insert in memory, but save and fetch both
        // fail.
        context.insertNewObject(QStringLiteral("Note"))->setValue(QStringLiteral("text"), QStringLiteral("t"));
        EXPECT_FALSE(context.save());
        QList<ManagedObjectPtr> found;
        EXPECT_FALSE(context.executeFetchRequest(allNotes(), &found));
    }
}

TEST_F(ChatStore, StoreAndItsJournalsArePrivate)
{
    // Every group and other permission bit. Each file below must have none of them set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A store an earlier version left readable by others becomes private when opened.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
    open();
    // Opening the store cleared the group and other read bits set above.
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());

    // The journals SQLite keeps beside it while it writes, rollback and write-ahead alike.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const struct
    {
        const char *sql;
        QStringList files;
    } cases[] = {
        {"BEGIN IMMEDIATE; INSERT INTO Note (owner) VALUES ('a');", {QStringLiteral("-journal")}},
        {"ROLLBACK; PRAGMA journal_mode=WAL; INSERT INTO Note (owner) VALUES ('b');",
         {QStringLiteral("-wal"), QStringLiteral("-shm")}},
    };
    for (const auto &c : cases) {
        // The first case leaves a transaction open, so a rollback journal exists. The second rolls
        // it back, switches to write-ahead logging and inserts, which creates -wal and -shm beside
        // the store.
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
        for (const QString &suffix : c.files) {
            ASSERT_TRUE(QFile::exists(path + suffix)) << suffix.toStdString();
            EXPECT_EQ(QFile::permissions(path + suffix) & others, QFileDevice::Permissions()) << suffix.toStdString();
        }
    }
    sqlite3_close(db);
}
