#include "ContentScreens.h"

#include "ScreenRegistry.h"
#include "ImagesViewController.h"
#include "activityViewController.h"
#include "navMapViewController.h"
#include "netBarListController.h"
#include "newsViewController.h"
#include "todayActViewController.h"

// Registers six screen factories with ScreenRegistry, each under its own class name. Every call of
// a factory creates a new screen without a parent, so each time a name is opened it gets a fresh
// instance of that screen.
void registerContentScreens()
{
    ScreenRegistry::registerFactory(QStringLiteral("newsViewController"), [] { return new newsViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("activityViewController"), [] { return new activityViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("todayActViewController"), [] { return new todayActViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("netBarListController"), [] { return new netBarListController; });
    ScreenRegistry::registerFactory(QStringLiteral("ImagesViewController"), [] { return new ImagesViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("navMapViewController"), [] { return new navMapViewController; });
}
