#pragma once

// A game database with the shipped schema and only the rows a test writes.

#include <QDir>
#include <QFile>

#include "DbTestSupport.h"

class GameDbFixture : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        const QString shipped = m_savedBundle + QStringLiteral("/sldata.db");
        ASSERT_TRUE(QFile::exists(shipped)) << "built bundle database missing";
        ASSERT_TRUE(QFile::copy(shipped, bundleDb()));
        QFile::setPermissions(bundleDb(), QFile::ReadOwner | QFile::WriteOwner);
        QString clear;
        for (const QString &table : selectColumn(bundleDb(), "select name from sqlite_master where type='table'"))
            clear += QStringLiteral("delete from \"%1\";").arg(table);
        execSql(bundleDb(), clear);
    }
    // Rows for the bundle's database, before the first operation copies it.
    void rows(const QString &sql) { execSql(bundleDb(), sql); }
    // After the first operation: what the working copy holds.
    QStringList working(const QString &sql) const { return selectColumn(workingDb(), sql); }
};
