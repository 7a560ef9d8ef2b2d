#pragma once

#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWidget;

// The browser engine behind WebView, in a plugin of its own ("shuanglan_webengine") that is
// loaded when the first web view is made: the engine's libraries are large, and a launch
// that shows no page never loads them. Plain C++ on this side, so the plugin needs nothing
// of the platform library.
class WebEngineBackend
{
public:
    // What the engine reports, called on the main thread.
    struct Callbacks
    {
        std::function<bool(const QUrl &url)> shouldNavigate; // main-frame navigations
        std::function<void()> loadStarted;
        std::function<void()> loadSucceeded;
        std::function<void(const QString &error)> loadFailed; // "cancelled" when stopped
        std::function<void()> urlChanged;
    };

    virtual ~WebEngineBackend() = default;

    // The engine's view; a child of the parent given at creation, deleted with the backend.
    virtual QWidget *widget() const = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;
    // The callback may run after the backend is gone; the caller guards against that.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> callback) = 0;
    virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
};

// The plugin's entry: makes one backend per web view.
class WebEngineBackendFactory
{
public:
    virtual ~WebEngineBackendFactory() = default;
    virtual WebEngineBackend *create(QWidget *parent, WebEngineBackend::Callbacks callbacks) = 0;
};

#define WebEngineBackendFactory_iid "com.shuanglan.pocket.WebEngineBackendFactory/1"
Q_DECLARE_INTERFACE(WebEngineBackendFactory, WebEngineBackendFactory_iid)
