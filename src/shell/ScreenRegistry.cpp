/*
 * Keeps one process-wide table from screen names to factories, filled with the app's own screens
 * the first time registerFactory or contains is reached. Because registerFactory seeds the table
 * before inserting, a test's registration lands on top of, and can replace, an app screen of the
 * same name; restoreAppScreens wipes every entry and seeds again.
 */
#include "ScreenRegistry.h"

#include <QHash>

#include "BeginnerCookbookController.h"
#include "FirstViewController.h"
#include "FourthViewController.h"

namespace {

struct Registry
{
    QHash<QString, ScreenRegistry::Factory> factories;
    bool appScreensRegistered = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void ScreenRegistry::registerAppScreens()
{
    // The app's own screens, one line each.
    registerFactory(QStringLiteral("FirstViewController"), [] { return new FirstViewController; });
    registerFactory(QStringLiteral("BeginnerCookbookController"), [] { return new BeginnerCookbookController; });
    registerFactory(QStringLiteral("FourthViewController"), [] { return new FourthViewController; });
}

void ScreenRegistry::registerFactory(const QString &name, Factory factory)
{
    Registry &r = registry();
    // The flag is set before registerAppScreens runs, because that call re-enters registerFactory
    // and would otherwise recurse without end.
    if (!r.appScreensRegistered) {
        r.appScreensRegistered = true;
        registerAppScreens();
    }
    r.factories.insert(name, std::move(factory));
}

void ScreenRegistry::unregister(const QString &name) { registry().factories.remove(name); }

void ScreenRegistry::restoreAppScreens()
{
    Registry &r = registry();
    r.factories.clear();
    r.appScreensRegistered = true;
    registerAppScreens();
}

bool ScreenRegistry::contains(const QString &name)
{
    Registry &r = registry();
    if (!r.appScreensRegistered) {
        r.appScreensRegistered = true;
        registerAppScreens();
    }
    return r.factories.contains(name);
}

ViewController *ScreenRegistry::create(const QString &name)
{
    if (!contains(name))
        return nullptr;
    const Factory factory = registry().factories.value(name);
    // An empty std::function stored under a name gives nullptr instead of being called.
    return factory ? factory() : nullptr;
}
