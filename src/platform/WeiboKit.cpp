/*
 * Keeps the registered app key and the debug flag in one function-local State, which the other
 * methods read. handleOpenURL accepts only URLs whose scheme is "wb" plus that key, compared
 * without case. It turns the host and query into a WeiboResponse or WeiboRequest and hands the
 * result to the delegate. sendRequest does no network work: it records a message in the Outbox,
 * builds the response URL the kit would receive and opens it through Application::openURL on a
 * later event-loop turn. registerApp must run first, because with an empty key both methods return
 * false.
 */
#include "WeiboKit.h"

#include "Application.h"
#include "Environment.h"
#include "Log.h"
#include "Outbox.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {
// reset() replaces this as a whole; the default has an empty key, which every entry point treats
// as unregistered.
struct State
{
    QString appKey;
    bool debug = false;
};

State &state()
{
    static State s;
    return s;
}

QString queryValue(const QUrlQuery &query, const QString &key)
{
    // FullyDecoded turns percent escapes back into characters, so a JSON value that was sent
    // encoded reads as plain text.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QVariantMap jsonMap(const QString &text)
{
    // A missing query item reads as empty and gives an empty map without a parse.
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Malformed JSON and a JSON array both give an empty map.
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}
} // namespace

bool WeiboKit::registerApp(const QString &appKey)
{
    // Example: "12345" passes, while an empty key, " 12345" or "12a45" fail; a refused key leaves
    // an earlier registration in place.
    static const QRegularExpression form(QStringLiteral("^[0-9]+$"));
    if (!form.match(appKey).hasMatch()) {
        qCWarning(lcPlatform) << "Weibo: registration refused, the app key is malformed";
        return false;
    }
    state().appKey = appKey;
    return true;
}

QString WeiboKit::registeredAppKey()
{
    return state().appKey;
}

void WeiboKit::enableDebugMode(bool on)
{
    state().debug = on;
}

bool WeiboKit::isDebugMode()
{
    return state().debug;
}

bool WeiboKit::isWeiboAppInstalled()
{
    return Environment::instance().canOpenScheme(QStringLiteral("sinaweibo"));
}

void WeiboKit::reset()
{
    state() = State();
}

bool WeiboKit::handleOpenURL(const QUrl &url, WeiboKitDelegate *delegate)
{
    const State &s = state();
    if (s.appKey.isEmpty() || url.scheme().compare(QStringLiteral("wb") + s.appKey, Qt::CaseInsensitive) != 0)
        return false;
    const QUrlQuery query(url);
    // The host chooses between response and request; any other host falls through to false at the
    // end.
    const QString kind = url.host().toLower();
    const QString type = queryValue(query, QStringLiteral("type"));
    if (kind == QLatin1String("response")) {
        WeiboResponse response;
        // An unknown type returns false before the delegate is called, so the URL counts as not
        // handled.
        if (type == QLatin1String("send"))
            response.kind = WeiboResponse::SendMessage;
        else if (type == QLatin1String("auth"))
            response.kind = WeiboResponse::Authorize;
        else
            return false;
        bool ok = false;
        const int code = queryValue(query, QStringLiteral("statusCode")).toInt(&ok);
        // A missing or non-numeric statusCode reads as SentFail (-2).
        response.statusCode = ok ? code : WeiboResponse::SentFail;
        response.requestUserInfo = jsonMap(queryValue(query, QStringLiteral("requestUserInfo")));
        // Only authorisation responses carry the user id, the token and the returned user info; a
        // send response leaves them empty.
        if (response.kind == WeiboResponse::Authorize) {
            response.userID = queryValue(query, QStringLiteral("userID"));
            response.accessToken = queryValue(query, QStringLiteral("accessToken"));
            response.userInfo = jsonMap(queryValue(query, QStringLiteral("userInfo")));
        }
        if (s.debug)
            qCInfo(lcPlatform) << "Weibo response" << type << "status" << response.statusCode;
        // A null delegate still counts as handled: true is returned and nothing is called.
        if (delegate)
            delegate->didReceiveWeiboResponse(response);
        return true;
    }
    if (kind == QLatin1String("request")) {
        WeiboRequest request;
        request.type = type;
        request.userInfo = jsonMap(queryValue(query, QStringLiteral("userInfo")));
        if (s.debug)
            qCInfo(lcPlatform) << "Weibo request" << type;
        if (delegate)
            delegate->didReceiveWeiboRequest(request);
        return true;
    }
    return false;
}

bool WeiboKit::sendRequest(const WeiboSendRequest &request)
{
    const QString appKey = state().appKey;
    // Checked before the outbox, so an unregistered app or a missing Weibo app records nothing.
    if (appKey.isEmpty() || !isWeiboAppInstalled())
        return false;
    // The app's own userInfo comes back in the answer as compact JSON under requestUserInfo.
    const QString userInfo = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(request.userInfo)).toJson(QJsonDocument::Compact));
    QUrlQuery answer;
    if (request.kind == WeiboSendRequest::SendMessage) {
        // If the outbox refuses the message, false is returned and no answer is scheduled.
        if (!Outbox::append(QStringLiteral("weibo"), {{QStringLiteral("text"), request.text}}))
            return false;
        answer.addQueryItem(QStringLiteral("type"), QStringLiteral("send"));
        answer.addQueryItem(QStringLiteral("statusCode"), QString::number(WeiboResponse::Success));
    } else {
        answer.addQueryItem(QStringLiteral("type"), QStringLiteral("auth"));
        answer.addQueryItem(QStringLiteral("statusCode"), QString::number(WeiboResponse::Unsupported));
    }
    answer.addQueryItem(QStringLiteral("requestUserInfo"), QString::fromLatin1(QUrl::toPercentEncoding(userInfo)));
    QUrl url(QStringLiteral("wb%1://response").arg(appKey));
    url.setQuery(answer);
    // Queued on the application object, so the answer is opened after sendRequest has returned
    // true and never inside it; the URL is captured by value.
    QTimer::singleShot(0, QCoreApplication::instance(), [url] {
        Application::instance().openURL(url, QStringLiteral("com.sina.weibo"));
    });
    return true;
}
