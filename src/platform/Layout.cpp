/*
 * Loads named screen layouts from the bundle's ":/layouts" resources through a reusable pool of UI
 * loaders that build the platform's own view classes by class name. load() picks the resource,
 * borrows a loader, and always hands back a Layout with a root widget, substituting an empty
 * widget when reading fails. Outlet lookups and tag searches then work on that root. Every miss
 * lands in one process-wide list shared by all layouts until it is cleared.
 */
#include "Layout.h"

#include <QFile>
#include <QQueue>
#include <QUiLoader>

#include "Button.h"
#include "Environment.h"
#include "ImageView.h"
#include "Label.h"
#include "PageControl.h"
#include "ScrollView.h"
#include "SearchBar.h"
#include "ActivityIndicator.h"
#include "PullRefreshTableView.h"
#include "TableView.h"
#include "TextField.h"
#include "TextView.h"

namespace {

// Process-wide record of misses behind missingOutlets(); it is appended to and never deduplicated,
// so asking twice for the same missing outlet records it twice.
QStringList &allMissing()
{
    static QStringList list;
    return list;
}

// Builds our own widget classes by name and leaves everything else to Qt's loader.
class PlatformUiLoader : public QUiLoader
{
public:
    // Holds a reference, not a copy: the only table passed in is the static one from factories(),
    // which outlives every loader.
    PlatformUiLoader(const QHash<QString, Layout::Factory> &factories) : m_factories(factories) {}

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        auto it = m_factories.constFind(className);
        if (it != m_factories.constEnd()) {
            // A factory that returns nullptr falls back to Qt's own loader for that class name.
            QWidget *w = (*it)(parent);
            if (w) {
                w->setObjectName(name);
                return w;
            }
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    // Because of the reference, registerClass() calls made after a loader was created still reach
    // it.
    const QHash<QString, Layout::Factory> &m_factories;
};

// Loaders are kept for reuse (a layout whose widgets load layouts of their own takes a
// second one). Layouts name only Qt's own widgets and ours, so a loader is made without
// the library paths, where Qt's loader would load every designer plugin it finds, and with
// them the browser engine and Qt Quick: too much for every launch.
QList<PlatformUiLoader *> &idleLoaders()
{
    static QList<PlatformUiLoader *> pool;
    return pool;
}

PlatformUiLoader *takeLoader(const QHash<QString, Layout::Factory> &factories)
{
    // A layout loaded while another load is still running finds the pool empty and gets a new
    // loader, so no loader is shared between two active loads.
    if (!idleLoaders().isEmpty())
        return idleLoaders().takeLast();
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto *loader = new PlatformUiLoader(factories);
    // Restored at once so the rest of the application keeps its plugin search paths.
    QCoreApplication::setLibraryPaths(paths);
    return loader;
}

void returnLoader(PlatformUiLoader *loader)
{
    idleLoaders().append(loader);
}

template<class T>
Layout::Factory factoryOf()
{
    return [](QWidget *parent) -> QWidget * { return new T(parent); };
}

} // namespace

// The table is built on first use; registerClass() adds to it or replaces an entry of the same
// name.
QHash<QString, Layout::Factory> &Layout::factories()
{
    // Every view class of the platform that layouts may name goes in this table, so that it
    // is linked in whenever layouts are.
    static QHash<QString, Factory> table = {
        {QStringLiteral("ActivityIndicator"), [](QWidget *parent) -> QWidget * { return new ActivityIndicator(ActivityIndicator::Gray, parent); }},
        {QStringLiteral("Button"), factoryOf<Button>()},
        {QStringLiteral("ImageView"), factoryOf<ImageView>()},
        {QStringLiteral("Label"), factoryOf<Label>()},
        {QStringLiteral("QLabel"), factoryOf<Label>()},
        {QStringLiteral("PageControl"), factoryOf<PageControl>()},
        {QStringLiteral("PullRefreshTableView"), factoryOf<PullRefreshTableView>()},
        {QStringLiteral("ScrollView"), factoryOf<ScrollView>()},
        {QStringLiteral("SearchBar"), factoryOf<SearchBar>()},
        {QStringLiteral("TableView"), factoryOf<TableView>()},
        {QStringLiteral("TextField"), factoryOf<TextField>()},
        {QStringLiteral("TextView"), factoryOf<TextView>()},
    };
    return table;
}

void Layout::registerClass(const QString &className, Factory factory)
{
    // Replaces any existing factory of that name, built-ins included; only loads after the call
    // see it.
    factories().insert(className, std::move(factory));
}

Layout::Layout(const QString &name, QObject *owner) : QObject(owner), m_name(name) {}

QString Layout::resourceFor(const QString &name)
{
    // A name holding '/' could reach outside ":/layouts/", so it is refused, as is an empty one.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // On the 568-point screen the "_568" variant wins when present. For example "Login" gives
    // ":/layouts/Login_568.ui" if it exists, otherwise ":/layouts/Login.ui".
    if (Environment::instance().screenHeight() == 568) {
        const QString tall = QStringLiteral(":/layouts/%1_568.ui").arg(name);
        if (QFile::exists(tall))
            return tall;
    }
    const QString plain = QStringLiteral(":/layouts/%1.ui").arg(name);
    return QFile::exists(plain) ? plain : QString();
}

Layout *Layout::load(const QString &name, QObject *owner, QWidget *parentWidget)
{
    auto *layout = new Layout(name, owner);
    layout->m_resource = resourceFor(name);
    QWidget *root = nullptr;
    if (layout->m_resource.isEmpty()) {
        qWarning("Layout: no layout named \"%s\"", qUtf8Printable(name));
    } else {
        QFile file(layout->m_resource);
        if (file.open(QIODevice::ReadOnly)) {
            PlatformUiLoader *loader = takeLoader(factories());
            // parentWidget becomes the parent of the loaded root widget.
            root = loader->load(&file, parentWidget);
            if (!root)
                qWarning("Layout: cannot read \"%s\": %s", qUtf8Printable(layout->m_resource),
                         qUtf8Printable(loader->errorString()));
            // The loader goes back to the pool whether or not the load succeeded.
            returnLoader(loader);
        }
    }
    layout->m_loaded = root != nullptr;
    // Reached when there is no resource, the file won't open, or the loader fails: the caller
    // still gets a named, empty root, and the miss is recorded as "name.".
    if (!root) {
        allMissing().append(name + QLatin1Char('.'));
        root = new QWidget(parentWidget);
        root->setObjectName(name);
    }
    layout->m_root = root;
    return layout;
}

QWidget *Layout::find(const QString &objectName) const
{
    if (!m_root || objectName.isEmpty())
        return nullptr;
    // findChild() searches only descendants, so the root is checked by itself first.
    if (m_root->objectName() == objectName)
        return m_root;
    return m_root->findChild<QWidget *>(objectName);
}

void Layout::reportMissing(const QString &objectName, const char *typeName, QWidget *found)
{
    if (found)
        qWarning("Layout %s: outlet \"%s\" is a %s, not a %s", qUtf8Printable(m_name),
                 qUtf8Printable(objectName), found->metaObject()->className(), typeName);
    else
        qWarning("Layout %s: missing outlet \"%s\" (%s)", qUtf8Printable(m_name),
                 qUtf8Printable(objectName), typeName);
    // The per-layout list keeps each name once; the global list below gets an entry per call.
    if (!m_missing.contains(objectName))
        m_missing.append(objectName);
    allMissing().append(m_name + QLatin1Char('.') + objectName);
}

QStringList Layout::missingOutlets() { return allMissing(); }
void Layout::clearMissingOutlets() { allMissing().clear(); }

int Layout::tag(const QObject *object)
{
    // Reads through the Q_PROPERTY on Label and through a dynamic property on other objects. An
    // untagged object yields 0, so viewWithTag(root, 0) matches the first untagged widget, often
    // root itself.
    return object ? object->property("tag").toInt() : 0;
}

void Layout::setTag(QObject *object, int value)
{
    if (object)
        object->setProperty("tag", value);
}

QWidget *Layout::viewWithTag(QWidget *root, int value)
{
    if (!root)
        return nullptr;
    // Breadth first, so the shallowest match wins. Siblings are visited in children() order, and
    // non-widget children are skipped along with their subtrees.
    QQueue<QWidget *> queue;
    queue.enqueue(root);
    while (!queue.isEmpty()) {
        QWidget *w = queue.dequeue();
        if (Layout::tag(w) == value)
            return w;
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child))
                queue.enqueue(cw);
    }
    return nullptr;
}
