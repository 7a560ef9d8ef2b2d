/*
 * Sets up the about screen after its layout loads. The version label shows the client version, the
 * scroll view gets a fixed 320 by 520 content size, and the terms button opens the content
 * server's terms page in an in-app browser, inside its own navigation stack, presented modally.
 */
#include "aboutViewController.h"

#include "CommonUtil.h"
#include "Endpoints.h"
#include "InAppBrowserController.h"
#include "NavigationController.h"

aboutViewController::aboutViewController(QObject *parent)
    : BaseViewController(QStringLiteral("aboutViewController"), parent)
{
}

void aboutViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("关于口袋霜岚传"));

    // Each outlet lookup can yield null when the layout lacks that name, so every use is guarded
    // and a missing part is simply left unset.
    m_versionLabel = outlet<Label>(QStringLiteral("versionLabel"));
    if (m_versionLabel)
        m_versionLabel->setText(QStringLiteral("口袋霜岚传 %1").arg(CommonUtil::getClientVersion()));
    theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    if (theScrollView)
        theScrollView->setContentSize(QSize(320, 520));
    m_termsBtn = outlet<Button>(QStringLiteral("termsBtn"));
    if (m_termsBtn)
        connect(m_termsBtn, &Button::clicked, this, &aboutViewController::termsBtnAction);
}

QUrl aboutViewController::termsURL()
{
    return QUrl(Endpoints::contentServer() + QStringLiteral("/index.php?/mobile_interface/fuwu"));
}

void aboutViewController::termsBtnAction()
{
    auto *browser = new InAppBrowserController(termsURL());
    browser->setRightBtnFlag(false);
    presentViewController(new NavigationController(browser), true);
}
