#include "TencentWeiboLoginController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "Button.h"
#include "Environment.h"
#include "TencentWeiboApi.h"

TencentWeiboLoginController::TencentWeiboLoginController(TencentWeiboApi *api, const QUrl &authorizeUrl,
                                                         QObject *parent)
    : ViewController(parent), m_api(api), m_authorizeUrl(authorizeUrl)
{
}

void TencentWeiboLoginController::loadView()
{
    const auto &env = Environment::instance();
    auto *root = new QWidget;
    root->resize(env.screenWidth(), env.screenHeight() - 20);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(root);
    bar->setObjectName(QStringLiteral("tweiboLoginBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#tweiboLoginBar { background: rgb(40,120,190); }"));
    bar->setFixedHeight(44);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 0, 6, 0);
    auto *cancelButton = new Button(bar);
    cancelButton->setObjectName(QStringLiteral("tweiboLoginCancel"));
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(Qt::white, Button::Normal);
    cancelButton->setFixedSize(50, 44);
    auto *title = new QLabel(QStringLiteral("腾讯微博登录"), bar);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    title->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(cancelButton);
    barLayout->addWidget(title, 1);
    barLayout->addSpacing(50);
    layout->addWidget(bar);

    m_webView = new WebView(root);
    m_webView->setDelegate(this);
    layout->addWidget(m_webView, 1);
    connect(cancelButton, &QAbstractButton::clicked, this, &TencentWeiboLoginController::cancel);
    setView(root);
    m_webView->loadRequest(m_authorizeUrl);
}

void TencentWeiboLoginController::cancel()
{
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
    if (m_answered || !m_api)
        return false;
    // The answer is in the fragment ("access_token=..&expires_in=..&openid=.."), or an
    // "error" in the query or the fragment.
    const QUrlQuery answer(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url);
    const QString token = answer.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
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
    return false;
}
