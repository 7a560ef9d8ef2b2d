/*
 * Keeps the registered app id in one process-wide string. The id is both the scheme incoming URLs
 * must match and the scheme of the answer that sendReq() schedules. handleOpenURL() sorts a URL by
 * its host and its "type" value into a response or a request for the delegate. sendReq() writes
 * the message to the outbox and then posts a "resp" URL back through Application.
 */
#include "WeChatKit.h"

#include "Application.h"
#include "Environment.h"
#include "Log.h"
#include "Outbox.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {
QString &appIdSlot()
{
    static QString appId;
    return appId;
}

QString queryValue(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}
} // namespace

bool WeChatKit::registerApp(const QString &appId)
{
    // The pattern is URL scheme syntax: a letter first, then letters, digits, "+", "." or "-". A
    // refused id leaves any earlier registration in place.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    if (!form.match(appId).hasMatch()) {
        qCWarning(lcPlatform) << "WeChat: registration refused, the app id cannot serve as a URL scheme";
        return false;
    }
    appIdSlot() = appId;
    return true;
}

QString WeChatKit::registeredAppId()
{
    return appIdSlot();
}

bool WeChatKit::isWXAppInstalled()
{
    return Environment::instance().canOpenScheme(QStringLiteral("weixin"));
}

void WeChatKit::reset()
{
    appIdSlot().clear();
}

bool WeChatKit::handleOpenURL(const QUrl &url, WeChatKitDelegate *delegate)
{
    const QString appId = appIdSlot();
    if (appId.isEmpty() || url.scheme().compare(appId, Qt::CaseInsensitive) != 0)
        return false;
    const QUrlQuery query(url);
    const QString kind = url.host().toLower();
    const QString type = queryValue(query, QStringLiteral("type"));
    // An unknown type under either host returns false and the delegate is not called.
    if (kind == QLatin1String("resp")) {
        WeChatResponse response;
        if (type == QLatin1String("send"))
            response.type = WeChatResponse::SendMessage;
        else if (type == QLatin1String("auth"))
            response.type = WeChatResponse::Auth;
        else
            return false;
        bool ok = false;
        const int code = queryValue(query, QStringLiteral("errCode")).toInt(&ok);
        // A missing or non-numeric errCode reads as Common. For example, "errCode=abc" gives -1,
        // while "errCode=-2" gives -2.
        response.errCode = ok ? code : WeChatResponse::Common;
        response.errStr = queryValue(query, QStringLiteral("errStr"));
        if (response.type == WeChatResponse::Auth) {
            response.code = queryValue(query, QStringLiteral("code"));
            response.state = queryValue(query, QStringLiteral("state"));
        }
        if (delegate)
            delegate->onResp(response);
        return true;
    }
    if (kind == QLatin1String("req")) {
        WeChatRequest request;
        if (type == QLatin1String("get"))
            request.type = WeChatRequest::GetMessage;
        else if (type == QLatin1String("show"))
            request.type = WeChatRequest::ShowMessage;
        else
            return false;
        // Every item except type and openID goes into fields; for a repeated key, insert keeps the
        // last value.
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == QLatin1String("openID"))
                request.openID = value;
            else if (key != QLatin1String("type"))
                request.fields.insert(key, value);
        }
        // The URL counts as handled even when no delegate is given.
        if (delegate)
            delegate->onReq(request);
        return true;
    }
    return false;
}

bool WeChatKit::sendReq(const WeChatSendMessageRequest &request)
{
    const QString appId = appIdSlot();
    if (appId.isEmpty() || !isWXAppInstalled())
        return false;
    const QJsonObject message{
        {QStringLiteral("text"), request.text},
        {QStringLiteral("bText"), request.bText},
        {QStringLiteral("scene"), request.scene == WeChatSendMessageRequest::Timeline ? QStringLiteral("timeline")
                                                                                      : QStringLiteral("session")},
    };
    // If the outbox write fails, false is returned and no answer is scheduled.
    if (!Outbox::append(QStringLiteral("wechat"), message))
        return false;
    // WeChat hands control back once the user has sent the message.
    const QUrl answer(appId + QStringLiteral("://resp?type=send&errCode=0"));
    // A zero-delay single shot runs the answer from the event loop, so it arrives only after
    // sendReq() has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [answer] {
        Application::instance().openURL(answer, QStringLiteral("com.tencent.xin"));
    });
    return true;
}
