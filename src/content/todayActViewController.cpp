/*
 * Shows the activities handed over before loading as ActivityRows over a background picture,
 * opening with the first one expanded. ActivityRows holds the records and rows. This controller
 * passes the list in, opens the web page of a tapped picture in a presented browser, and stops the
 * rows when the dismiss button closes it or the controller is destroyed.
 */
#include "todayActViewController.h"

#include <QUrl>

#include "CommonUtil.h"
#include "InAppBrowserController.h"
#include "NavigationController.h"
#include "WebAddress.h"

todayActViewController::todayActViewController(QObject *parent)
    : ViewController(QStringLiteral("todayActViewController"), parent)
{
    // The first activity opens expanded.
    m_rows = new ActivityRows(activityCell::Place::TodayPopup, 0, this);
    connect(m_rows, &ActivityRows::pictureTapped, this, &todayActViewController::TapOnActivityImageView);
}

todayActViewController::~todayActViewController()
{
    m_rows->stop();
}

void todayActViewController::setActArray(const QList<activityRule> &activities)
{
    // Held until viewDidLoad moves them into the rows.
    m_handedOver = activities;
}

void todayActViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    m_bgImageView = outlet<ImageView>(QStringLiteral("bgImageView"));
    m_dismissBtn = outlet<Button>(QStringLiteral("dismissBtn"));
    if (m_dismissBtn)
        connect(m_dismissBtn, &QAbstractButton::clicked, this, &todayActViewController::dismissBtnAction);

    // A screen size of 568 takes the taller background picture.
    if (m_bgImageView)
        m_bgImageView->setImageName(CommonUtil::screensize() == 568 ? QStringLiteral("todayAct_568.jpg")
                                                                    : QStringLiteral("todayAct.jpg"));
    // Clearing the rows first and the handed-over list afterwards keeps a second load from showing
    // the activities twice.
    m_rows->clear();
    m_rows->append(m_handedOver);
    m_handedOver.clear();
    m_rows->attach(theTableView);
    if (theTableView)
        theTableView->reloadData();
}

void todayActViewController::dismissBtnAction()
{
    m_rows->stop();
    dismissViewControllerAnimated(true);
}

void todayActViewController::TapOnActivityImageView(int row)
{
    // A row index the rows no longer have is ignored.
    if (!m_rows->hasRow(row))
        return;
    const activityRule &activity = m_rows->records().at(row);
    const QUrl url(activity.link);
    // Empty or non-web links open nothing.
    if (activity.link.isEmpty() || !isWebAddress(url))
        return;
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(true);
    browser->setComeFrom(QStringLiteral("activity_share"));
    browser->setTitleStr(activity.title);
    browser->setLinkStr(activity.link);
    // The browser is presented in its own navigation controller.
    presentViewController(new NavigationController(browser), true);
}
