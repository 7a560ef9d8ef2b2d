/*
 * Wraps the browser engine plugin in a widget. The first WebView made loads the plugin through a
 * process-wide factory, and each view asks that factory for one backend, parented to itself and
 * kept the size of the view. The backend's callbacks reach the view through a QPointer, so engine
 * events that arrive after the view is gone do nothing. Those callbacks turn into m_loading,
 * m_loadedUrl, delegate calls and the signals, with the delegate first each time. Without a plugin
 * the navigation calls do nothing, and loads report failure on the next event-loop turn.
 */
#include "WebView.h"

#include <QPluginLoader>
#include <QResizeEvent>
#include <QTimer>

#include "Log.h"
#include "WebEngineBackend.h"

#ifndef SHUANGLAN_WEBENGINE_PLUGIN
#define SHUANGLAN_WEBENGINE_PLUGIN ""
#endif

namespace {

// A flag kept beside the factory so that isEngineLoaded can answer without loading the plugin;
// only engineFactory's initialiser sets it.
bool &engineLoaded()
{
    static bool loaded = false;
    return loaded;
}

// The engine's plugin, loaded once for the process ($SHUANGLAN_WEBENGINE_PLUGIN, else the
// one built beside the app); nullptr when it cannot be loaded.
WebEngineBackendFactory *engineFactory()
{
    // The lambda runs once, on the first call, under C++'s thread-safe static initialisation; a
    // failed load is remembered as nullptr and never tried again.
    static WebEngineBackendFactory *factory = [] {
        const QString fromEnv = qEnvironmentVariable("SHUANGLAN_WEBENGINE_PLUGIN");
        QPluginLoader loader(fromEnv.isEmpty() ? QStringLiteral(SHUANGLAN_WEBENGINE_PLUGIN) : fromEnv);
        // qobject_cast gives nullptr both when there is no instance and when the instance does not
        // implement the factory interface, so either case ends in the warning below.
        auto *f = qobject_cast<WebEngineBackendFactory *>(loader.instance());
        if (!f)
            qCWarning(lcPlatform) << "web views stay blank: cannot load the browser engine:" << loader.errorString();
        engineLoaded() = f != nullptr;
        return f;
    }();
    return factory;
}

} // namespace

bool WebView::isEngineLoaded()
{
    return engineLoaded();
}

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    WebEngineBackendFactory *factory = engineFactory();
    if (!factory)
        return;
    // Guards every callback: if the engine reports after the view is deleted, shouldNavigate
    // allows the navigation and the other callbacks are dropped.
    QPointer<WebView> self(this);
    WebEngineBackend::Callbacks callbacks;
    callbacks.shouldNavigate = [self](const QUrl &url) {
        WebViewDelegate *d = self ? self->delegate() : nullptr;
        // With no delegate, every navigation is allowed.
        return !d || d->webViewShouldStartLoad(self, url);
    };
    callbacks.loadStarted = [self] {
        if (self)
            self->onLoadStarted();
    };
    callbacks.loadSucceeded = [self] {
        if (self)
            self->onLoadSucceeded();
    };
    callbacks.loadFailed = [self](const QString &error) {
        if (self)
            self->onLoadFailed(error);
    };
    callbacks.urlChanged = [self] {
        if (self)
            self->onUrlChanged();
    };
    // The engine's widget is a child of this view; its geometry follows rect() here and in
    // resizeEvent.
    m_engine = factory->create(this, std::move(callbacks));
    m_engine->widget()->setGeometry(rect());
}

WebView::~WebView()
{
    // Cleared before the stop below, so any load report that the stop sets off calls no delegate.
    m_delegate = nullptr;
    m_delegateObject = nullptr;
    if (m_engine && m_loading)
        m_engine->stop();
    delete m_engine;
}

QWidget *WebView::engineView() const
{
    return m_engine ? m_engine->widget() : nullptr;
}

void WebView::onUrlChanged()
{
    // Going back to a page kept in the history cache, or to an anchor of the same page,
    // changes the address without a load; it is reported as a load that finished at once.
    if (m_loading)
        return;
    // Checked again after one event-loop turn: a loadStarted that arrives in between makes this an
    // ordinary load, and an address equal to m_loadedUrl is not reported twice.
    QTimer::singleShot(0, this, [this] {
        if (!m_loading && url() != m_loadedUrl)
            reportInstantLoad();
    });
}

