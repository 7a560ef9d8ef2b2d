/*
 * Builds the test fixture for the friends screens. Each test starts with the address table, one
 * location row, four map and location defaults and any stored login cleared, then gets a fresh
 * AppDelegate as the application delegate and a visible window whose root is a plain home screen.
 * openHubOnline writes the login defaults with seedLogin, presents the hub and waits for its
 * connection title and friend lists. Frames the app writes reach the chat server part, where
 * readSent decodes them so wire, sent and waitForSent can check commands in order. TearDown undoes
 * the shared globals, destroying the window before the delegate.
 */
#pragma once

// Shared set-up of the friends screens' tests: the stand-ins, an application delegate with
// its chat connection, a window with a plain home screen, a clean address book, and a
// login seeded for the demo account (connected to the chat stand-in, or to a closed port).

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include "AccountLogin.h"
#include "AccountService.h"
#include "AlertView.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "ChatServerService.h"
#include "ChatService.h"
#include "Clock.h"
#include "CommunityScreens.h"
#include "DBOperator.h"
#include "Environment.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "StandinFixture.h"
#include "Toast.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"
#include "friendsViewController.h"

inline QString defaultsText(const char *key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key));
}

// One frame as the app wrote it.
struct SentFrame
{
    int command = -1;
    QString receiver;
    int receiverType = -1;
    QString sender;
    int messageType = -1;
    QByteArray content;
};

// The first four bytes are skipped; after them come big-endian 32-bit integers and byte strings,
// each string prefixed by its length as such an integer.
inline SentFrame readSent(const QByteArray &raw)
{
    SentFrame f;
    qsizetype at = 4;
    // Reads four bytes at the cursor and advances it; returns false, leaving out untouched, when
    // fewer than four remain.
    const auto integer = [&](int *out) {
        if (at + 4 > raw.size())
            return false;
        *out = qFromBigEndian<qint32>(raw.constData() + at);
        at += 4;
        return true;
    };
    // A negative length or one running past the end fails the read without moving the cursor past
    // the length field.
    const auto bytes = [&](QByteArray *out) {
        int n = 0;
        if (!integer(&n) || n < 0 || at + n > raw.size())
            return false;
        *out = raw.mid(at, n);
        at += n;
        return true;
    };
    QByteArray receiver, sender;
    int ignored = 0;
    // The && chain stops at the first failed read. For a 12-byte frame whose receiver length says
    // 5, command is read, the receiver read fails, and receiver, receiverType and everything after
    // keep their defaults.
    integer(&f.command) && bytes(&receiver) && integer(&f.receiverType) && bytes(&sender) && integer(&ignored)
        && integer(&f.messageType) && integer(&ignored) && bytes(&f.content);
    f.receiver = QString::fromUtf8(receiver);
    f.sender = QString::fromUtf8(sender);
    return f;
}

