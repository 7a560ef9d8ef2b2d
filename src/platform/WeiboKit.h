#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// A request that the Weibo app started in this app.
struct WeiboRequest
{
    QString type;
    QVariantMap userInfo;
};

// Weibo's answer to something this app sent or asked for.
struct WeiboResponse
{
    enum Kind { SendMessage, Authorize, Unknown };
    enum StatusCode { Success = 0, UserCancel = -1, SentFail = -2, AuthDeny = -3, Unsupported = -99 };
    Kind kind = Unknown;
    int statusCode = SentFail;
    // Authorisation responses only.
    QString userID;
    QString accessToken;
    QVariantMap userInfo;        // what Weibo sent back
    QVariantMap requestUserInfo; // what the app put into its request
};

// What the app hands to Weibo: a message with a text, or a request for authorisation.
struct WeiboSendRequest
{
    enum Kind { SendMessage, Authorize };
    Kind kind = SendMessage;
    QString text;        // SendMessage
    QString redirectURI; // Authorize
    QString scope;       // Authorize
    QVariantMap userInfo;
};

class WeiboKitDelegate
{
public:
    virtual ~WeiboKitDelegate() = default;
    virtual void didReceiveWeiboRequest(const WeiboRequest &request) {}
    virtual void didReceiveWeiboResponse(const WeiboResponse &response) {}
};

// The Sina Weibo kit: registration and the URLs Weibo opens in this app.
//
// Weibo opens "wb<app key>://" URLs:
//   wb<key>://response?type=send&statusCode=0&requestUserInfo=<JSON object>
//   wb<key>://response?type=auth&statusCode=0&userID=...&accessToken=...
//                     &userInfo=<JSON object>&requestUserInfo=<JSON object>
//   wb<key>://request?type=...&userInfo=<JSON object>
// The app key is configuration of the app (a setting), passed in by it; neither it nor an
// access token is ever logged.
class WeiboKit
{
public:
    // True for an app key of digits (the kit's form); anything else is refused.
    static bool registerApp(const QString &appKey);
    static QString registeredAppKey();
    static bool isRegistered() { return !registeredAppKey().isEmpty(); }
    // Debug mode logs what arrives (kinds and status codes only).
    static void enableDebugMode(bool on);
    static bool isDebugMode();

    static bool isWeiboAppInstalled();

    // Parses a URL Weibo opened and answers the delegate; false (and no call) for a URL that
    // is not for this app's key or not understood. A malformed JSON value reads as empty.
    static bool handleOpenURL(const QUrl &url, WeiboKitDelegate *delegate);

    // Hands a request to the Weibo app, which switches back with its answer as an incoming
    // "wb<app key>://response" URL through Application::openURL. A message lands in the
    // outbox (channel "weibo") and is answered as sent; the desktop has no Weibo login, so
    // an authorisation is answered as unsupported. False, and nothing is sent, when the app
    // is not registered or Weibo is not installed.
    static bool sendRequest(const WeiboSendRequest &request);

    // Forgets the registration and debug mode (tests).
    static void reset();
};
