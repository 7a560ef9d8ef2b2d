#pragma once

#include <QString>

#include <functional>

class ViewController;

// Screens that the launch creates by name: the home screen "FirstViewController" and the
// beginner guide "BeginnerCookbookController" (made as shown at launch, not from the
// settings screen). A screen joins by one line in registerAppScreens() (ScreenRegistry.cpp),
// so the start-up code needs no header of theirs; tests register screens of their own.
class ScreenRegistry
{
public:
    using Factory = std::function<ViewController *()>;

    static void registerFactory(const QString &name, Factory factory);
    static void unregister(const QString &name);
    // Back to the app's own screens only (tests call it once done with stand-ins of theirs).
    static void restoreAppScreens();
    static bool contains(const QString &name);
    // A new screen of that name, or nullptr when none is registered.
    static ViewController *create(const QString &name);

private:
    static void registerAppScreens();
};
