#include "activityViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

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

activityRule activityViewController::activityFromEntry(const QJsonValue &entry)
{
    activityRule activity;
    activity.actId = getStringFromDict(entry, QStringLiteral("id"));
    activity.title = getStringFromDict(entry, QStringLiteral("title"));
    activity.content = getStringFromDict(entry, QStringLiteral("content"));
    activity.link = getStringFromDict(entry, QStringLiteral("link"));
    activity.imageUrl = getStringFromDict(entry, QStringLiteral("imageurl"));
    activity.voteNum = getIntFromDict(entry, QStringLiteral("vote"));
    return activity;
}

void activityViewController::requestFinished(HttpRequest *request)
{
    if (!m_paging->isCurrent(request))
        return;
    m_paging->replied();
    m_paging->hideReloadView();
    if (!readPage(request->responseData()))
        CommonUtil::showToast(QStringLiteral("没有相关活动"));
    if (theTableView) {
        theTableView->reloadData();
        theTableView->loadMoreFinished();
    }
}

bool activityViewController::readPage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().isEmpty())
        return false;
    const QJsonObject reply = document.object();
    // A reply without its list (an error answer) is no page: the list and the read marks
    // stay as they are, and the next load-more asks for the page after it.
    const QJsonValue activities = getObjectFromDict(reply, QStringLiteral("activities"));
    if (!activities.isArray())
        return false;
    const QJsonArray entries = activities.toArray();

    m_downurl = getStringFromDict(reply, QStringLiteral("downurl"));
    const bool firstPage = m_paging->page() == 1;
    if (firstPage)
        m_rows->clear();
    ReadMarks marks(ActivityReadedKey, firstPage);
    QList<activityRule> page;
    for (const QJsonValue &entry : entries) {
        // An entry that is no object is no activity: it would show as a blank row.
        if (!entry.isObject())
            continue;
        activityRule activity = activityFromEntry(entry);
        m_rows->votes()->applyState(activity);
        activity.readedflag = marks.isRead(activity.actId);
        page.append(activity);
    }
    marks.store();
    m_rows->append(page);

    // Load-more follows the page as the server sent it.
    if (theTableView)
        theTableView->setLoadMoreHidden(entries.size() < PagedRequest::kPageSize);
    // An empty page is a page, and still says there is nothing more.
    return !entries.isEmpty();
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
