#pragma once

#include <QPointer>
#include <QUrl>

#include "ViewController.h"
#include "WebView.h"

class TencentWeiboApi;

// The Tencent Weibo authorisation page in a web view, with a "取消" button. It watches for
// the page sending the browser to the app's redirect address, keeps the browser from going
// there, and hands the token from the address's fragment (or the refusal) to its client.
class TencentWeiboLoginController : public ViewController, public WebViewDelegate
{
    Q_OBJECT
public:
    TencentWeiboLoginController(TencentWeiboApi *api, const QUrl &authorizeUrl, QObject *parent = nullptr);

    WebView *webView() const { return m_webView; }
    void cancel();

    bool webViewShouldStartLoad(WebView *webView, const QUrl &url) override;

protected:
    void loadView() override;

private:
    bool isRedirect(const QUrl &url) const;

    QPointer<TencentWeiboApi> m_api;
    QUrl m_authorizeUrl;
    QPointer<WebView> m_webView;
    bool m_answered = false;
};
