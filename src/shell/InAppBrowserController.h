#pragma once

#include <QPointer>
#include <QUrl>

#include "ActionSheet.h"
#include "ActivityIndicator.h"
#include "BarButtonItem.h"
#include "BaseViewController.h"
#include "BottomSheet.h"
#include "MailComposer.h"
#include "WebView.h"

class Toolbar;

// One web page inside the app, with a toolbar below it (back, forward, reload or stop, and
// a sheet to open the page elsewhere or mail its link) and, when the opener asks for it, a
// "分享" button that opens the share sheet.
class InAppBrowserController : public BaseViewController,
                               public WebViewDelegate,
                               public ActionSheetDelegate,
                               public MailComposerDelegate,
                               public BottomSheetDelegate
{
    Q_OBJECT
public:
    // Entries of the action sheet (availableActions).
    enum Action : unsigned {
        ActionOpenInSafari = 1,
        ActionMailLink = 2,
        ActionCopyLink = 4,
        ActionOpenInChrome = 8,
    };

    // initWithURL: nothing loads until the screen's view is made.
    explicit InAppBrowserController(const QUrl &url, QObject *parent = nullptr);
    ~InAppBrowserController() override;

    void setRightBtnFlag(bool on) { rightBtnFlag = on; }
    void setComeFrom(const QString &origin) { comeFrom = origin; }
    void setDownloadurl(const QString &link) { downloadurl = link; }
    void setTitleStr(const QString &text) { titleStr = text; }
    void setLinkStr(const QString &text) { linkStr = text; }

    QUrl url() const { return URL; }
    unsigned availableActions() const { return m_availableActions; }
    WebView *webView() const { return mainWebView; }
    ActivityIndicator *activityView() const { return m_activityView; }
    Button *shareButton() const { return m_shareButton; }
    ActionSheet *pageActionSheet() const { return m_pageActionSheet; }
    // The toolbar items, left to right, as last set.
    QList<BarButtonItem *> toolbarButtons() const { return m_toolbarButtons; }
    BarButtonItem *backBarButtonItem() const { return m_backItem; }
    BarButtonItem *forwardBarButtonItem() const { return m_forwardItem; }
    BarButtonItem *refreshBarButtonItem() const { return m_refreshItem; }
    BarButtonItem *stopBarButtonItem() const { return m_stopItem; }
    BarButtonItem *actionBarButtonItem() const { return m_actionItem; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Toolbar actions.
    void goBackClicked();
    void goForwardClicked();
    void reloadClicked();
    void stopClicked();
    void actionButtonClicked();
    // The share button.
    void rightBtnAction();

    void updateToolbarItems();

    void webViewDidStartLoad(WebView *webView) override;
    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const QString &error) override;
    void actionSheet(ActionSheet *sheet, int buttonIndex) override;
    void mailComposeController(MailComposer *controller, Result result, const QString &error) override;
    void customModalViewControllerDidDismiss(BottomSheet *sheet) override;

    // The address handed to Chrome: "googlechrome" for http and "googlechromes" for https in
    // place of the scheme, everything from the first ':' kept; empty for other schemes.
    static QUrl chromeURL(const QUrl &url);
    // The share text for an origin ("activity_share", "news_share"); a null text for others.
    static QString shareText(const QString &origin, const QString &title, const QString &link,
                             const QString &downloadLink);
    // The action sheet's entries in the user's language (the English text is the key).
    static QString localizedTitle(const char *key);

protected:
    void loadView() override;

private:
    void showMailComposer(const QString &subject);
    Toolbar *toolbar() const;

    bool rightBtnFlag = false;
    QString comeFrom;
    QString downloadurl;
    QString titleStr;
    QString linkStr;
    unsigned m_availableActions = 0;
    QUrl URL;
    QPointer<WebView> mainWebView;
    QPointer<BarButtonItem> m_backItem;
    QPointer<BarButtonItem> m_forwardItem;
    QPointer<BarButtonItem> m_refreshItem;
    QPointer<BarButtonItem> m_stopItem;
    QPointer<BarButtonItem> m_actionItem;
    QList<BarButtonItem *> m_toolbarButtons;
    QPointer<ActionSheet> m_pageActionSheet;
    QPointer<ActivityIndicator> m_activityView;
    QPointer<Button> m_shareButton;
};
