#include "CommunityScreens.h"

#include "ScreenRegistry.h"

void registerCommunityScreens()
{
    // One line per screen: ScreenRegistry::registerFactory(name, factory).
}
