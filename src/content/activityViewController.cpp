#include "activityViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include "ActivityPictures.h"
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
#include "activityCell.h"

namespace {

const QString kPageKey = QStringLiteral("page");
const QString kCellId = QStringLiteral("Cell");

// Activity pages open only as web pages.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void tile(QWidget *view, const QString &picture)
{
    if (!view)
        return;
    QPalette pal = view->palette();
    pal.setBrush(QPalette::Window, QBrush(Image::named(picture)));
    view->setPalette(pal);
    view->setAutoFillBackground(true);
}

} // namespace

activityViewController::activityViewController(QObject *parent)
    : BaseViewController(QStringLiteral("activityViewController"), parent)
{
    m_loadMoreTimer = new QTimer(this);
    m_loadMoreTimer->setSingleShot(true);
    m_loadMoreTimer->setInterval(kLoadMoreFinishMsecs);
    connect(m_loadMoreTimer, &QTimer::timeout, this, &activityViewController::dataDidLoad);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshFinishMsecs);
    connect(m_refreshTimer, &QTimer::timeout, this, &activityViewController::dataDidRefresh);
}

activityViewController::~activityViewController()
{
    stopEverything();
}

void activityViewController::setLasttime(const QString &time)
{
    m_lasttime = time;
}

void activityViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("活动中心"));
    tile(view(), QStringLiteral("welcomBG"));

    theTableView = outlet<PullRefreshTableView>(QStringLiteral("theTableView"));
    m_reloadView = outlet<QWidget>(QStringLiteral("reloadView"));
    m_reloadBtn = outlet<Button>(QStringLiteral("reloadBtn"));

    if (m_reloadView) {
        tile(m_reloadView, QStringLiteral("reloadbg"));
        m_reloadView->hide();
    }
    if (m_reloadBtn)
        connect(m_reloadBtn, &QAbstractButton::clicked, this, &activityViewController::reloadBtnAction);

    m_selectedRow = -1;
    m_activityArray.clear();
    pageNum = 0;
    m_votes = new ActivityVotes(this);
    connect(m_votes, &ActivityVotes::voteFailed, this, &activityViewController::voteFailed);
    m_pictures = new ActivityPictures(this);
    connect(m_pictures, &ActivityPictures::pictureArrived, this, &activityViewController::pictureArrived);

    if (theTableView) {
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->setRowHeight(activityCell::kRowHeight);
        theTableView->setSeparatorStyle(TableView::SeparatorNone);
        // The tiled background shows between the rows.
        theTableView->setAutoFillBackground(false);
        theTableView->setLoadMoreHandler([this] {
            getActivitys(false);
            m_loadMoreTimer->start();
        });
        theTableView->setRefreshHandler([this] {
            getActivitys(true);
            m_refreshTimer->start();
        });
    }

    // Seen activities clear the home screen's red dot.
    ReadMarks::storeLastTime(ActLastTimeKey, m_lasttime);
}

void activityViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_activityArray.isEmpty()) {
        showProgress();
        getActivitys(false);
    }
}

void activityViewController::stopEverything()
{
    cancelRequests();
    if (m_votes)
        m_votes->cancelAll();
    if (m_pictures)
        m_pictures->stop();
    m_loadMoreTimer->stop();
    m_refreshTimer->stop();
    hideProgress();
}

