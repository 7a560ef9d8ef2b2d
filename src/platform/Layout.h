#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

// A screen's layout, read from the bundle's ":/layouts/NAME.ui" (or "NAME_568.ui" on the
// tall screen when that variant exists). Widgets are found by object name as typed
// outlets. A layout or outlet that is missing, or of another type, is logged and recorded
// (missingOutlets()), and the caller gets an empty widget or nullptr: never a crash.
//
// Our own view classes are available to layouts by class name ("Button", "ImageView",
// "Label" ...); every QLabel of a layout is made a Label (plain text). Tags are the
// integer property "tag".
class Layout : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    // Loads NAME for the current screen height. The Layout object is owned by owner; the
    // root widget is made a child of parentWidget (a top-level widget when none).
    static Layout *load(const QString &name, QObject *owner, QWidget *parentWidget = nullptr);
    // The resource that load() would read for name, or empty when there is none.
    static QString resourceFor(const QString &name);
    static bool exists(const QString &name) { return !resourceFor(name).isEmpty(); }

    QString name() const { return m_name; }
    // The resource actually read (":/layouts/NAME_568.ui" or ":/layouts/NAME.ui").
    QString resource() const { return m_resource; }
    bool isLoaded() const { return m_loaded; }
    QWidget *root() const { return m_root; }

    // The widget of that object name and type, or nullptr (recorded as missing).
    template<class T>
    T *outlet(const QString &objectName)
    {
        QWidget *w = find(objectName);
        T *typed = qobject_cast<T *>(w);
        if (!typed)
            reportMissing(objectName, T::staticMetaObject.className(), w);
        return typed;
    }
    // Without recording anything: for optional parts of a layout.
    QWidget *find(const QString &objectName) const;
    // Outlets of this layout asked for and not found.
    QStringList missing() const { return m_missing; }

    // Every miss since the last clear, as "layout.outlet" (also for layouts that are missing
    // as a whole: "layout.").
    static QStringList missingOutlets();
    static void clearMissingOutlets();

    // Makes a widget class available to layouts under className.
    static void registerClass(const QString &className, Factory factory);

    // Tags: the integer property "tag" of any widget.
    static int tag(const QObject *object);
    static void setTag(QObject *object, int value);
    // The first of root and its descendants (breadth first) with that tag.
    static QWidget *viewWithTag(QWidget *root, int value);

private:
    Layout(const QString &name, QObject *owner);
    void reportMissing(const QString &objectName, const char *typeName, QWidget *found);
    static QHash<QString, Factory> &factories();

    QString m_name;
    QString m_resource;
    bool m_loaded = false;
    QPointer<QWidget> m_root;
    QStringList m_missing;
};
