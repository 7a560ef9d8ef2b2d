#pragma once

#include <QPointer>

#include "AlertView.h"
#include "BaseViewController.h"
#include "TencentWeiboApi.h"
#include "WeChatKit.h"
#include "WeiboKit.h"

// The small sheet that sends one prepared text to WeChat (a chat or the timeline), Sina
// Weibo or Tencent Weibo. The opener sets title and sendMessage and shows it as a bottom
// sheet; the sheet reports the outcome with toasts.
class shareViewController : public BaseViewController,
                            public AlertViewDelegate,
                            public TencentWeiboRequestDelegate,
                            public TencentWeiboAuthDelegate,
                            public WeChatKitDelegate,
                            public WeiboKitDelegate
{
    Q_OBJECT
public:
    explicit shareViewController(const QString &nibName = QStringLiteral("shareViewController"),
                                 QObject *parent = nullptr);

    QString sendMessage() const { return m_sendMessage; }
    void setSendMessage(const QString &text) { m_sendMessage = text; }
    int scene() const { return _scene; }
    void changeScene(int scene) { _scene = scene; }
    TencentWeiboApi *wbapi() const { return m_wbapi; }

    void viewDidLoad() override;

    // Button actions.
    void sessionBtnAction();
    void friendsBtnAction();
    void sinaWeiboBtnAction();
    void tcWeiboBtnAction();
    void ssoButtonPressed();
    void closeModal();
    void sendTCweibo();

    // Kit and alert callbacks.
    void alertView(AlertView *alertView, int buttonIndex) override;
    void didReceiveRawData(const QByteArray &data, int reqNo) override;
    void didFailWithError(const QString &error, int reqNo) override;
    void DidAuthFinished(TencentWeiboApi *api) override;
    void DidAuthCanceled(TencentWeiboApi *api) override;
    void DidAuthFailWithError(const QString &error) override;
    void onReq(const WeChatRequest &request) override;
    void onResp(const WeChatResponse &response) override;
    void didReceiveWeiboRequest(const WeiboRequest &request) override;
    void didReceiveWeiboResponse(const WeiboResponse &response) override;

    // Whether a Tencent Weibo reply says the post went through.
    static bool isPostAccepted(const QByteArray &reply);

private:
    void sendWeChatText();

    int _scene = 0;
    QString m_sendMessage;
    QPointer<TencentWeiboApi> m_wbapi;
};
