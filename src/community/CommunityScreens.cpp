#include "CommunityScreens.h"

#include "ScreenRegistry.h"
#include "aroundFriendController.h"
#include "boundViewController.h"
#include "calendarViewController.h"
#include "chatViewController.h"
#include "editNickNameController.h"
#include "friendInfoViewController.h"
#include "friendsViewController.h"
#include "newFriendViewController.h"

void registerCommunityScreens()
{
    // One line per screen: ScreenRegistry::registerFactory(name, factory).
    ScreenRegistry::registerFactory(QStringLiteral("friendsViewController"), [] { return new friendsViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("newFriendViewController"), [] { return new newFriendViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("friendInfoViewController"), [] { return new friendInfoViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("editNickNameController"), [] { return new editNickNameController; });
    ScreenRegistry::registerFactory(QStringLiteral("aroundFriendController"), [] { return new aroundFriendController; });
    ScreenRegistry::registerFactory(QStringLiteral("calendarViewController"), [] { return new calendarViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("boundViewController"), [] { return new boundViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("chatViewController"), [] { return new chatViewController; });
}
