// shuanglan-standin: the stand-in servers on the loopback address, for running the app
// by hand. Every request is written to --log as one line, secrets masked.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "ChatServerService.h"
#include "ChatService.h"
#include "AccountService.h"
#include "Endpoints.h"
#include "FixtureStore.h"
#include "StandinServer.h"

// Sets up one StandinServer from the command line, starts it on the loopback ports, prints where
// each service listens and then runs until the event loop ends. Bad arguments return 2. A log file
// that will not open, or a server that will not start, returns 1, and in both cases no event loop
// runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shuanglan-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in servers for 口袋霜岚传 on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Append one line per request to FILE."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption portOption(QStringLiteral("port-base"),
                                        QStringLiteral("First port (content server); the others follow it."),
                                        QStringLiteral("N"), QString::number(Endpoints::kContentPort));
    const QCommandLineOption hostileOption(
        QStringLiteral("hostile-texts"),
        QStringLiteral("Answer with texts no real server sends (markup, entities, 500 to 5,000 characters)."));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Answer badly: TARGET is a service name (content, account, ...) or a request key "
                       "(\"check_is_update\", \"update/icons/*\" for every key under a prefix); MODE is "
                       "fail, stall, delay:MS, non-json, empty, drop or gzip-bomb. Repeatable."),
        QStringLiteral("TARGET=MODE"));
    const QCommandLineOption bombOption(QStringLiteral("gzip-bomb-bytes"),
                                        QStringLiteral("What a gzip bomb inflates to (default 1 GiB)."),
                                        QStringLiteral("BYTES"));
    parser.addOption(logOption);
    parser.addOption(hostileOption);
    parser.addOption(portOption);
    parser.addOption(faultOption);
    parser.addOption(bombOption);
    const QCommandLineOption seedOption(QStringLiteral("seed-login"),
                                        QStringLiteral("Accept TOKEN as a chat token of UID (a login the app already holds). Repeatable."),
                                        QStringLiteral("UID=TOKEN"));
    parser.addOption(seedOption);
    // QCommandLineParser::process prints the help or a parse error and exits the program itself,
    // so the code below only ever sees options that parsed.
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool ok = false;
    // The default is Endpoints::kContentPort, so without --port-base the value always parses.
    const int portBase = parser.value(portOption).toInt(&ok);
    // The cap of 65535 - 7 keeps base + 7 at or below the highest port, so 65528 is the largest
    // base accepted. Zero, negative numbers and text that is no number are refused as well.
    if (!ok || portBase <= 0 || portBase > 65535 - 7) {
        err << "invalid --port-base: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    // The bomb size is set before any server or bomb exists, so the bomb made further down already
    // has the chosen size. Zero, negative and non-numeric sizes are refused.
    if (parser.isSet(bombOption)) {
        const qint64 bytes = parser.value(bombOption).toLongLong(&ok);
        if (!ok || bytes <= 0) {
            err << "invalid --gzip-bomb-bytes: " << parser.value(bombOption) << Qt::endl;
            return 2;
        }
        StandinServer::setGzipBombBytes(bytes);
    }

    StandinServer server;
    // The running stand-in lists the chat's fixture friend (赵云) among everybody's friends.
    if (ChatServerService *chat = server.part<ChatServerService>())
        chat->setFixtureFriendsListed(true);
    bool bombs = false;
    for (const QString &spec : parser.values(faultOption)) {
        const qsizetype eq = spec.indexOf(QLatin1Char('='));
        const StandinFault fault = StandinFault::parse(eq > 0 ? spec.mid(eq + 1) : QString());
        if (eq <= 0 || fault.kind == StandinFault::None) {
            err << "invalid --fault (TARGET=MODE): " << spec << Qt::endl;
            return 2;
        }
        const QString target = spec.left(eq);
        // A target that names a service puts the fault on all of that service's requests. Any
        // other text is taken as a request key or key prefix, and nothing checks that such a key
        // exists.
        if (StandinServer::serviceNames().contains(target))
            server.setServiceFault(target, fault.kind, fault.delayMs);
        else
            server.setMethodFault(target, fault.kind, fault.delayMs);
        bombs = bombs || fault.kind == StandinFault::GzipBomb;
    }
    // The bomb is built only when at least one fault asks for it.
    if (bombs)
        StandinServer::gzipBomb(); // made before the first request needs it
    // The log is set before the server starts, so the first requests and the demo-login record
    // below already find it in place.
    if (parser.isSet(logOption) && !server.setLogFile(parser.value(logOption))) {
        err << "cannot open the log file " << parser.value(logOption) << Qt::endl;
        return 1;
    }
    for (const QString &seed : parser.values(seedOption)) {
        const qsizetype eq = seed.indexOf(QLatin1Char('='));
        // Both UID and TOKEN must be non-empty. Only the first '=' splits the spec, so a token may
        // itself contain '='.
        if (eq <= 0 || eq == seed.size() - 1) {
            err << "invalid --seed-login (UID=TOKEN)" << Qt::endl;
            return 2;
        }
        server.part<AccountService>()->acceptChatToken(seed.left(eq), seed.mid(eq + 1));
    }
    // With --hostile-texts the fixture store answers from its hostile overlay.
    if (parser.isSet(hostileOption))
        server.fixtures()->setOverlay(QStringLiteral("hostile"));
    if (!server.start(portBase)) {
        err << server.errorString() << Qt::endl;
        return 1;
    }
    // Standard output gets one line per service, giving its name and base URL, so a caller can
    // learn which ports followed from the base.
    for (const QString &name : StandinServer::serviceNames())
        out << name << ' ' << server.baseUrl(name) << Qt::endl;
    // The demo account's chat login stands from the start, as if its login had run.
    if (ChatServerService *chat = server.part<ChatServerService>(); chat && !chat->directory().demoToken().isEmpty()) {
        const ChatDirectory &demo = chat->directory();
        // The printed pairs are the login fields the app would hold, together with the chat
        // server's own port.
        out << "demo login: friend_login_uid=" << demo.demoUid() << " friend_login_token=" << demo.demoToken()
            << " host_ip=127.0.0.1 host_port=" << server.chat()->port() << Qt::endl;
        // The issued login is recorded as a made-up request with the verb ISSUE and the uid and
        // token as its query items. It therefore shows in --log beside the real requests.
        StandinRequest issued;
        issued.service = StandinServer::Chat;
        issued.verb = "ISSUE";
        issued.path = QStringLiteral("/demo-login");
        issued.key = QStringLiteral("demo-login");
        issued.query.addQueryItem(QStringLiteral("uid"), demo.demoUid());
        issued.query.addQueryItem(QStringLiteral("token"), demo.demoToken());
        issued.receivedAt = QDateTime::currentDateTime();
        server.record(issued);
    }
    // Serves until the event loop is quit; the loop's return value becomes the exit code.
    return app.exec();
}
