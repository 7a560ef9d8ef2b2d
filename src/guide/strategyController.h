#pragma once

#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "ActivityIndicator.h"
#include "Button.h"
#include "Models.h"
#include "WebView.h"


// One hero strategy article in a web view of its own. An article with HTML text shows the
// text; one without loads its link and offers "分享", which sends a recommendation with the
// article's title and link through the share sheet.
class strategyController : public BaseViewController, public WebViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kShareSheetHeight = 160;
    static constexpr double kShareSheetDuration = 0.2;

    explicit strategyController(QObject *parent = nullptr);
    ~strategyController() override;

    Q_INVOKABLE void setHeroRaider(const heroRaiderRule &raider) { heroRaider = raider; }

    void viewDidLoad() override;

    // The share button: opens the share sheet.
    void rightBtnAction();
    // The text the share sheet sends for an article.
    static QString shareText(const QString &title, const QString &link);
    // Whether an article has a page to show: its text, or else a web link. The lists that
    // open articles answer any other with the toast "没有找到相关攻略".
    static bool canOpen(const heroRaiderRule &raider);

    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const QString &error) override;

    WebView *webView() const { return theWebView; }
    ActivityIndicator *activity() const { return activityView; }
    Button *shareButton() const { return m_shareButton; }

    heroRaiderRule heroRaider;
    QPointer<WebView> theWebView;
    QPointer<ActivityIndicator> activityView;

private:
    void endLoading();

    QPointer<Button> m_shareButton;
};
