#include "StandinServer.h"

#include <zlib.h>

#include <QFile>
#include <QTextStream>

#include "ActivityService.h"
#include "AccountService.h"
#include "ChatServerService.h"
#include "ChatService.h"
#include "ContentService.h"
#include "FixtureStore.h"
#include "MapsService.h"
#include "GiftPackService.h"
#include "NetBarService.h"
#include "NewsService.h"
#include "PageService.h"
#include "SignInService.h"
#include "StandinHttpService.h"
#include "TencentWeiboService.h"

namespace {

// Offsets from the port base, in the order of the default ports.
const QStringList &orderedServices()
{
    // A name's position in this list is its port offset in start(), so inserting a name moves
    // every later service's port.
    static const QStringList names = {StandinServer::Content, StandinServer::Account, StandinServer::GameWeb,
                                      StandinServer::Forum,   StandinServer::Chat,    StandinServer::Maps,
                                      StandinServer::TencentWeibo};
    return names;
}

} // namespace

StandinServer::StandinServer(QObject *parent)
    : QObject(parent), m_fixtures(std::make_unique<FixtureStore>(FixtureStore::defaultRoot()))
{
    // Chat is TCP and gets its own ChatService, so http("chat") returns null.
    for (const QString &name : orderedServices()) {
        if (name != Chat)
            m_http.insert(name, new StandinHttpService(name, this));
    }
    m_chat = new ChatService(this);

    // The parts that answer requests; each registers its routes here. Add yours below.
    m_content = new ContentService(this);
    // Each part is a QObject child of this object, later found with part<T>(); its constructor
    // looks up the services built above, so the services must exist first.
    new PageService(this);
    new TencentWeiboService(this);
    new NewsService(this);
    new ActivityService(this);
    new AccountService(this);
    new ChatServerService(this);
    new NetBarService(this);
    new MapsService(this);
    new SignInService(this);
    new GiftPackService(this);
}

StandinServer::~StandinServer() = default;

QStringList StandinServer::serviceNames()
{
    return orderedServices();
}

bool StandinServer::start(int portBase)
{
    const QStringList names = orderedServices();
    for (int i = 0; i < names.size(); ++i) {
        // With portBase 0 every service asks for port 0, a free port; otherwise ports follow the
        // list, so 8000 puts content on 8000 and tweibo on 8006.
        const quint16 port = portBase > 0 ? quint16(portBase + i) : 0;
        const bool ok = names[i] == Chat ? m_chat->start(port) : m_http.value(names[i])->start(port);
        // The first service that cannot listen ends start(): services already started stay up, and
        // no fixture values are set.
        if (!ok) {
            m_error = QStringLiteral("cannot listen for %1 on 127.0.0.1:%2").arg(names[i]).arg(port);
            return false;
        }
    }
    // Fixtures name the services' addresses as {{content}}, {{forum}}, ...
    for (const QString &name : names)
        setFixtureValue(name, baseUrl(name));
    return true;
}

QString StandinServer::baseUrl(const QString &service) const
{
    // The chat address has no scheme because it is a plain TCP endpoint.
    if (service == Chat)
        return QStringLiteral("127.0.0.1:%1").arg(m_chat->port());
    const StandinHttpService *s = m_http.value(service);
    // An unknown name gives an empty string.
    return s ? s->baseUrl() : QString();
}

QString StandinServer::endpointName(const QString &service)
{
    static const QHash<QString, QString> names = {
        {Content, QStringLiteral("SHUANGLAN_CONTENT_SERVER")}, {Account, QStringLiteral("SHUANGLAN_ACCOUNT_SERVER")},
        {GameWeb, QStringLiteral("SHUANGLAN_GAME_WEB")},       {Forum, QStringLiteral("SHUANGLAN_FORUM")},
        {Chat, QStringLiteral("SHUANGLAN_CHAT_SERVER")},       {Maps, QStringLiteral("SHUANGLAN_MAPS_SERVICE")},
        {TencentWeibo, QStringLiteral("SHUANGLAN_TWEIBO_SERVER")},
    };
    return names.value(service);
}

StandinHttpService *StandinServer::http(const QString &service) const
{
    return m_http.value(service);
}

// --- request log ---

void StandinServer::record(const StandinRequest &request)
{
    // The in-memory log keeps the whole request unmasked until clearRequests(); only the file gets
    // the masked logLine().
    m_log.append(request);
    if (m_logFile) {
        QTextStream out(m_logFile.get());
        out << request.receivedAt.toString(Qt::ISODateWithMs) << ' ' << request.logLine() << '\n';
        // Flushing after each line keeps the file current if the program stops.
        out.flush();
    }
    // Emitted after logging, so a connected slot already finds the request in requests().
    Q_EMIT requestReceived(request);
}

void StandinServer::note(const QString &line)
{
    m_notes.append(line);
    if (m_logFile) {
        QTextStream out(m_logFile.get());
        out << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << " note " << line << '\n';
        out.flush();
    }
}

QList<StandinRequest> StandinServer::requests(const QString &service) const
{
    // An empty service name returns every logged request.
    if (service.isEmpty())
        return m_log;
    QList<StandinRequest> out;
    for (const StandinRequest &r : m_log) {
        if (r.service == service)
            out.append(r);
    }
    return out;
}

