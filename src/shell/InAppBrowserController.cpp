/*
 * Shows one web page in a WebView and keeps a toolbar of back, forward, reload-or-stop and action
 * items in step with the page's loading state. loadView makes the view and starts the load; each
 * WebView delegate callback then toggles the network activity indicator and refreshes the toolbar
 * through updateToolbarItems, and each finished load sets the screen title from document.title.
 * The action item opens an ActionSheet that is built anew for each showing, and actionSheet
 * matches the chosen entry by its translated title. When setRightBtnFlag(true) was called before
 * the view loaded, a share button presents shareViewController in a BottomSheet with text from
 * shareText.
 */
#include "InAppBrowserController.h"

#include <QCoreApplication>

#include "ActivityIndicator.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "Environment.h"
#include "Image.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NetworkActivity.h"
#include "Toolbar.h"
#include "UrlOpener.h"
#include "shareViewController.h"

namespace {
// Only marked for translation here: the English text is both the key localizedTitle looks up and
// the title actionSheet compares against, so the same constant must be used in both places.
const char *const OpenInSafari = QT_TRANSLATE_NOOP("InAppBrowserController", "Open in Safari");
const char *const OpenInChrome = QT_TRANSLATE_NOOP("InAppBrowserController", "Open in Chrome");
const char *const MailLink = QT_TRANSLATE_NOOP("InAppBrowserController", "Mail Link to this Page");
const char *const Cancel = QT_TRANSLATE_NOOP("InAppBrowserController", "Cancel");

// Handed with ShareSheetDuration to BottomSheet::present in rightBtnAction.
constexpr int ShareSheetHeight = 160;
constexpr double ShareSheetDuration = 0.2;
} // namespace

// Starts with the open-in-browser, mail and googlechrome entries available; the URL is only stored
// here, and nothing loads until loadView runs.
InAppBrowserController::InAppBrowserController(const QUrl &url, QObject *parent)
    : BaseViewController(QString(), parent), m_availableActions(ActionOpenInSafari | ActionMailLink | ActionOpenInChrome),
      URL(url)
{
}

// The delegates are cleared so that neither the web view nor a still-open action sheet keeps this
// controller as its delegate once it is gone, and the network indicator a running load may have
// turned on is switched off.
InAppBrowserController::~InAppBrowserController()
{
    if (mainWebView) {
        mainWebView->setDelegate(nullptr);
        mainWebView->stopLoading();
    }
    if (m_pageActionSheet)
        m_pageActionSheet->setDelegate(nullptr);
    NetworkActivity::setVisible(false);
}

// Uses the same context the QT_TRANSLATE_NOOP entries were marked with, so each English key maps
// to its translated title.
QString InAppBrowserController::localizedTitle(const char *key)
{
    return QCoreApplication::translate("InAppBrowserController", key);
}

// mainWebView is set and the delegate attached before loadRequest, so the start-of-load callback
// and updateToolbarItems already find the web view.
void InAppBrowserController::loadView()
{
    const auto &env = Environment::instance();
    auto *web = new WebView;
    web->resize(env.screenWidth(), env.screenHeight());
    web->setDelegate(this);
    web->setScalesPageToFit(true);
    mainWebView = web;
    setView(web);
    web->loadRequest(URL);
}

// Runs once, so the share button only exists when setRightBtnFlag(true) came before the view
// loaded; the spinner stays in m_activityView until webViewDidFinishLoad removes it.
void InAppBrowserController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    updateToolbarItems();

    auto *spinner = new ActivityIndicator(ActivityIndicator::Gray, view());
    spinner->setGeometry(135, 150, 50, 50);
    spinner->show();
    spinner->startAnimating();
    m_activityView = spinner;

    if (rightBtnFlag) {
        m_shareButton = setRightTitleButton(QStringLiteral("shareButton"), QStringLiteral("分享"));
        connect(m_shareButton, &QAbstractButton::clicked, this, &InAppBrowserController::rightBtnAction);
    }
}

// The toolbar belongs to the navigation controller, so it is refreshed and shown each time this
// screen appears and hidden in viewWillDisappear; without a navigation controller neither happens.
void InAppBrowserController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (NavigationController *nav = navigationController()) {
        updateToolbarItems();
        nav->setToolbarHidden(false, animated);
    }
}

void InAppBrowserController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(true, animated);
}

// Otherwise a load still running could leave the network indicator on after the screen is gone.
void InAppBrowserController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    NetworkActivity::setVisible(false);
}

Toolbar *InAppBrowserController::toolbar() const
{
    NavigationController *nav = navigationController();
    return nav ? nav->toolbar() : nullptr;
}

