#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The stand-ins' fixture files (standin/fixtures). Texts may hold {{name}} placeholders
// that are filled from named values, so tests can move the times a fixture carries.
class FixtureStore
{
public:
    explicit FixtureStore(const QString &rootDir);

    QString rootDir() const { return m_root; }

    // The file's bytes as stored; empty when it is missing.
    QByteArray raw(const QString &relativePath) const;
    // The file with every {{name}} filled (an unknown name stays as written).
    QByteArray text(const QString &relativePath) const;
    bool exists(const QString &relativePath) const;

    // A folder inside the fixtures whose files stand in for the ones of the same path
    // ("hostile": texts full of markup, entities and lengths no real server sends, for the
    // tests of bad input); empty for none.
    void setOverlay(const QString &folder) { m_overlay = folder; }
    QString overlay() const { return m_overlay; }

    void setValue(const QString &name, const QString &value) { m_values.insert(name, value); }
    QString value(const QString &name) const { return m_values.value(name); }
    QByteArray fill(QByteArray text) const;

    // The built-in folder, or $SHUANGLAN_STANDIN_FIXTURES when set.
    static QString defaultRoot();

private:
    QString path(const QString &relativePath) const;

    QString m_root;
    QString m_overlay;
    QHash<QString, QString> m_values;
};
