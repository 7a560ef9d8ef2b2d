#pragma once

// A private home whose bundle holds the app's own chatdata.db (schema and regions as
// shipped), an account signed in as "A", and helpers to look into the working copy.

#include <QFileInfo>

#include "DbTestSupport.h"
#include "UserDefaults.h"

class CommunityFixture : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        const QString shipped = m_savedBundle + QStringLiteral("/chatdata.db");
        ASSERT_TRUE(QFile::copy(shipped, bundleDb(QStringLiteral("chatdata.db")))) << shipped.toStdString();
        signIn(QStringLiteral("A"));
    }

    static void signIn(const QString &uid)
    {
        UserDefaults::standard().setString(QStringLiteral("friend_login_uid"), uid);
    }

    QString chatDb() const { return workingDb(QStringLiteral("chatdata.db")); }
    // Runs SQL on the working copy (made from the bundle first when needed).
    void exec(const QString &sql)
    {
        DBConnection touch(QStringLiteral("chatdata.db"));   // makes the working copy
        execSql(chatDb(), sql);
    }
    QStringList column(const QString &sql) const { return selectColumn(chatDb(), sql); }

    // Makes the community database unusable: no bundle copy and a working copy that is no
    // database.
    void breakDatabase()
    {
        QFile::remove(bundleDb(QStringLiteral("chatdata.db")));
        QDir().mkpath(QFileInfo(chatDb()).path());
        QFile f(chatDb());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
};
