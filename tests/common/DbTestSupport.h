#pragma once

// Helpers for the database tests: a private home and bundle per test, fixture databases
// made from SQL, and a capture of the log lines the code under test writes.

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "DBOperator.h"
#include "Environment.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Collects qWarning/qDebug lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList errorLines() const { return lines().filter(QRegularExpression("^Err \\d+: ")); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines << msg;
        }
    }
    inline static LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Runs SQL on a database file (creating it); fails the test on an error.
inline void execSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const QString message = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
}

// Reads a column of every row of a query on a database file (test inspection).
inline QStringList selectColumn(const QString &path, const QString &sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            out << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// Every connection opened while alive is limited to maxPages pages: the database is "full".
class PageLimit
{
public:
    explicit PageLimit(int maxPages)
    {
        s_maxPages = maxPages;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&PageLimit::apply));
    }
    ~PageLimit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&PageLimit::apply)); }

private:
    static int apply(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        const QByteArray sql = "PRAGMA max_page_count=" + QByteArray::number(s_maxPages);
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        return SQLITE_OK;
    }
    inline static int s_maxPages = 0;
};

inline int pageCount(const QString &path)
{
    return selectColumn(path, "pragma page_count").value(0).toInt();
}

// A second, real connection that holds a lock on a database file from a thread of its own:
// a read transaction (shared) or an exclusive one. It lets go after holdMs, or when
// release() is called or it is destroyed; the constructor returns once the lock is held.
class LockHolder
{
public:
    enum Kind { Read, Exclusive };
    LockHolder(const QString &path, Kind kind, int holdMs = -1)
    {
        std::promise<bool> held;
        std::future<bool> isHeld = held.get_future();
        m_thread = std::thread([this, path, kind, holdMs, held = std::move(held)]() mutable {
            sqlite3 *db = nullptr;
            sqlite3_stmt *stmt = nullptr;
            bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
                == SQLITE_OK;
            if (ok && kind == Read) {
                // An open statement with a row keeps the read transaction going.
                ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
                    && sqlite3_prepare_v2(db, "select * from sqlite_master", -1, &stmt, nullptr) == SQLITE_OK
                    && sqlite3_step(stmt) == SQLITE_ROW;
            } else if (ok) {
                ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            }
            held.set_value(ok);
            std::unique_lock lock(m_mutex);
            if (holdMs < 0)
                m_wake.wait(lock, [this] { return m_released; });
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_released; });
            sqlite3_finalize(stmt);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        m_held = isHeld.get();
    }
    ~LockHolder() { release(); }
    bool isHeld() const { return m_held; }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_held = false;
};

// A test with its own home folder (so no working copy exists yet) and its own bundle
// folder holding databases written by the test. Puts the shared settings back after.
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedHome = Environment::instance().homeDir();
        m_savedBundle = Environment::instance().bundleDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        Environment::instance().setBundleDir(m_bundle.path());
    }
    void TearDown() override
    {
        Environment::instance().setHomeDir(m_savedHome);
        Environment::instance().setBundleDir(m_savedBundle);
    }

    QString bundleDb(const QString &name = QStringLiteral("sldata.db")) const
    {
        return m_bundle.path() + QLatin1Char('/') + name;
    }
    QString workingDb(const QString &name = QStringLiteral("sldata.db")) const
    {
        return m_home.path() + QStringLiteral("/Library/Caches/Private Documents/") + name;
    }
    // Writes the bundle's database from SQL.
    void makeBundleDb(const QString &sql, const QString &name = QStringLiteral("sldata.db"))
    {
        QFile::remove(bundleDb(name));
        execSql(bundleDb(name), sql);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_bundle;
    QString m_savedHome;
    QString m_savedBundle;
};
