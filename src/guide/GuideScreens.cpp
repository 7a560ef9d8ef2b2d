/*
 * Registers each guide screen's factory with ScreenRegistry under a string name. Calling a factory
 * returns a new controller for that name, except for "heroGuide". The registry, not this code,
 * decides when a factory runs.
 */
#include "GuideScreens.h"

#include "ScreenRegistry.h"
#include "ThirdViewController.h"
#include "equipmentViewController.h"
#include "goodDetailViewController.h"
#include "heroDetailViewController.h"
#include "mapViewController.h"
#include "strategyController.h"
#include "heroListViewController.h"

void registerGuideScreens()
{
    ScreenRegistry::registerFactory(QStringLiteral("equipmentViewController"), [] { return new equipmentViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("goodDetailViewController"), [] { return new goodDetailViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("heroDetailViewController"), [] { return new heroDetailViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("strategyController"), [] { return new strategyController; });
    ScreenRegistry::registerFactory(QStringLiteral("heroListViewController"), [] { return new heroListViewController; });
    // "heroGuide" is a second name for the hero list. Its screen comes from
    // heroListViewController::heroGuide() instead of the plain constructor used for
    // "heroListViewController".
    ScreenRegistry::registerFactory(QStringLiteral("heroGuide"), [] { return heroListViewController::heroGuide(); });
    ScreenRegistry::registerFactory(QStringLiteral("mapViewController"), [] { return new mapViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("ThirdViewController"), [] { return new ThirdViewController; });
}
