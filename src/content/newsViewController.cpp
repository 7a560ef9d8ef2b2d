#include "newsViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include "BussinessUtil.h"
#include "Button.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Image.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "ReadMarks.h"
#include "TableViewCell.h"

namespace {

const QString kPageKey = QStringLiteral("page");
const QString kCellId = QStringLiteral("Cell");
const QColor kReadColor(170, 170, 170);


// News pages open only as web pages.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

newsViewController::newsViewController(QObject *parent)
    : BaseViewController(QStringLiteral("newsViewController"), parent)
{
    m_loadMoreTimer = new QTimer(this);
    m_loadMoreTimer->setSingleShot(true);
    m_loadMoreTimer->setInterval(kLoadMoreFinishMsecs);
    connect(m_loadMoreTimer, &QTimer::timeout, this, &newsViewController::dataDidLoad);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshFinishMsecs);
    connect(m_refreshTimer, &QTimer::timeout, this, &newsViewController::dataDidRefresh);
}

newsViewController::~newsViewController()
{
    hideProgress();
}

void newsViewController::setLasttime(const QString &time)
{
    m_lasttime = time;
}

void newsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("资讯公告"));

    theTableView = outlet<PullRefreshTableView>(QStringLiteral("theTableView"));
    m_reloadView = outlet<QWidget>(QStringLiteral("reloadView"));
    m_reloadBtn = outlet<Button>(QStringLiteral("reloadBtn"));

    if (m_reloadView) {
        QPalette pal = m_reloadView->palette();
        pal.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("reloadbg"))));
        m_reloadView->setPalette(pal);
        m_reloadView->setAutoFillBackground(true);
        m_reloadView->hide();
    }
    if (m_reloadBtn)
        connect(m_reloadBtn, &QAbstractButton::clicked, this, &newsViewController::reloadBtnAction);

    m_newsArray.clear();
    pageNum = 0;

    if (theTableView) {
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->setRowHeight(kRowHeight);
        theTableView->setLoadMoreHandler([this] {
            getNews(false);
            m_loadMoreTimer->start();
        });
        theTableView->setRefreshHandler([this] {
            getNews(true);
            m_refreshTimer->start();
        });
    }

    // Seen news clears the home screen's red dot.
    ReadMarks::storeLastTime(NewsLastTimeKey, m_lasttime);
}

void newsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_newsArray.isEmpty()) {
        showProgress();
        getNews(true);
    }
}

