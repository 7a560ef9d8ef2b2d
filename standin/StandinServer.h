#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "StandinReply.h"
#include "StandinRequest.h"

class ChatService;
class ContentService;
class FixtureStore;
class QFile;
class StandinHttpService;

// A switch that changes how a service, or one method of it, answers.
struct StandinFault
{
    enum Kind {
        None,
        Fail,    // HTTP 500
        Stall,   // never answer; the connection stays open
        Delay,   // answer normally after delayMs
        NonJson, // HTTP 200 with an HTML page
        Empty,   // HTTP 200 with an empty body
        Drop,    // close the connection without answering
        GzipBomb, // HTTP 200 with a small gzip body that inflates to gzipBombBytes() of zeros
    };
    Kind kind = None;
    int delayMs = 0;

    // "fail", "stall", "delay:MS", "non-json", "empty", "drop" or "gzip-bomb"; None for
    // anything else.
    static StandinFault parse(const QString &text);
};

// The stand-in servers that the app talks to in development and tests: one object that
// runs every service on 127.0.0.1, keeps a log of every request, and can be switched to
// fail in the ways a real server does.
//
// Services and their names (use these in requests(), setServiceFault(), baseUrl()):
//   "content" (index.php?c=mobile_interface&m=..., pages, pictures), "account", "gameweb",
//   "forum", "chat" (TCP), "maps", "tweibo".
//
// Adding to a service: write a class of your own (one file pair, a QObject child of the
// StandinServer) whose constructor registers what it answers, and add one line creating it
// in StandinServer's constructor (the list of parts in StandinServer.cpp). From there:
//   - a content-server method m=NAME:  server->content()->addMethod("NAME", handler), or
//                                      addFixtureMethod("NAME", "content/NAME.json");
//   - any path of an HTTP service:     server->http("account")->route("/login.aspx", handler);
//   - fixtures:                        server->fixtures()->text("content/x.json"), with
//                                      {{name}} placeholders filled from fixture values
//                                      ({{content}}, {{forum}}, ... are the services' addresses);
//   - the chat connection:             server->chat()->setConnectionHandler(...);
// A handler is StandinReply(const StandinRequest &). Find your part later with
// server->part<YourClass>(). Keep state that tests read (votes, sign-ins) in that class.
//
// A request's key is what it asks for: the content method for the content server (the
// click upload's key is "get_user_click_info"), else its path without the leading "/"
// ("t/add"). Faults, reply overrides and requestsFor() go by that key.
class StandinServer : public QObject
{
    Q_OBJECT
public:
    static inline const QString Content = QStringLiteral("content");
    static inline const QString Account = QStringLiteral("account");
    static inline const QString GameWeb = QStringLiteral("gameweb");
    static inline const QString Forum = QStringLiteral("forum");
    static inline const QString Chat = QStringLiteral("chat");
    static inline const QString Maps = QStringLiteral("maps");
    static inline const QString TencentWeibo = QStringLiteral("tweibo");

    explicit StandinServer(QObject *parent = nullptr);
    ~StandinServer() override;

    // Starts every service. portBase 0: each on a free port (tests); otherwise content at
    // portBase, account +1, gameweb +2, forum +3, chat +4, maps +5, tweibo +6.
    bool start(int portBase = 0);
    QString errorString() const { return m_error; }

    static QStringList serviceNames();
    // "http://127.0.0.1:PORT" for the HTTP services, "127.0.0.1:PORT" for the chat server.
    QString baseUrl(const QString &service) const;
    // The environment name of each service's endpoint ("SHUANGLAN_CONTENT_SERVER", ...).
    static QString endpointName(const QString &service);

    StandinHttpService *http(const QString &service) const;
    ContentService *content() const { return m_content; }
    ChatService *chat() const { return m_chat; }
    FixtureStore *fixtures() const { return m_fixtures.get(); }
    template<class T> T *part() const { return findChild<T *>(); }

    // --- request log ---
    QList<StandinRequest> requests(const QString &service = QString()) const;
    QList<StandinRequest> requestsFor(const QString &key) const;
    void clearRequests();
    // Appends one masked line per request to the file (the program's --log).
    bool setLogFile(const QString &path);

    // --- switches ---
    // A method key that ends in "*" switches every key that starts with the rest
    // ("update/icons/*"); an exact key wins over a prefix, a longer prefix over a shorter.
    void setServiceFault(const QString &service, StandinFault::Kind kind, int delayMs = 0);
    void setMethodFault(const QString &key, StandinFault::Kind kind, int delayMs = 0);
    void clearFaults();
    StandinFault faultFor(const QString &service, const QString &key) const;
    // How many zero bytes a gzip bomb inflates to (1 GiB unless set; tests use less).
    static void setGzipBombBytes(qint64 bytes);
    static qint64 gzipBombBytes();
    // The bomb's body: gzip of gzipBombBytes() zeros, made once per size.
    static QByteArray gzipBomb();

    // --- reply overrides (JSON bodies, or any text) ---
    // The body answers every request for the key until cleared.
    void setReply(const QString &key, const QByteArray &body);
    // Each request takes the next body; the last one then stays.
    void setReplySequence(const QString &key, const QList<QByteArray> &bodies);
    void clearReply(const QString &key);
    void clearReplies();
    std::optional<QByteArray> takeOverride(const QString &key);

    // --- fixture values: fill {{name}} in fixture files (times and the like) ---
    void setFixtureValue(const QString &name, const QString &value);
    QString fixtureValue(const QString &name) const;

    // Called by the services for every request received.
    void record(const StandinRequest &request);
    // A line of the services' own for the log file (what a person reads there, such as a
    // verification code sent by text message); kept in notes() too.
    void note(const QString &line);
    QStringList notes() const { return m_notes; }

Q_SIGNALS:
    void requestReceived(const StandinRequest &request);

private:
    QMap<QString, StandinHttpService *> m_http;
    ChatService *m_chat = nullptr;
    ContentService *m_content = nullptr;
    std::unique_ptr<FixtureStore> m_fixtures;
    QList<StandinRequest> m_log;
    QStringList m_notes;
    std::unique_ptr<QFile> m_logFile;
    QHash<QString, StandinFault> m_serviceFaults;
    QHash<QString, StandinFault> m_methodFaults;
    QHash<QString, QList<QByteArray>> m_overrides;
    QString m_error;
};