// Items are made once each and reused; every call only changes their enabled state and which item
// fills the middle slot. m_toolbarButtons is updated even when there is no toolbar, and the bar
// gets fixed spaces of 5 at both ends and flexible spaces between items.
void InAppBrowserController::updateToolbarItems()
{
    if (!m_backItem) {
        m_backItem = Toolbar::imageItem(Image::named(QStringLiteral(":/images/InAppBrowserController.bundle/iPhone/back.png")),
                                        18, 2, this);
        connect(m_backItem, &BarButtonItem::triggered, this, &InAppBrowserController::goBackClicked);
    }
    if (!m_forwardItem) {
        m_forwardItem = Toolbar::imageItem(Image::named(QStringLiteral(":/images/InAppBrowserController.bundle/iPhone/forward.png")),
                                           18, 2, this);
        connect(m_forwardItem, &BarButtonItem::triggered, this, &InAppBrowserController::goForwardClicked);
    }
    if (!m_refreshItem) {
        m_refreshItem = Toolbar::systemItem(Toolbar::Refresh, this);
        connect(m_refreshItem, &BarButtonItem::triggered, this, &InAppBrowserController::reloadClicked);
    }
    if (!m_stopItem) {
        m_stopItem = Toolbar::systemItem(Toolbar::Stop, this);
        connect(m_stopItem, &BarButtonItem::triggered, this, &InAppBrowserController::stopClicked);
    }
    if (!m_actionItem) {
        m_actionItem = Toolbar::systemItem(Toolbar::Action, this);
        connect(m_actionItem, &BarButtonItem::triggered, this, &InAppBrowserController::actionButtonClicked);
    }

    // With no web view, back and forward are disabled and loading counts as false, so refresh is
    // shown and the action item is enabled.
    const bool loading = mainWebView && mainWebView->isLoading();
    m_backItem->setEnabled(mainWebView && mainWebView->canGoBack());
    m_forwardItem->setEnabled(mainWebView && mainWebView->canGoForward());
    m_actionItem->setEnabled(!loading);
    BarButtonItem *reloadOrStop = loading ? m_stopItem : m_refreshItem;

    m_toolbarButtons = {m_backItem, m_forwardItem, reloadOrStop, m_actionItem};
    if (Toolbar *bar = toolbar()) {
        bar->setItems({
            Toolbar::fixedSpace(5),
            Toolbar::button(m_backItem),
            Toolbar::flexibleSpace(),
            Toolbar::button(m_forwardItem),
            Toolbar::flexibleSpace(),
            Toolbar::button(reloadOrStop),
            Toolbar::flexibleSpace(),
            Toolbar::button(m_actionItem),
            Toolbar::fixedSpace(5),
        });
    }
}

void InAppBrowserController::goBackClicked()
{
    if (mainWebView)
        mainWebView->goBack();
}

void InAppBrowserController::goForwardClicked()
{
    if (mainWebView)
        mainWebView->goForward();
}

void InAppBrowserController::reloadClicked()
{
    if (mainWebView)
        mainWebView->reload();
}

// The toolbar is refreshed directly so the stop item can give way to refresh without waiting for a
// load callback.
void InAppBrowserController::stopClicked()
{
    if (mainWebView)
        mainWebView->stopLoading();
    updateToolbarItems();
}

void InAppBrowserController::webViewDidStartLoad(WebView *)
{
    NetworkActivity::setVisible(true);
    updateToolbarItems();
}

// document.title arrives asynchronously; the QPointer makes the callback do nothing if this
// controller was deleted before the result came.
void InAppBrowserController::webViewDidFinishLoad(WebView *webView)
{
    NetworkActivity::setVisible(false);
    QPointer<InAppBrowserController> self(this);
    webView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant &title) {
        if (self)
            self->setTitle(title.toString());
    });
    updateToolbarItems();
    // The spinner belongs to the first finished load only: once it is removed and nulled, later
    // loads skip this block.
    if (m_activityView) {
        m_activityView->stopAnimating();
        m_activityView->hide();
        m_activityView->deleteLater();
        m_activityView = nullptr;
    }
}

void InAppBrowserController::webViewDidFailLoad(WebView *, const QString &)
{
    NetworkActivity::setVisible(false);
    updateToolbarItems();
}