QList<StandinRequest> StandinServer::requestsFor(const QString &key) const
{
    QList<StandinRequest> out;
    for (const StandinRequest &r : m_log) {
        if (r.key == key)
            out.append(r);
    }
    return out;
}

void StandinServer::clearRequests()
{
    // Notes are not cleared here.
    m_log.clear();
}

bool StandinServer::setLogFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    // On failure the earlier log file, if any, stays in use.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_logFile = std::move(file);
    return true;
}

// --- switches ---

void StandinServer::setServiceFault(const QString &service, StandinFault::Kind kind, int delayMs)
{
    // None removes the switch instead of storing it, so faultFor() falls through to the next
    // level.
    if (kind == StandinFault::None)
        m_serviceFaults.remove(service);
    else
        m_serviceFaults.insert(service, {kind, delayMs});
}

void StandinServer::setMethodFault(const QString &key, StandinFault::Kind kind, int delayMs)
{
    if (kind == StandinFault::None)
        m_methodFaults.remove(key);
    else
        m_methodFaults.insert(key, {kind, delayMs});
}

void StandinServer::clearFaults()
{
    m_serviceFaults.clear();
    m_methodFaults.clear();
}

StandinFault StandinServer::faultFor(const QString &service, const QString &key) const
{
    // The narrower switch wins.
    if (m_methodFaults.contains(key))
        return m_methodFaults.value(key);
    qsizetype longest = -1;
    StandinFault byPrefix;
    for (auto it = m_methodFaults.cbegin(); it != m_methodFaults.cend(); ++it) {
        if (!it.key().endsWith(QLatin1Char('*')))
            continue;
        const QString prefix = it.key().chopped(1);
        if (key.startsWith(prefix) && prefix.size() > longest) {
            longest = prefix.size();
            byPrefix = it.value();
        }
    }
    if (longest >= 0)
        return byPrefix;
    // With no method switch, the service's switch applies, or a None fault when there is none.
    return m_serviceFaults.value(service);
}

StandinFault StandinFault::parse(const QString &text)
{
    // Case and surrounding blanks are ignored: " Delay:250 " gives Delay with 250 ms, while
    // "delay:-5" or "delay:x" stays None.
    const QString t = text.trimmed().toLower();
    StandinFault fault;
    if (t == QLatin1String("fail"))
        fault.kind = Fail;
    else if (t == QLatin1String("stall"))
        fault.kind = Stall;
    else if (t == QLatin1String("non-json"))
        fault.kind = NonJson;
    else if (t == QLatin1String("empty"))
        fault.kind = Empty;
    else if (t == QLatin1String("drop"))
        fault.kind = Drop;
    else if (t == QLatin1String("gzip-bomb"))
        fault.kind = GzipBomb;
    else if (t.startsWith(QLatin1String("delay:"))) {
        bool ok = false;
        const int ms = t.mid(6).toInt(&ok);
        if (ok && ms >= 0) {
            fault.kind = Delay;
            fault.delayMs = ms;
        }
    }
    return fault;
}

namespace {
// A single value shared by every StandinServer in the process.
qint64 g_gzipBombBytes = qint64(1) << 30;
}

void StandinServer::setGzipBombBytes(qint64 bytes)
{
    // Zero or a negative size becomes 1.
    g_gzipBombBytes = qMax<qint64>(1, bytes);
}

qint64 StandinServer::gzipBombBytes()
{
    return g_gzipBombBytes;
}

QByteArray StandinServer::gzipBomb()
{
    // The result for each size is kept for the life of the process, so later bomb replies skip
    // compressing again.
    static QHash<qint64, QByteArray> made;
    const qint64 size = g_gzipBombBytes;
    auto it = made.constFind(size);
    if (it != made.cend())
        return *it;
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // One 1 MiB zero buffer is fed again and again, so memory stays small: the default 1 GiB takes
    // 1024 passes.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = qMin<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(take);
        left -= take;
        // Z_FINISH comes with the last input piece, so the gzip trailer is written in that same
        // pass.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Drains the output in 64 KiB chunks until deflate leaves space unused, meaning it has
        // nothing more to write for this input.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    made.insert(size, out);
    return out;
}

// --- reply overrides ---

void StandinServer::setReply(const QString &key, const QByteArray &body)
{
    // A single-body sequence, which takeOverride() never shortens.
    m_overrides.insert(key, {body});
}

void StandinServer::setReplySequence(const QString &key, const QList<QByteArray> &bodies)
{
    // An empty list removes the override.
    if (bodies.isEmpty())
        m_overrides.remove(key);
    else
        m_overrides.insert(key, bodies);
}

void StandinServer::clearReply(const QString &key)
{
    m_overrides.remove(key);
}

void StandinServer::clearReplies()
{
    m_overrides.clear();
}

std::optional<QByteArray> StandinServer::takeOverride(const QString &key)
{
    auto it = m_overrides.find(key);
    if (it == m_overrides.end())
        return std::nullopt;
    // A body is removed only while more than one remains, so the last one answers every later
    // request: [a, b] gives a, b, b, and so on.
    if (it->size() > 1)
        return it->takeFirst();
    return it->first();
}

// --- fixture values ---

void StandinServer::setFixtureValue(const QString &name, const QString &value)
{
    m_fixtures->setValue(name, value);
}

QString StandinServer::fixtureValue(const QString &name) const
{
    return m_fixtures->value(name);
}
