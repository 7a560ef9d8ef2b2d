#include "GuideScreens.h"

#include "ScreenRegistry.h"
#include "equipmentViewController.h"
#include "goodDetailViewController.h"

void registerGuideScreens()
{
    ScreenRegistry::registerFactory(QStringLiteral("equipmentViewController"), [] { return new equipmentViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("goodDetailViewController"), [] { return new goodDetailViewController; });
}