inline void flushDeletes()
{
    // Dispatches pending DeferredDelete events, so objects queued with deleteLater are destroyed
    // before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void runSql(const QString &sql)
{
    // Each call opens its own connection to the chat database and steps the statement once;
    // nothing is read back.
    DBConnection db(kChatDb);
    DBQuery q(db.handle(), sql);
    q.next();
}

class FriendsFixture : public StandinFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the parts that chat() and seedLogin use exist before
        // anything below touches them.
        StandinFixture::SetUp();
        Environment::instance().setAnimationsEnabled(false);
        registerCommunityScreens();
        BussinessUtil::setTheSocket({});
        BussinessUtil::setImageName(QString());
        AccountLogin::clearLogin();
        // The address table, the location row with id '990000' and the map defaults are cleared
        // before the AppDelegate is created, so it never starts from a previous test's data.
        runSql(QStringLiteral("DELETE FROM addressTable"));
        runSql(QStringLiteral("DELETE FROM location_table WHERE id = '990000'"));
        for (const char *key : {"BMKMAP_LATITUDE", "BMKMAP_LONGITUDE", "KEY_PREFERENCE_LOCATION_LATITUDE",
                                "KEY_PREFERENCE_LOCATION_LONGITUDE"})
            UserDefaults::standard().remove(QString::fromLatin1(key));
        // Sets a 50 ms accept delay on the chat server part before the delegate and its connection
        // are created.
        chat()->setAcceptDelayMs(50);
        app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(app.get());
        window = std::make_unique<Window>();
        home = new ViewController;
        window->setRootViewController(home);
        window->makeKeyAndVisible();
        Toast::fireTimer();
    }
    void TearDown() override
    {
        // Alerts and the presented stack are dismissed without animation while the window still
        // exists.
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        if (home && home->presentedViewController())
            home->dismissViewControllerAnimated(false);
        // The window goes before the delegate, with deferred deletes flushed after each, so
        // objects queued by one are gone before the next is destroyed.
        window.reset();
        flushDeletes();
        Application::instance().setDelegate(nullptr);
        app.reset();
        flushDeletes();
        BussinessUtil::setTheSocket({});
        BussinessUtil::setImageName(QString());
        AccountLogin::clearLogin();
        Environment::instance().setCanSendText(true);
        Environment::instance().setScreenHeight(480);
        Clock::reset();
        // The base tear-down runs last, after every object that may use the chat server part is
        // gone.
        StandinFixture::TearDown();
    }

    ChatServerService *chat() { return standin().part<ChatServerService>(); }

    // A stored login of uid; online connects to the chat stand-in, else to a closed port.
    void seedLogin(const QString &uid = QStringLiteral("20001"), bool online = true)
    {
        UserDefaults &d = UserDefaults::standard();
        const QString address = standin().baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), address.section(QLatin1Char(':'), 0, 0));
        d.setString(QStringLiteral("host_port"), online ? address.section(QLatin1Char(':'), 1) : QStringLiteral("1"));
        d.setString(QStringLiteral("friend_login_uid"), uid);
        d.setString(QStringLiteral("friend_login_username"), QStringLiteral("zhao"));
        d.setString(QStringLiteral("friend_login_token"), standin().part<AccountService>()->issueChatToken(uid));
        d.setString(QStringLiteral("last_login_time"), AccountLogin::loginTimeText(Clock::now()));
    }

    // The hub as its creator shows it: presented in a stack of its own, with the chat store.
    friendsViewController *openHub()
    {
        // If the registry yields no hub, EXPECT_TRUE records the failure but the pointer is still
        // used.
        auto *hub = qobject_cast<friendsViewController *>(ScreenRegistry::create(QStringLiteral("friendsViewController")));
        EXPECT_TRUE(hub);
        hub->setManagedObjectContext(app->managedObjectContext());
        home->presentViewController(new NavigationController(hub), false);
        return hub;
    }
    // Opens the hub online and waits for the login and the friend list.
    friendsViewController *openHubOnline()
    {
        seedLogin();
        friendsViewController *hub = openHub();
        EXPECT_TRUE(waitFor([hub] { return hub->title() == QStringLiteral("连接成功"); }));
        // Needs at least 9 address entries and exactly 2 unchecked friends before the test goes
        // on.
        EXPECT_TRUE(waitFor([hub] { return hub->adressArray.size() >= 9 && hub->unCheckFriendArray.size() == 2; }));
        return hub;
    }

    // The command numbers the chat stand-in received, in order.
    QList<int> wire()
    {
        QList<int> out;
        for (const QByteArray &raw : chat()->receivedFrames())
            out << readSent(raw).command;
        return out;
    }
    QList<SentFrame> sent(int command)
    {
        QList<SentFrame> out;
        for (const QByteArray &raw : chat()->receivedFrames()) {
            const SentFrame f = readSent(raw);
            if (f.command == command)
                out << f;
        }
        return out;
    }
    // Re-decodes every received frame on each poll; passes once at least count frames carry the
    // command.
    bool waitForSent(int command, int count = 1) { return waitFor([&] { return sent(command).size() >= count; }); }

    ViewController *top() const { return window->topViewController(); }
    // Empty when no toast is showing, so a test can compare against an empty string.
    QString toast() const { return Toast::isShowing() ? Toast::lastText() : QString(); }

    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<Window> window;
    // QPointer turns null once the home screen is deleted, which keeps the checks in TearDown and
    // makeWindow from touching a destroyed controller.
    QPointer<ViewController> home;
};
