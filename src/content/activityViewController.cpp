#include "activityViewController.h"

#include <QPointer>
#include <QUrl>

#include "ActivityReply.h"
#include "ActivityVotes.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Image.h"
#include "InAppBrowserController.h"
#include "NavigationController.h"
#include "ReadMarks.h"
#include "WebAddress.h"
#include "activityCell.h"

activityViewController::activityViewController(QObject *parent)
    : BaseViewController(QStringLiteral("activityViewController"), parent)
{
    m_paging = new PagedRequest(this, this,
                                {.tag = kPageRequestTag,
                                 .loadMoreFinishMsecs = 1000,
                                 .refreshFinishMsecs = 2000,
                                 .reload = PagedRequest::Reload::NextPage,
                                 .address = PagedRequest::listAddress(QStringLiteral("get_active_lists"))});
    m_rows = new ActivityRows(activityCell::Place::Centre, -1, this);
    connect(m_rows, &ActivityRows::pictureTapped, this, &activityViewController::TapOnActivityImageView);
}

activityViewController::~activityViewController()
{
    stopEverything();
}

void activityViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("活动中心"));
    if (QWidget *background = view()) {
        QPalette pal = background->palette();
        pal.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("welcomBG"))));
        background->setPalette(pal);
        background->setAutoFillBackground(true);
    }

    theTableView = m_paging->attach();
    m_rows->attach(theTableView);

    // Seen activities clear the home screen's red dot.
    ReadMarks::storeLastTime(ActLastTimeKey, m_lasttime);
}

void activityViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_rows->records().isEmpty())
        m_paging->reloadBtnAction();
}

void activityViewController::stopEverything()
{
    cancelRequests();
    m_rows->stop();
    m_paging->stop();
    hideProgress();
}

void activityViewController::goBack()
{
    stopEverything();
    dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- pages

void activityViewController::requestFinished(HttpRequest *request)
{
    if (!m_paging->isCurrent(request))
        return;
    // A page may be megabytes: it is read on a worker, and counts when it comes back only if
    // it is still the current page and the screen has not been left meanwhile.
    m_paging->readingReply();
    QPointer<HttpRequest> replied(request);
    ActivityReply::readLater(this, request->responseData(), [this, replied](const ActivityReply::Read &page) {
        if (!m_paging->isReading() || !m_paging->isCurrent(replied))
            return;
        m_paging->replied();
        m_paging->hideReloadView();
        if (!showPage(page))
            CommonUtil::showToast(QStringLiteral("没有相关活动"));
        if (theTableView) {
            theTableView->reloadData();
            theTableView->loadMoreFinished();
        }
    });
}

bool activityViewController::showPage(const ActivityReply::Read &page)
{
    // A reply without its list (an error answer) is no page: the list and the read marks
    // stay as they are, and the next load-more asks for the page after it.
    if (!page.listed)
        return false;

    m_downurl = getStringFromDict(page.reply, QStringLiteral("downurl"));
    const bool firstPage = m_paging->page() == 1;
    if (firstPage)
        m_rows->clear();
    ReadMarks marks(ActivityReadedKey, firstPage);
    QList<activityRule> records = page.activities;
    for (activityRule &activity : records) {
        m_rows->votes()->applyState(activity);
        activity.readedflag = marks.isRead(activity.actId);
    }
    marks.store();
    m_rows->append(records);

    // Load-more follows the page as the server sent it.
    if (theTableView)
        theTableView->setLoadMoreHidden(page.entryCount < PagedRequest::kPageSize);
    // An empty page is a page, and still says there is nothing more.
    return page.entryCount > 0;
}

void activityViewController::requestFailed(HttpRequest *request)
{
    if (m_paging->isCurrent(request))
        m_paging->failed();
}

// ---------------------------------------------------------------- rows

void activityViewController::TapOnActivityImageView(int row)
{
    if (!m_rows->hasRow(row))
        return;
    activityRule &activity = m_rows->record(row);
    if (activity.link.isEmpty())
        return;
    if (row < PagedRequest::kPageSize) {
        activity.readedflag = true;
        m_rows->showRow(row);
        ReadMarks::markOpened(ActivityReadedKey, activity.actId);
    }
    // Only web pages open; a link of any other kind is refused.
    const QUrl url(activity.link);
    NavigationController *nav = navigationController();
    if (!isWebAddress(url) || !nav)
        return;
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(true);
    browser->setComeFrom(QStringLiteral("activity_share"));
    browser->setDownloadurl(m_downurl);
    browser->setTitleStr(activity.title);
    browser->setLinkStr(activity.link);
    nav->pushViewController(browser, true);
}
