#pragma once

// What the chat benchmarks share: the app with the chat to one friend (or the friends hub)
// open against the in-process stand-ins (peak memory and stalls come from StallProbe.h).

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StallProbe.h"
#include "AccountLogin.h"
#include "AccountService.h"
#include "AppDelegate.h"
#include "Application.h"
#include "BussinessUtil.h"
#include "ChatServerService.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "DBOperator.h"
#include "Environment.h"
#include "Endpoints.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "StandinServer.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"
#include "chatViewController.h"
#include "friendsViewController.h"

// Runs one statement on the chat store; for a count, its value (-1 when it cannot be read).
inline qint64 onChatStore(const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    const QByteArray path = (Environment::instance().documentsDir() + QStringLiteral("/chatRecords.sqlite")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            const int step = sqlite3_step(st);
            n = step == SQLITE_ROW ? sqlite3_column_int64(st, 0) : step == SQLITE_DONE ? 0 : -1;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The messages in the chat store.
inline qint64 storedTexts()
{
    return onChatStore("SELECT count(*) FROM ChatTable");
}

// The pictures in the chat's picture folder.
inline int picturesStored()
{
    return int(QDir(CommonUtil::getChatDirectory(QStringLiteral("chatImage"))).entryList(QDir::Files).size());
}

// The two players of the chat benchmarks: the one signed in and the friend chatted with.
inline const QString kMe = QStringLiteral("10001");
inline const QString kFriend = QStringLiteral("10002");

inline friendRule chatPlayer(const QString &id, const QString &name)
{
    friendRule player;
    player.fId = id;
    player.fName = player.nickName = name;
    return player;
}

inline friendRule chatMe()
{
    return chatPlayer(kMe, QStringLiteral("常山赵子龙"));
}

inline friendRule chatFriend()
{
    return chatPlayer(kFriend, QStringLiteral("卧龙先生"));
}

// Starts the stand-ins on free ports; when they do not, the run is marked as skipped and
// false comes back.
inline bool standinStarted(StandinServer &server, benchmark::State &state)
{
    if (server.start(0))
        return true;
    state.SkipWithError("the stand-in did not start");
    return false;
}

// A console reporter that keeps every run's counters by "ARGUMENTS NAME" (by NAME for a run
// without arguments), for the summary a benchmark prints with its aims at the end.
class CountersReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const std::string prefix = r.run_name.args.empty() ? std::string() : r.run_name.args + " ";
            for (const auto &[name, counter] : r.counters)
                m_counters[prefix + name] = counter.value;
        }
    }

protected:
    std::map<std::string, double> m_counters;
};

// The app signed in as `me` on the stand-ins, with the chat to `theFriend` (or the friends
// hub on its conversations tab) open on top of a plain home screen. connected() says whether
// the chat server sees the player online.
class OpenChat
{
public:
    enum Screen { Chat, FriendsHub };

    OpenChat(StandinServer &server, const friendRule &me, const friendRule &theFriend, Screen screen = Chat)
        : m_server(server)
    {
        for (const QString &service : StandinServer::serviceNames())
            Endpoints::setOverride(StandinServer::endpointName(service), server.baseUrl(service));
        UserDefaults &d = UserDefaults::standard();
        const QString chatUrl = server.baseUrl(StandinServer::Chat);
        d.setString(QStringLiteral("host_ip"), chatUrl.section(QLatin1Char(':'), 0, 0));
        d.setString(QStringLiteral("host_port"), chatUrl.section(QLatin1Char(':'), 1));
        d.setString(QStringLiteral("friend_login_uid"), me.fId);
        d.setString(QStringLiteral("friend_login_username"), QStringLiteral("赵子龙"));
        d.setString(QStringLiteral("friend_login_token"), server.part<AccountService>()->issueChatToken(me.fId));
        d.setString(QStringLiteral("last_login_time"), AccountLogin::loginTimeText(Clock::now()));
        BussinessUtil::setInternetReachable(true);
        registerCommunityScreens();
        m_app = std::make_unique<AppDelegate>();
        Application::instance().setDelegate(m_app.get());
        DBOperator::insertAddress({me, theFriend}, 18);

        m_window = std::make_unique<Window>();
        m_home = new ViewController;
        m_window->setRootViewController(m_home);
        m_window->makeKeyAndVisible();
        if (screen == FriendsHub) {
            auto *hub = qobject_cast<friendsViewController *>(ScreenRegistry::create(QStringLiteral("friendsViewController")));
            hub->setManagedObjectContext(m_app->managedObjectContext());
            m_home->presentViewController(new NavigationController(hub), false);
            hub->bottomBtnAction(0);
        } else {
            auto *chat = qobject_cast<chatViewController *>(ScreenRegistry::create(QStringLiteral("chatViewController")));
            m_chat = chat;
            chat->setTheFriend(theFriend);
            chat->setManagedObjectContext(m_app->managedObjectContext());
            m_home->presentViewController(new NavigationController(chat), false);
        }
        m_connected = runUntil([&] { return chatServer()->isOnline(me.fId); }, 20000);
    }

    ~OpenChat()
    {
        m_home->dismissViewControllerAnimated(false);
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Application::instance().setDelegate(nullptr);
        m_app.reset();
        Endpoints::clearOverrides();
    }

    bool connected() const { return m_connected; }
    // The chat screen (null for the friends hub, or once it is gone).
    chatViewController *chat() const { return m_chat; }
    ChatServerService *chatServer() const { return m_server.part<ChatServerService>(); }

private:
    StandinServer &m_server;
    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<Window> m_window;
    ViewController *m_home = nullptr;
    QPointer<chatViewController> m_chat;
    bool m_connected = false;
};

// Whether the last `rows` lines of the chat are messages shown on screen: each has its widget,
// visible in the message area (not clipped away), with its bubble at the size it was laid out.
inline bool lastRowsShown(chatViewController *chat, int rows)
{
    if (!chat || chat->lines().size() < rows)
        return false;
    ScrollView *area = chat->theScrollView();
    for (int i = int(chat->lines().size()) - rows; i < chat->lines().size(); ++i) {
        const ChatLine &line = chat->lines().at(i);
        QWidget *row = chat->widgetForLine(i);
        if (line.kind != ChatLine::Message || !row || !row->isVisible() || row->visibleRegion().isEmpty())
            return false;
        const QRect inArea(row->mapTo(area, QPoint(0, 0)), row->size());
        if (!inArea.intersects(area->rect()))
            return false;
    }
    return true;
}

// main() of a chat benchmark: the offscreen application with a private home and animations off.
inline int runChatBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    Environment::instance().setHomeDir(home.path());
    Environment::instance().setAnimationsEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
