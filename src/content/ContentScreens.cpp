#include "ContentScreens.h"

#include "ScreenRegistry.h"
#include "newsViewController.h"

void registerContentScreens()
{
    ScreenRegistry::registerFactory(QStringLiteral("newsViewController"), [] { return new newsViewController; });
}
