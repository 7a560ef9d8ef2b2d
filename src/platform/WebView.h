#pragma once

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class WebEngineBackend;
class WebView;

// What a web view tells its owner about loading. A load that is stopped counts as failed;
// a move within the history that needs no load (a cached page, an anchor) is reported as
// a load that starts and finishes at once.
class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() = default;
    // Asked before the page's frame goes to an address (links, redirects, scripts); false
    // keeps the page where it is.
    virtual bool webViewShouldStartLoad(WebView *webView, const QUrl &url) { return true; }
    virtual void webViewDidStartLoad(WebView *webView) {}
    virtual void webViewDidFinishLoad(WebView *webView) {}
    virtual void webViewDidFailLoad(WebView *webView, const QString &error) {}
};

// A web page view on the browser engine. The engine (a plugin, WebEngineBackend.h) is loaded
// and started by the first web view that is made, so a screen that makes its web view when
// it is built keeps the engine out of the app's launch. Pages run in an in-memory profile (nothing is written to disk), and a
// page that fails to load stays blank instead of showing an error page.
class WebView : public QWidget
{
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // A delegate that is a QObject and has gone away is not called.
    void setDelegate(WebViewDelegate *delegate);
    WebViewDelegate *delegate() const;

    void loadRequest(const QUrl &url);
    void loadHTMLString(const QString &html, const QUrl &baseUrl = QUrl());
    void stopLoading();
    void reload();
    void goBack();
    void goForward();

    bool isLoading() const { return m_loading; }
    bool canGoBack() const;
    bool canGoForward() const;
    // The address of the page shown (or being loaded).
    QUrl url() const;

    // Runs a script in the page; the result arrives later on the main thread, and never
    // when the view is gone by then.
    void evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> callback);

    // When on, a page wider than the view is zoomed out to fit its width once loaded.
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    // The engine's own view (nullptr when the engine could not be loaded).
    QWidget *engineView() const;
    // Whether the engine's plugin is loaded in this process (tests of the launch).
    static bool isEngineLoaded();

Q_SIGNALS:
    void loadStarted();
    void loadFinished();
    void loadFailed(const QString &error);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoadStarted();
    void onLoadSucceeded();
    void onLoadFailed(const QString &error);
    void onUrlChanged();
    void fitPageWidth();
    void reportInstantLoad();

    WebEngineBackend *m_engine = nullptr;
    WebViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_loading = false;
    QUrl m_loadedUrl;
    bool m_scalesPageToFit = false;
};