void WebView::reportInstantLoad()
{
    // The delegate or a signal receiver may delete the view, so each later step checks self and
    // stops once it is gone.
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

void WebView::setDelegate(WebViewDelegate *delegate)
{
    m_delegate = delegate;
    // A delegate that is a QObject is tracked through a QPointer; any other delegate is called for
    // as long as it is set, with no check of its lifetime.
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

WebViewDelegate *WebView::delegate() const
{
    // Example: a QObject delegate deleted after setDelegate leaves m_delegate dangling but
    // m_delegateObject null, so nullptr is returned and no call is made.
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void WebView::loadRequest(const QUrl &url)
{
    if (m_engine) {
        m_engine->load(url);
        return;
    }
    // Without an engine every load fails, as a page that cannot be reached would.
    QTimer::singleShot(0, this, [this] { onLoadFailed(QStringLiteral("no browser engine")); });
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    // Same as loadRequest without an engine: the failure comes one event-loop turn later, after
    // the caller has returned.
    if (m_engine)
        m_engine->setHtml(html, baseUrl);
    else
        QTimer::singleShot(0, this, [this] { onLoadFailed(QStringLiteral("no browser engine")); });
}

void WebView::stopLoading()
{
    if (m_engine)
        m_engine->stop();
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
}

void WebView::goBack()
{
    if (m_engine)
        m_engine->back();
}

void WebView::goForward()
{
    if (m_engine)
        m_engine->forward();
}

bool WebView::canGoBack() const
{
    return m_engine && m_engine->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_engine && m_engine->canGoForward();
}

QUrl WebView::url() const
{
    return m_engine ? m_engine->url() : QUrl();
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> callback)
{
    if (!m_engine)
        return;
    QPointer<WebView> self(this);
    // The engine's callback can outlive this view; the QPointer drops the result then, and an
    // empty callback is never invoked.
    m_engine->runJavaScript(script, [self, callback](const QVariant &result) {
        if (self && callback)
            callback(result);
    });
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_engine)
        m_engine->widget()->setGeometry(rect());
}

// The delegate hears first, so that whoever watches the signals sees its answer.
void WebView::onLoadStarted()
{
    QPointer<WebView> self(this);
    // Set before the delegate hears, so isLoading() is already true inside webViewDidStartLoad.
    m_loading = true;
    if (WebViewDelegate *d = delegate())
        d->webViewDidStartLoad(this);
    if (self)
        Q_EMIT loadStarted();
}

void WebView::onLoadSucceeded()
{
    QPointer<WebView> self(this);
    m_loading = false;
    // onUrlChanged compares later address changes against this one to tell a real move from a
    // repeat.
    m_loadedUrl = url();
    // This only starts a script; the zoom changes later, after the delegate and the signal below
    // have run.
    if (m_scalesPageToFit)
        fitPageWidth();
    if (WebViewDelegate *d = delegate())
        d->webViewDidFinishLoad(this);
    if (self)
        Q_EMIT loadFinished();
}

void WebView::onLoadFailed(const QString &error)
{
    QPointer<WebView> self(this);
    // A failed or stopped load ends loading just as a success does.
    m_loading = false;
    m_loadedUrl = url();
    if (WebViewDelegate *d = delegate())
        d->webViewDidFailLoad(this, error);
    if (self)
        Q_EMIT loadFailed(error);
}

void WebView::fitPageWidth()
{
    // Asks for the page's layout width; 0 when there is no document element, which leaves the zoom
    // alone.
    evaluateJavaScript(QStringLiteral("document.documentElement ? document.documentElement.scrollWidth : 0"),
                       [this](const QVariant &scrollWidth) {
                           const double viewWidth = width();
                           // scrollWidth is measured at the current zoom, so multiplying by the
                           // zoom gives the width on screen.
                           const double pageWidth = scrollWidth.toDouble() * m_engine->zoomFactor();
                           if (viewWidth > 0 && pageWidth > viewWidth)
                               m_engine->setZoomFactor(qMax(0.25, m_engine->zoomFactor() * viewWidth / pageWidth));
                       });
}
