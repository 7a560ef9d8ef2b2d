/*
 * Registers the community screens and one layout class by name, so each can be built from a name
 * alone. Every screen factory takes no arguments and builds a new screen each time it is called.
 * EquipmentButton goes to Layout instead, as a widget built with the parent the layout passes in.
 */
#include "CommunityScreens.h"

#include "EquipmentButton.h"
#include "Layout.h"
#include "ScreenRegistry.h"
#include "aroundFriendController.h"
#include "boundViewController.h"
#include "calendarViewController.h"
#include "chatViewController.h"
#include "editNickNameController.h"
#include "friendInfoViewController.h"
#include "friendsViewController.h"
#include "newFriendViewController.h"
#include "giftDetailViewController.h"
#include "giftFirstViewController.h"
#include "invitatedViewController.h"
#include "receiveInviteGiftController.h"

// Each name is the class's own name, so a caller opens a screen with the same text as its type.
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
    // Unlike the screens, this factory receives the parent widget, so the button is created inside
    // the view the layout is building.
    Layout::registerClass(QStringLiteral("EquipmentButton"), [](QWidget *parent) -> QWidget * { return new EquipmentButton(parent); });
    ScreenRegistry::registerFactory(QStringLiteral("giftFirstViewController"), [] { return new giftFirstViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("giftDetailViewController"), [] { return new giftDetailViewController; });
    ScreenRegistry::registerFactory(QStringLiteral("receiveInviteGiftController"), [] { return new receiveInviteGiftController; });
    ScreenRegistry::registerFactory(QStringLiteral("invitatedViewController"), [] { return new invitatedViewController; });
}
