#include "ContentService.h"

#include <QJsonObject>

#include "StandinServer.h"

namespace {

const QString kUploadPath = QStringLiteral("/index.php/mobile_interface/get_user_click_info");

StandinReply codeReply(int code, const QString &msg)
{
    return StandinReply::json(QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                                        {QStringLiteral("msg"), msg}}));
}

} // namespace

ContentService::ContentService(StandinServer *server) : QObject(server), m_server(server)
{
    StandinHttpService *http = server->http(StandinServer::Content);
    http->setKeyFunction(&ContentService::keyOf);
    http->route(QStringLiteral("/index.php"), [this](const StandinRequest &r) { return interface(r); });

    // The click upload: keep the text so tests can read it back.
    http->route(kUploadPath, [this](const StandinRequest &r) {
        if (r.verb != "POST")
            return codeReply(0, QStringLiteral("请使用POST"));
        const QString rs = r.formValue(QStringLiteral("rs"));
        if (rs.isEmpty())
            return codeReply(0, QStringLiteral("缺少参数rs"));
        m_uploads.append(rs);
        return codeReply(1, QStringLiteral("成功"));
    });

    // The push token upload; the app does not read the answer.
    addMethod(QStringLiteral("apns"), [this](const StandinRequest &r) {
        const QString token = r.queryValue(QStringLiteral("token"));
        if (token.isEmpty() || r.queryValue(QStringLiteral("key")).isEmpty())
            return codeReply(0, QStringLiteral("参数错误"));
        m_apnsTokens.append(token);
        return codeReply(1, QStringLiteral("成功"));
    });
}

QString ContentService::keyOf(const StandinRequest &request)
{
    if (request.path == QLatin1String("/index.php"))
        return request.queryValue(QStringLiteral("m"));
    if (request.path == kUploadPath)
        return QStringLiteral("get_user_click_info");
    return request.path.mid(1);
}

void ContentService::addMethod(const QString &name, StandinHttpService::Handler handler)
{
    m_methods.insert(name, std::move(handler));
}

StandinReply ContentService::interface(const StandinRequest &request) const
{
    if (request.queryValue(QStringLiteral("c")) != QLatin1String("mobile_interface"))
        return StandinReply::notFound();
    const auto it = m_methods.constFind(request.key);
    if (it == m_methods.cend())
        return StandinReply::notFound();
    return (*it)(request);
}
