// The browser engine behind the platform's WebView, loaded on first use (WebEngineBackend.h).
#include <QObject>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "WebEngineBackend.h"

namespace {

// Asks the owner before each main-frame navigation.
class FilteringPage : public QWebEnginePage
{
public:
    // Every page uses the default profile, so all backends' pages share its cookies and cache.
    FilteringPage(std::function<bool(const QUrl &)> filter, QObject *parent)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent), m_filter(std::move(filter))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Subframe navigations are never filtered, and with no filter set every navigation is
        // accepted; false keeps the page where it is.
        return !isMainFrame || !m_filter || m_filter(url);
    }

private:
    std::function<bool(const QUrl &)> m_filter;
};

class Backend : public WebEngineBackend
{
public:
    Backend(QWidget *parent, Callbacks callbacks) : m_callbacks(std::move(callbacks))
    {
        // The default profile keeps cookies and cache in memory only.
        m_view = new QWebEngineView(parent);
        // The page gets a copy of shouldNavigate and has the view as its QObject parent, so it is
        // deleted with the view.
        auto *page = new FilteringPage(m_callbacks.shouldNavigate, m_view);
        m_view->setPage(page);
        // Without the built-in error page, a failed load leaves the view blank and the failure
        // reaches the owner only through loadFailed.
        page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // The connections use m_view as context, so they end when the view is destroyed; the
        // destructor also cuts them before that.
        QObject::connect(page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo &info) {
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                if (m_callbacks.loadStarted)
                    m_callbacks.loadStarted();
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                if (m_callbacks.loadSucceeded)
                    m_callbacks.loadSucceeded();
                break;
            // A stopped load reaches the owner as a failure with the text "cancelled", so WebView
            // handles a stop and an error the same way.
            case QWebEngineLoadingInfo::LoadStoppedStatus:
            case QWebEngineLoadingInfo::LoadFailedStatus:
                if (m_callbacks.loadFailed)
                    m_callbacks.loadFailed(info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                                               ? QStringLiteral("cancelled")
                                               : info.errorString());
                break;
            }
        });
        QObject::connect(page, &QWebEnginePage::urlChanged, m_view, [this] {
            if (m_callbacks.urlChanged)
                m_callbacks.urlChanged();
        });
    }
    ~Backend() override
    {
        // The view's signals must not reach callbacks of a backend that is gone.
        if (m_view) {
            // Removes every connection from the page whose receiver is m_view, which covers both
            // connections made in the constructor.
            QObject::disconnect(m_view->page(), nullptr, m_view, nullptr);
            // m_view is a QPointer: if the parent widget has already deleted the view, it is null
            // here and nothing is deleted twice.
            delete m_view.data();
        }
    }

    QWidget *widget() const override { return m_view; }
    void load(const QUrl &url) override { m_view->load(url); }
    void setHtml(const QString &html, const QUrl &baseUrl) override { m_view->setHtml(html, baseUrl); }
    void stop() override { m_view->page()->triggerAction(QWebEnginePage::Stop); }
    void reload() override { m_view->page()->triggerAction(QWebEnginePage::Reload); }
    void back() override { m_view->page()->triggerAction(QWebEnginePage::Back); }
    void forward() override { m_view->page()->triggerAction(QWebEnginePage::Forward); }
    bool canGoBack() const override { return m_view->page()->history()->canGoBack(); }
    bool canGoForward() const override { return m_view->page()->history()->canGoForward(); }
    QUrl url() const override { return m_view->page()->url(); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> callback) override
    {
        // The wrapper makes an empty callback harmless: the engine is always given a callable, and
        // the result is then just dropped.
        m_view->page()->runJavaScript(script, [callback](const QVariant &result) {
            if (callback)
                callback(result);
        });
    }
    double zoomFactor() const override { return m_view->zoomFactor(); }
    void setZoomFactor(double factor) override { m_view->setZoomFactor(factor); }

private:
    Callbacks m_callbacks;
    // A QPointer because the view is also a child of the parent widget, which may delete it first.
    QPointer<QWebEngineView> m_view;
};

} // namespace

// The metadata with the interface id lets QPluginLoader make one instance of this class and
// qobject_cast it to the factory.
class WebEnginePlugin : public QObject, public WebEngineBackendFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebEngineBackendFactory_iid)
    Q_INTERFACES(WebEngineBackendFactory)
public:
    // Each call makes a new backend that the caller owns; deleting the backend deletes its view.
    WebEngineBackend *create(QWidget *parent, WebEngineBackend::Callbacks callbacks) override
    {
        return new Backend(parent, std::move(callbacks));
    }
};

#include "WebEnginePlugin.moc"
