#include "WebView.h"

#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
// Asks the web view's delegate before each main-frame navigation.
class DelegatingPage : public QWebEnginePage
{
public:
    DelegatingPage(WebView *owner, QObject *parent)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent), m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !m_owner)
            return true;
        WebViewDelegate *d = m_owner->delegate();
        return !d || d->webViewShouldStartLoad(m_owner, url);
    }

private:
    QPointer<WebView> m_owner;
};
} // namespace

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    // The default profile keeps cookies and cache in memory only.
    m_view = new QWebEngineView(this);
    auto *page = new DelegatingPage(this, m_view);
    m_view->setPage(page);
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_view->setGeometry(rect());
    connect(page, &QWebEnginePage::loadingChanged, this, &WebView::onLoadingChanged);
    // Going back to a page kept in the history cache, or to an anchor of the same page,
    // changes the address without a load; it is reported as a load that finished at once.
    connect(page, &QWebEnginePage::urlChanged, this, [this] {
        if (m_loading)
            return;
        QTimer::singleShot(0, this, [this] {
            if (!m_loading && url() != m_loadedUrl)
                reportInstantLoad();
        });
    });
}

void WebView::reportInstantLoad()
{
    QPointer<WebView> self(this);
    m_loadedUrl = url();
    if (WebViewDelegate *d = delegate())
        d->webViewDidStartLoad(this);
    if (!self)
        return;
    Q_EMIT loadStarted();
    if (!self)
        return;
    if (WebViewDelegate *d = delegate())
        d->webViewDidFinishLoad(this);
    if (self)
        Q_EMIT loadFinished();
}

WebView::~WebView()
{
    m_delegate = nullptr;
    m_delegateObject = nullptr;
    if (m_view && m_loading)
        m_view->page()->triggerAction(QWebEnginePage::Stop);
}

void WebView::setDelegate(WebViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

WebViewDelegate *WebView::delegate() const
{
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void WebView::loadRequest(const QUrl &url)
{
    m_view->load(url);
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    m_view->setHtml(html, baseUrl);
}

void WebView::stopLoading()
{
    m_view->page()->triggerAction(QWebEnginePage::Stop);
}

void WebView::reload()
{
    m_view->page()->triggerAction(QWebEnginePage::Reload);
}

void WebView::goBack()
{
    m_view->page()->triggerAction(QWebEnginePage::Back);
}

void WebView::goForward()
{
    m_view->page()->triggerAction(QWebEnginePage::Forward);
}

bool WebView::canGoBack() const
{
    return m_view->page()->history()->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_view->page()->history()->canGoForward();
}

QUrl WebView::url() const
{
    return m_view->page()->url();
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> callback)
{
    QPointer<WebView> self(this);
    m_view->page()->runJavaScript(script, [self, callback](const QVariant &result) {
        if (self && callback)
            callback(result);
    });
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

void WebView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // The delegate hears first, so that whoever watches the signals sees its answer.
    QPointer<WebView> self(this);
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loading = true;
        if (WebViewDelegate *d = delegate())
            d->webViewDidStartLoad(this);
        if (self)
            Q_EMIT loadStarted();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading = false;
        m_loadedUrl = url();
        if (m_scalesPageToFit)
            fitPageWidth();
        if (WebViewDelegate *d = delegate())
            d->webViewDidFinishLoad(this);
        if (self)
            Q_EMIT loadFinished();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        m_loading = false;
        m_loadedUrl = url();
        const QString error = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
            ? QStringLiteral("cancelled")
            : info.errorString();
        if (WebViewDelegate *d = delegate())
            d->webViewDidFailLoad(this, error);
        if (self)
            Q_EMIT loadFailed(error);
        break;
    }
    }
}

void WebView::fitPageWidth()
{
    evaluateJavaScript(QStringLiteral("document.documentElement ? document.documentElement.scrollWidth : 0"),
                       [this](const QVariant &scrollWidth) {
                           const double viewWidth = width();
                           const double pageWidth = scrollWidth.toDouble() * m_view->zoomFactor();
                           if (viewWidth > 0 && pageWidth > viewWidth)
                               m_view->setZoomFactor(qMax(0.25, m_view->zoomFactor() * viewWidth / pageWidth));
                       });
}