void activityViewController::goBack()
{
    stopEverything();
    dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- pages

void activityViewController::getActivitys(bool refresh)
{
    HttpRequest *running = httpRequest();
    if (running && running->isExecuting()) {
        // A load-more while a page is coming would skip or repeat a page: that page's reply
        // answers it. A refresh starts over and the page under way no longer counts.
        if (!refresh)
            return;
        running->clearDelegatesAndCancel();
    }
    if (refresh)
        pageNum = 0;
    ++pageNum;
    const QString address = BussinessUtil::getFormatDataURLWithName(QStringLiteral("get_active_lists"),
                                                                    {QStringLiteral("page=%1").arg(pageNum)});
    auto *request = new HttpRequest(QUrl(address));
    request->setTag(kPageRequestTag);
    request->setDelegate(this);
    request->setUserInfo({{kPageKey, pageNum}});
    setHttpRequest(request);
    request->startAsynchronous();
}

bool activityViewController::isCurrent(HttpRequest *request) const
{
    return request && request == httpRequest() && request->tag() == kPageRequestTag
        && request->userInfo().value(kPageKey).toInt() == pageNum;
}

void activityViewController::reloadBtnAction()
{
    showProgress();
    getActivitys(false);
}

void activityViewController::dataDidLoad()
{
    if (theTableView)
        theTableView->loadMoreFinished();
}

void activityViewController::dataDidRefresh()
{
    if (theTableView)
        theTableView->refreshFinished();
}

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
    if (!isCurrent(request))
        return;
    hideProgress();
    if (m_reloadView)
        m_reloadView->hide();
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
    const bool firstPage = pageNum == 1;
    if (firstPage)
        m_activityArray.clear();
    const qsizetype first = m_activityArray.size();
    ReadMarks marks(ActivityReadedKey, firstPage);
    for (const QJsonValue &entry : entries) {
        activityRule activity = activityFromEntry(entry);
        m_votes->applyState(activity);
        activity.readedflag = marks.isRead(activity.actId);
        m_activityArray.append(activity);
    }
    marks.store();
    m_pictures->load(m_activityArray, first);

    if (theTableView)
        theTableView->setLoadMoreHidden(entries.size() < kPageSize);
    // An empty page is a page, and still says there is nothing more.
    return !entries.isEmpty();
}

void activityViewController::requestFailed(HttpRequest *request)
{
    if (!isCurrent(request))
        return;
    hideProgress();
    const int failedPage = pageNum;
    --pageNum;
    if (failedPage == 1) {
        if (m_reloadView) {
            m_reloadView->show();
            m_reloadView->raise();
        }
        if (theTableView)
            theTableView->setLoadMoreHidden(true);
    }
}

// ---------------------------------------------------------------- rows

int activityViewController::numberOfRows(TableView *, int)
{
    return int(m_activityArray.size());
}

int activityViewController::heightForRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_activityArray.size())
        return activityCell::kRowHeight;
    return activityCell::rowHeight(m_activityArray.at(indexPath.row), indexPath.row == m_selectedRow);
}

TableViewCell *activityViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<activityCell *>(tableView->dequeueReusableCell(kCellId));
    if (!cell) {
        cell = new activityCell(kCellId);
        connect(cell->supportBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { supportActivity(sender->tag()); });
        connect(cell->actImageBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { TapOnActivityImageView(sender->tag()); });
    }
    if (indexPath.row >= 0 && indexPath.row < m_activityArray.size())
        cell->bind(m_activityArray.at(indexPath.row), indexPath.row, indexPath.row == m_selectedRow,
                   activityCell::Place::Centre);
    return cell;
}

activityCell *activityViewController::cellAt(int row) const
{
    return theTableView ? qobject_cast<activityCell *>(theTableView->cellForRow(IndexPath::forRow(row, 0))) : nullptr;
}

void activityViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath, false);
    m_selectedRow = m_selectedRow == indexPath.row ? -1 : indexPath.row;
    tableView->reloadData();
}

void activityViewController::supportActivity(int row)
{
    if (row < 0 || row >= m_activityArray.size())
        return;
    if (!m_votes->vote(m_activityArray[row], row))
        return;
    if (activityCell *cell = cellAt(row))
        cell->showVote(m_activityArray.at(row));
}

void activityViewController::voteFailed(const QString &actId)
{
    for (int row = 0; row < m_activityArray.size(); ++row) {
        activityRule &activity = m_activityArray[row];
        if (activity.actId != actId)
            continue;
        ActivityVotes::takeBack(activity);
        if (activityCell *cell = cellAt(row))
            cell->showVote(activity);
    }
}

void activityViewController::pictureArrived(const QString &imageUrl, const QImage &picture)
{
    for (int row = 0; row < m_activityArray.size(); ++row) {
        activityRule &activity = m_activityArray[row];
        if (activity.imageUrl != imageUrl)
            continue;
        activity.actImage = picture;
        if (activityCell *cell = cellAt(row))
            cell->showPicture(picture);
    }
}

void activityViewController::TapOnActivityImageView(int row)
{
    if (row < 0 || row >= m_activityArray.size())
        return;
    activityRule &activity = m_activityArray[row];
    if (activity.link.isEmpty())
        return;
    if (row < kPageSize) {
        activity.readedflag = true;
        if (activityCell *cell = cellAt(row))
            cell->bind(activity, row, row == m_selectedRow, activityCell::Place::Centre);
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
