// shuanglan-standin: the stand-in servers on the loopback address, for running the app
// by hand. Every request is written to --log as one line, secrets masked.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "Endpoints.h"
#include "FixtureStore.h"
#include "StandinServer.h"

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
    parser.addOption(logOption);
    parser.addOption(hostileOption);
    parser.addOption(portOption);
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool ok = false;
    const int portBase = parser.value(portOption).toInt(&ok);
    if (!ok || portBase <= 0 || portBase > 65535 - 7) {
        err << "invalid --port-base: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    StandinServer server;
    if (parser.isSet(logOption) && !server.setLogFile(parser.value(logOption))) {
        err << "cannot open the log file " << parser.value(logOption) << Qt::endl;
        return 1;
    }
    if (parser.isSet(hostileOption))
        server.fixtures()->setOverlay(QStringLiteral("hostile"));
    if (!server.start(portBase)) {
        err << server.errorString() << Qt::endl;
        return 1;
    }
    for (const QString &name : StandinServer::serviceNames())
        out << name << ' ' << server.baseUrl(name) << Qt::endl;
    return app.exec();
}
