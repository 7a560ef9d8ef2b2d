#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// What WeChat sends to this app: a request started in WeChat (it asks the app for content,
// or shows the app's content) and a response to something the app sent or asked for.
struct WeChatRequest
{
    enum Type { GetMessage, ShowMessage, Unknown };
    Type type = Unknown;
    QString openID;
    QVariantMap fields; // the request's other query values
};

struct WeChatResponse
{
    enum ErrorCode { Success = 0, Common = -1, UserCancel = -2, SentFail = -3, AuthDenied = -4, Unsupported = -5 };
    enum Type { SendMessage, Auth, Unknown };
    Type type = Unknown;
    int errCode = Common;
    QString errStr;
    // Auth responses only.
    QString code;
    QString state;
};

// A message the app sends to WeChat: a text, to a chat or to the timeline.
struct WeChatSendMessageRequest
{
    enum Scene { Session = 0, Timeline = 1 };
    QString text;
    bool bText = true;
    int scene = Session;
};

class WeChatKitDelegate
{
public:
    virtual ~WeChatKitDelegate() = default;
    virtual void onReq(const WeChatRequest &request) {}
    virtual void onResp(const WeChatResponse &response) {}
};

// The WeChat kit: registration and the URLs WeChat opens in this app.
//
// WeChat opens "<app id>://" URLs:
//   <app id>://resp?type=send&errCode=0&errStr=...        a sent message's outcome
//   <app id>://resp?type=auth&errCode=0&code=...&state=... an authorisation
//   <app id>://req?type=get|show&openID=...                a request from WeChat
// The app id is configuration of the app (a setting), passed in by it and never logged.
class WeChatKit
{
public:
    // True when the app id can serve as this app's URL scheme (such as "wx" and 16
    // hexadecimal digits); anything else is refused.
    static bool registerApp(const QString &appId);
    static QString registeredAppId();
    static bool isRegistered() { return !registeredAppId().isEmpty(); }

    // Whether WeChat is installed (its URL scheme can be opened).
    static bool isWXAppInstalled();

    // Parses a URL WeChat opened and answers the delegate; false (and no call) for a URL that
    // is not for this app's registration or not understood.
    static bool handleOpenURL(const QUrl &url, WeChatKitDelegate *delegate);

    // Sends a message: WeChat takes it (on the desktop it lands in the outbox, channel
    // "wechat") and then switches back to this app with its answer, which arrives as an
    // incoming "<app id>://resp?type=send" URL through Application::openURL. False, and
    // nothing is sent, when the app is not registered or WeChat is not installed.
    static bool sendReq(const WeChatSendMessageRequest &request);

    // Forgets the registration (tests).
    static void reset();
};