void newsViewController::goBack()
{
    cancelRequests();
    m_loadMoreTimer->stop();
    m_refreshTimer->stop();
    hideProgress();
    dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- requests

void newsViewController::getNews(bool refresh)
{
    // A load-more while a page is still coming would skip or repeat a page: that page's
    // reply answers it.
    if (!refresh && httpRequest() && httpRequest()->isExecuting())
        return;
    if (refresh)
        pageNum = 0;
    ++pageNum;
    const QString address = BussinessUtil::getFormatDataURLWithName(QStringLiteral("get_news_lists"),
                                                                    {QStringLiteral("page=%1").arg(pageNum)});
    auto *request = new HttpRequest(QUrl(address));
    request->setTag(kNewsRequestTag);
    request->setDelegate(this);
    request->setUserInfo({{kPageKey, pageNum}});
    setHttpRequest(request);
    request->startAsynchronous();
}

bool newsViewController::isCurrent(HttpRequest *request) const
{
    return request && request == httpRequest() && request->tag() == kNewsRequestTag
        && request->userInfo().value(kPageKey).toInt() == pageNum;
}

void newsViewController::reloadBtnAction()
{
    showProgress();
    getNews(true);
}

void newsViewController::dataDidLoad()
{
    if (theTableView)
        theTableView->loadMoreFinished();
}

void newsViewController::dataDidRefresh()
{
    if (theTableView)
        theTableView->refreshFinished();
}

newsRule newsViewController::newsFromEntry(const QJsonValue &entry)
{
    newsRule news;
    news.newsid = getStringFromDict(entry, QStringLiteral("id"));
    news.title = getStringFromDict(entry, QStringLiteral("title"));
    news.date = getStringFromDict(entry, QStringLiteral("date"));
    news.link = getStringFromDict(entry, QStringLiteral("link")).remove(QLatin1Char('\\'));
    news.time = getStringFromDict(entry, QStringLiteral("time"));
    news.type = getStringFromDict(entry, QStringLiteral("type"));
    return news;
}

void newsViewController::requestFinished(HttpRequest *request)
{
    if (!isCurrent(request)) {
        // Superseded by a later page request: its page no longer fits the list.
        if (request != httpRequest())
            request->deleteLater();
        return;
    }
    hideProgress();
    const QJsonDocument document = QJsonDocument::fromJson(request->responseData());
    if (!document.isObject() || document.object().isEmpty())
        return;
    const QJsonObject reply = document.object();
    // A reply without its list (an error answer) is no page: the list and the read marks
    // stay as they are.
    const QJsonValue information = getObjectFromDict(reply, QStringLiteral("information"));
    if (!information.isArray())
        return;

    m_downurl = getStringFromDict(reply, QStringLiteral("downurl"));
    if (m_reloadView)
        m_reloadView->hide();
    const bool firstPage = pageNum == 1;
    if (firstPage)
        m_newsArray.clear();

    ReadMarks marks(NewsReadedKey, firstPage);
    for (const QJsonValue &entry : information.toArray()) {
        newsRule news = newsFromEntry(entry);
        news.readedflag = marks.isRead(news.newsid);
        m_newsArray.append(news);
    }
    marks.store();

    if (theTableView) {
        theTableView->setLoadMoreHidden(m_newsArray.size() % kPageSize != 0);
        theTableView->reloadData();
    }
}

void newsViewController::requestFailed(HttpRequest *request)
{
    if (!isCurrent(request)) {
        if (request != httpRequest())
            request->deleteLater();
        return;
    }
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

QString newsViewController::rowText(const newsRule &news)
{
    return QStringLiteral("[%1] %2").arg(news.type, news.title);
}

int newsViewController::numberOfRows(TableView *, int)
{
    return int(m_newsArray.size());
}

int newsViewController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *newsViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    TableViewCell *cell = tableView->dequeueReusableCell(kCellId);
    if (!cell)
        cell = new TableViewCell(TableViewCell::StyleDefault, kCellId);
    cell->setBackgroundColor(Qt::transparent);
    Label *label = cell->textLabel();
    QFont font = label->font();
    font.setPixelSize(17);
    label->setFont(font);
    if (indexPath.row < 0 || indexPath.row >= m_newsArray.size())
        return cell;
    const newsRule &news = m_newsArray.at(indexPath.row);
    label->setText(rowText(news));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, news.readedflag ? kReadColor : QColor(Qt::black));
    label->setPalette(pal);
    return cell;
}

void newsViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_newsArray.size())
        return;
    newsRule &news = m_newsArray[indexPath.row];
    if (news.link.isEmpty())
        return;

    if (indexPath.row < kPageSize) {
        news.readedflag = true;
        if (TableViewCell *cell = tableView->cellForRow(indexPath)) {
            QPalette pal = cell->textLabel()->palette();
            pal.setColor(QPalette::WindowText, kReadColor);
            cell->textLabel()->setPalette(pal);
        }
        ReadMarks::markOpened(NewsReadedKey, news.newsid);
    }

    // Only web pages open; the row of a link of any other kind is read all the same.
    const QUrl url(news.link);
    if (!isWebAddress(url))
        return;
    NavigationController *nav = navigationController();
    if (!nav)
        return;

    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(true);
    browser->setComeFrom(QStringLiteral("news_share"));
    browser->setDownloadurl(m_downurl);
    browser->setTitleStr(news.title);
    browser->setLinkStr(news.link);
    nav->pushViewController(browser, true);
}

// ---------------------------------------------------------------- progress



