/*
 * Shows one strategy article. viewDidLoad makes a web view that fills the screen below the bars
 * and loads either the article's HTML text or its link, then lays a spinner over it; the web
 * view's finish and fail callbacks hide the spinner. Only an article without text gets the share
 * button, which opens a shareViewController in a bottom sheet with shareText. The destructor
 * detaches the delegate and stops loading before the controller goes away.
 */
#include "strategyController.h"

#include <QFont>
#include <QUrl>

#include "ActivityIndicator.h"
#include "BarButtonItem.h"
#include "BottomSheet.h"
#include "Button.h"
#include "CommonUtil.h"
#include "NavigationItem.h"
#include "WebAddress.h"
#include "shareViewController.h"

namespace {
// The navigation bar and the status bar above the page.
constexpr int kBarsHeight = 64;
} // namespace

strategyController::strategyController(QObject *parent) : BaseViewController(QString(), parent) {}

strategyController::~strategyController()
{
    if (theWebView) {
        theWebView->setDelegate(nullptr);
        theWebView->stopLoading();
    }
}

QString strategyController::shareText(const QString &title, const QString &link)
{
    // One pass over the pattern: a title or link that holds "%1" stays as it is.
    return QStringLiteral("英雄攻略：如此高端大气上档次，狂酷拽炫叼炸天的攻略不能一人独享！<%1>%2，更多内容请关注口袋霜岚传！")
        .arg(title, link);
}

bool strategyController::canOpen(const heroRaiderRule &raider)
{
    // Text takes priority: an article with text opens even if its link is no web address.
    return !raider.description.isEmpty() || isWebAddress(QUrl(raider.link));
}

void strategyController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(heroRaider.title);

    auto *web = new WebView(view());
    web->setObjectName(QStringLiteral("theWebView"));
    // Example: a screen 568 high gives a page 504 high.
    web->setGeometry(0, 0, 320, CommonUtil::screensize() - kBarsHeight);
    web->setDelegate(this);
    web->show();
    theWebView = web;

    if (!heroRaider.description.isEmpty()) {
        // The text loads with an empty base URL.
        web->loadHTMLString(heroRaider.description, QUrl());
    } else {
        const QUrl link(heroRaider.link);
        if (isWebAddress(link))
            web->loadRequest(link);
        // The share button is added even when the link is no web address and nothing loads.
        m_shareButton = setRightTitleButton(QStringLiteral("shareButton"), QStringLiteral("分享"));
        connect(m_shareButton, &QAbstractButton::clicked, this, &strategyController::rightBtnAction);
    }

    // Created after the web view and raised, so the spinner is drawn on top of the page.
    auto *spinner = new ActivityIndicator(ActivityIndicator::Gray, view());
    spinner->setObjectName(QStringLiteral("activityView"));
    spinner->setGeometry(135, 160, 50, 50);
    spinner->show();
    spinner->raise();
    spinner->startAnimating();
    activityView = spinner;
    // A link that is no web page loads nothing: there is nothing to wait for.
    if (heroRaider.description.isEmpty() && !isWebAddress(QUrl(heroRaider.link)))
        endLoading();
}

void strategyController::endLoading()
{
    if (activityView) {
        activityView->stopAnimating();
        activityView->hide();
    }
}

void strategyController::webViewDidFinishLoad(WebView *)
{
    endLoading();
}

void strategyController::webViewDidFailLoad(WebView *, const QString &)
{
    endLoading();
}

void strategyController::rightBtnAction()
{
    auto *sheet = new shareViewController(QStringLiteral("shareViewController"));
    sheet->setTitle(title());
    sheet->setSendMessage(shareText(title(), heroRaider.link));
    // The sheet is 160 high and slides in over 0.2 seconds, with an empty completion.
    BottomSheet::present(this, sheet, kShareSheetHeight, kShareSheetDuration, nullptr, [] {});
}
