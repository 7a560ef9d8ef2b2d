/*
 * Shows the authorisation page in a web view and turns the browser's move to the app's redirect
 * address into one callback to TencentWeiboApi. loadView builds the bar and web view and starts
 * loading. webViewShouldStartLoad checks every navigation: it lets the others through, and it
 * blocks the redirect, reading the token or error from it. m_answered makes cancel and the
 * redirect exclude each other, so the API hears one outcome per page.
 */
#include "TencentWeiboLoginController.h"

#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "Button.h"
#include "TencentWeiboApi.h"
#include "TopBarScreen.h"

TencentWeiboLoginController::TencentWeiboLoginController(TencentWeiboApi *api, const QUrl &authorizeUrl,
                                                         QObject *parent)
    : ViewController(parent), m_api(api), m_authorizeUrl(authorizeUrl)
{
}

void TencentWeiboLoginController::loadView()
{
    const TopBarScreen screen = makeTopBarScreen(QStringLiteral("tweiboLoginBar"),
                                                 QStringLiteral("background: rgb(40,120,190);"), 6);
    QWidget *root = screen.root;
    QVBoxLayout *layout = screen.layout;
    Button *cancelButton = makeTopBarButton(screen.bar, QStringLiteral("取消"), Qt::white, 50);
    cancelButton->setObjectName(QStringLiteral("tweiboLoginCancel"));
    auto *title = new QLabel(QStringLiteral("腾讯微博登录"), screen.bar);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    title->setAlignment(Qt::AlignCenter);
    screen.barLayout->addWidget(cancelButton);
    screen.barLayout->addWidget(title, 1);
    screen.barLayout->addSpacing(50);

    m_webView = new WebView(root);
    m_webView->setDelegate(this);
    layout->addWidget(m_webView, 1);
    connect(cancelButton, &QAbstractButton::clicked, this, &TencentWeiboLoginController::cancel);
    setView(root);
    m_webView->loadRequest(m_authorizeUrl);
}

void TencentWeiboLoginController::cancel()
{
    // Once the redirect or an earlier cancel has answered, further taps do nothing.
    if (m_answered)
        return;
    m_answered = true;
    if (m_api)
        m_api->authorizationCanceled();
}

bool TencentWeiboLoginController::isRedirect(const QUrl &url) const
{
    if (!m_api)
        return false;
    const QUrl redirect(m_api->redirectUri());
    auto path = [](const QUrl &u) { return u.path().isEmpty() ? QStringLiteral("/") : u.path(); };
    return url.scheme() == redirect.scheme() && url.host() == redirect.host()
        && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
               == redirect.port(redirect.scheme() == QLatin1String("https") ? 443 : 80)
        && path(url) == path(redirect);
}

bool TencentWeiboLoginController::webViewShouldStartLoad(WebView *, const QUrl &url)
{
    if (!isRedirect(url))
        return true;
    // A later redirect is still blocked but reports nothing.
    if (m_answered || !m_api)
        return false;
    // The answer is in the fragment ("access_token=..&expires_in=..&openid=.."), or an
    // "error" in the query or the fragment.
    const QUrlQuery answer(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url);
    const QString token = answer.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    // Set before calling back, so a cancel or navigation during the callback finds the page
    // answered.
    m_answered = true;
    if (token.isEmpty()) {
        QString error = answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        if (error.isEmpty())
            error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        m_api->authorizationFailed(error.isEmpty() ? QStringLiteral("The authorisation was refused.") : error);
    } else {
        m_api->authorizationTokenReceived(token, answer.queryItemValue(QStringLiteral("openid"), QUrl::FullyDecoded),
                                          answer.queryItemValue(QStringLiteral("expires_in")).toLongLong());
    }
    // Returning false keeps the web view from loading the redirect address itself.
    return false;
}