// A sheet that is already showing is left alone. Entries are added only when their flag is set
// and, for googlechrome and mail, when that scheme can be opened or mail can be sent, so button
// indices vary and actionSheet matches on titles; Cancel is added last and marked as the cancel
// button.
void InAppBrowserController::actionButtonClicked()
{
    if (m_pageActionSheet && m_pageActionSheet->isShowing())
        return;
    if (!m_pageActionSheet) {
        // The sheet's title is the current page address, or the starting URL when there is no web
        // view.
        const QString address = mainWebView ? mainWebView->url().toString() : URL.toString();
        auto *sheet = new ActionSheet(address, this);
        if (m_availableActions & ActionOpenInSafari)
            sheet->addButtonWithTitle(localizedTitle(OpenInSafari));
        if ((m_availableActions & ActionOpenInChrome) && UrlOpener::canOpenURL(QUrl(QStringLiteral("googlechrome://"))))
            sheet->addButtonWithTitle(localizedTitle(OpenInChrome));
        if ((m_availableActions & ActionMailLink) && MailComposer::canSendMail())
            sheet->addButtonWithTitle(localizedTitle(MailLink));
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(localizedTitle(Cancel)));
        m_pageActionSheet = sheet;
    }
    m_pageActionSheet->show();
}

QUrl InAppBrowserController::chromeURL(const QUrl &url)
{
    const QString scheme = url.scheme();
    QString chromeScheme;
    if (scheme == QLatin1String("http"))
        chromeScheme = QStringLiteral("googlechrome");
    else if (scheme == QLatin1String("https"))
        chromeScheme = QStringLiteral("googlechromes");
    else
        return QUrl();
    const QString address = url.toString(QUrl::FullyEncoded);
    return QUrl(chromeScheme + address.mid(address.indexOf(QLatin1Char(':'))), QUrl::StrictMode);
}

// The chosen title is compared with each translated key, so Cancel matches none and does nothing.
// The mail entry first fetches the page title for the subject, guarded by a QPointer as in
// webViewDidFinishLoad, and does nothing without a web view.
void InAppBrowserController::actionSheet(ActionSheet *sheet, int buttonIndex)
{
    const QString choice = sheet->buttonTitleAtIndex(buttonIndex);
    const QUrl page = mainWebView ? mainWebView->url() : URL;
    if (choice == localizedTitle(OpenInSafari)) {
        UrlOpener::openURL(page);
    } else if (choice == localizedTitle(OpenInChrome)) {
        // Empty means the page was neither http nor https, and nothing is opened.
        const QUrl chrome = chromeURL(page);
        if (!chrome.isEmpty())
            UrlOpener::openURL(chrome);
    } else if (choice == localizedTitle(MailLink) && mainWebView) {
        QPointer<InAppBrowserController> self(this);
        mainWebView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant &title) {
            if (self)
                self->showMailComposer(title.toString());
        });
    }
    // Built anew next time, with its conditions checked again.
    m_pageActionSheet = nullptr;
}

// The body is the current page address, or the starting URL without a web view; the composer is
// presented from this controller and dismissed in mailComposeController.
void InAppBrowserController::showMailComposer(const QString &subject)
{
    auto *composer = new MailComposer;
    composer->setMailComposeDelegate(this);
    composer->setSubject(subject);
    composer->setMessageBody(mainWebView ? mainWebView->url().toString() : URL.toString(), false);
    presentViewController(composer, true);
}

// Dismisses on every result, failure included, and ignores the error text.
void InAppBrowserController::mailComposeController(MailComposer *controller, Result, const QString &)
{
    controller->dismissViewControllerAnimated(true);
}

// Both patterns take title, link and download link in that order; any other origin, an empty one
// included, gives a null QString, which rightBtnAction tests with isNull.
QString InAppBrowserController::shareText(const QString &origin, const QString &title, const QString &link,
                                          const QString &downloadLink)
{
    // One pass over the pattern: a field that holds "%1" stays as it is.
    if (origin == QLatin1String("activity_share"))
        return QStringLiteral("<%1>想参加快点击%2！更多活动请关注口袋霜岚传！%3").arg(title, link, downloadLink);
    if (origin == QLatin1String("news_share"))
        return QStringLiteral("如此高端大气上档次，狂酷拽炫叼炸天的资讯不能一人独享！<%1>%2，更多内容请关注口袋霜岚传！%3")
            .arg(title, link, downloadLink);
    return QString();
}

// The sheet gets this screen's title; setSendMessage is called only when comeFrom is a known
// origin, with text built from the values the setters stored.
void InAppBrowserController::rightBtnAction()
{
    auto *sheet = new shareViewController(QStringLiteral("shareViewController"));
    sheet->setTitle(title());
    const QString text = shareText(comeFrom, titleStr, linkStr, downloadurl);
    if (!text.isNull())
        sheet->setSendMessage(text);
    BottomSheet::present(this, sheet, ShareSheetHeight, ShareSheetDuration, this);
}

// Empty: dismissing the share sheet needs nothing from this controller.
void InAppBrowserController::customModalViewControllerDidDismiss(BottomSheet *)
{
}
