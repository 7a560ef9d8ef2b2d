/*
 * Sends the text set through setSendMessage to the target of the pressed button. WeChat chat and
 * timeline differ only in the scene stored in _scene before the shared send. Sina Weibo goes
 * through WeiboKit. Tencent Weibo first asks for confirmation in an alert, then posts through the
 * TencentWeiboApi made in viewDidLoad. isPostAccepted judges that post's reply, and a failed
 * request starts the API's login, whose every outcome closes the sheet.
 */
#include "shareViewController.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "BottomSheet.h"
#include "Button.h"
#include "Endpoints.h"
#include "Environment.h"
#include "Toast.h"

namespace {
// The Tencent Weibo app's credentials are settings of the installation (the defaults are
// the development app's); they are never logged.
QString tencentSetting(const char *key, const char *fallback)
{
    return Environment::instance().setting(QLatin1String(key), QLatin1String(fallback));
}
} // namespace

shareViewController::shareViewController(const QString &nibName, QObject *parent)
    : BaseViewController(nibName, parent)
{
    _scene = 0;
}

void shareViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The table pairs each outlet name with its action, so a button missing from the layout is
    // skipped and the others still connect.
    const std::pair<const char *, void (shareViewController::*)()> buttons[] = {
        {"sessionBtn", &shareViewController::sessionBtnAction},
        {"friendsBtn", &shareViewController::friendsBtnAction},
        {"sinaWeiboBtn", &shareViewController::sinaWeiboBtnAction},
        {"tcWeiboBtn", &shareViewController::tcWeiboBtnAction},
    };
    for (const auto &[name, action] : buttons)
        if (Button *b = outlet<Button>(QLatin1String(name)))
            connect(b, &QAbstractButton::clicked, this, action);

    // m_wbapi is a QPointer, so this guard keeps a repeated viewDidLoad from making a second API
    // while the first still exists.
    if (!m_wbapi) {
        m_wbapi = new TencentWeiboApi(tencentSetting("tencentWeibo.appKey", "801000271"),
                                      tencentSetting("tencentWeibo.appSecret", "0a46fc85654be9ab03e7805a8788162e"),
                                      Endpoints::gameWebSite(), Endpoints::tencentWeibo(), this);
    }
}

void shareViewController::sessionBtnAction()
{
    _scene = WeChatSendMessageRequest::Session;
    sendWeChatText();
}

void shareViewController::friendsBtnAction()
{
    _scene = WeChatSendMessageRequest::Timeline;
    sendWeChatText();
}

void shareViewController::sendWeChatText()
{
    // A false return from sendReq shows the failure toast, and the sheet stays open.
    WeChatSendMessageRequest req;
    req.text = m_sendMessage;
    req.bText = true;
    req.scene = _scene;
    if (!WeChatKit::sendReq(req))
        Toast::show(QStringLiteral("发送失败"));
}

void shareViewController::sinaWeiboBtnAction()
{
    WeiboSendRequest request;
    request.kind = WeiboSendRequest::SendMessage;
    request.text = m_sendMessage;
    WeiboKit::sendRequest(request);
}

void shareViewController::ssoButtonPressed()
{
    closeModal();
    WeiboSendRequest request;
    request.kind = WeiboSendRequest::Authorize;
    request.redirectURI = Environment::instance().setting(QStringLiteral("sinaWeibo.redirectUri"), Endpoints::gameWebSite());
    request.scope = QStringLiteral("all");
    WeiboKit::sendRequest(request);
}

void shareViewController::tcWeiboBtnAction()
{
    auto *alert = new AlertView(QStringLiteral("口袋霜岚传"), m_sendMessage, this, QStringLiteral("取消"),
                                {QStringLiteral("发送")});
    // Tag 1 lets alertView tell this confirmation apart from other alerts that share the same
    // delegate.
    alert->setTag(1);
    alert->show();
}

void shareViewController::alertView(AlertView *alertView, int buttonIndex)
{
    // Only tag 1 together with button index 1, taken here as the send button, posts; any other
    // combination is ignored.
    if (alertView->tag() == 1 && buttonIndex == 1)
        sendTCweibo();
}

void shareViewController::sendTCweibo()
{
    if (!m_wbapi)
        return;
    m_wbapi->requestWithParams({{QStringLiteral("format"), QStringLiteral("json")},
                                {QStringLiteral("content"), m_sendMessage}},
                               QStringLiteral("t/add"), QStringLiteral("POST"), this);
}

bool shareViewController::isPostAccepted(const QByteArray &reply)
{
    // Accepted only when the body is a JSON object whose ret is the number 0 and whose errcode is
    // absent or the number 0. For example, {"ret":0} passes, while {"ret":0,"errcode":3},
    // {"ret":"0"} and non-JSON fail.
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonValue ret = o.value(QStringLiteral("ret"));
    const QJsonValue errcode = o.value(QStringLiteral("errcode"));
    return ret.isDouble() && ret.toInt() == 0 && (errcode.isUndefined() || (errcode.isDouble() && errcode.toInt() == 0));
}

void shareViewController::didReceiveRawData(const QByteArray &data, int)
{
    if (isPostAccepted(data)) {
        Toast::show(QStringLiteral("腾讯微博分享成功!"));
        closeModal();
    } else {
        Toast::show(QStringLiteral("发送失败"));
    }
}

void shareViewController::didFailWithError(const QString &, int)
{
    // A failed request starts the login, with this controller as both delegates; the post is not
    // sent again after the login ends.
    if (m_wbapi)
        m_wbapi->loginWithDelegate(this, this);
}

void shareViewController::DidAuthFinished(TencentWeiboApi *)
{
    closeModal();
}

void shareViewController::DidAuthCanceled(TencentWeiboApi *)
{
    closeModal();
}

void shareViewController::DidAuthFailWithError(const QString &)
{
    closeModal();
}

void shareViewController::closeModal()
{
    if (BottomSheet *sheet = BottomSheet::containing(this))
        sheet->dismiss();
}

void shareViewController::onReq(const WeChatRequest &) {}
void shareViewController::onResp(const WeChatResponse &) {}
void shareViewController::didReceiveWeiboRequest(const WeiboRequest &) {}
void shareViewController::didReceiveWeiboResponse(const WeiboResponse &) {}
