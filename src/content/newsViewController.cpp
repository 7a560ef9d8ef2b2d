/*
 * Shows the news list: PagedRequest fetches the pages, each reply entry becomes a newsRule
 * carrying its read mark, and the rows turn grey once read. The constructor sets up the paging,
 * viewDidLoad attaches the table, and viewWillAppear asks for page 1 while the list is empty.
 * Replies are handled only for the current request. A tap marks the news as read and pushes the
 * in-app browser for web links.
 */
#include "newsViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "BussinessUtil.h"
#include "Button.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressOverlay.h"
#include "ReadMarks.h"
#include "WebAddress.h"
#include "TableViewCell.h"

namespace {

// One reuse id for every row. The grey is shared by cellForRow and the tap's in-place update, so
// both show read rows the same.
const QString kCellId = QStringLiteral("Cell");
const QColor kReadColor(170, 170, 170);

} // namespace

newsViewController::newsViewController(QObject *parent)
    : BaseViewController(QStringLiteral("newsViewController"), parent)
{
    // Load-more finishes after 1000 ms and refresh after 2000 ms. The reload view asks for the
    // first page.
    m_paging = new PagedRequest(this, this,
                                {.tag = kNewsRequestTag,
                                 .loadMoreFinishMsecs = 1000,
                                 .refreshFinishMsecs = 2000,
                                 .reload = PagedRequest::Reload::FirstPage,
                                 .address = PagedRequest::listAddress(QStringLiteral("get_news_lists"))});
}

newsViewController::~newsViewController()
{
    hideProgress();
}

void newsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("资讯公告"));

    theTableView = m_paging->attach();
    // Starting empty makes viewWillAppear ask for page 1.
    m_newsArray.clear();
    if (theTableView) {
        theTableView->setDataSource(this);
        theTableView->setDelegate(this);
        theTableView->setRowHeight(kRowHeight);
    }

    // Seen news clears the home screen's red dot.
    ReadMarks::storeLastTime(NewsLastTimeKey, m_lasttime);
}

void newsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A screen that already has rows keeps them instead of reloading page 1 each time it appears.
    if (m_newsArray.isEmpty())
        m_paging->reloadBtnAction();
}

void newsViewController::goBack()
{
    cancelRequests();
    m_paging->stop();
    hideProgress();
    dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- requests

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
    // A reply to a request that is no longer current is dropped before it can touch the paging or
    // the list.
    if (!m_paging->isCurrent(request))
        return;
    // replied() runs before the body is checked, so it runs for every current reply, including
    // those the checks below drop.
    m_paging->replied();
    const QJsonDocument document = QJsonDocument::fromJson(request->responseData());
    // A body that is not a JSON object, or is an empty one, leaves everything as it was.
    if (!document.isObject() || document.object().isEmpty())
        return;
    const QJsonObject reply = document.object();
    // A reply without its list (an error answer) is no page: the list and the read marks
    // stay as they are.
    const QJsonValue information = getObjectFromDict(reply, QStringLiteral("information"));
    if (!information.isArray())
        return;

    // The download link of the latest accepted reply is handed to the browser when a row opens.
    m_downurl = getStringFromDict(reply, QStringLiteral("downurl"));
    m_paging->hideReloadView();
    // A page-1 reply replaces the list (a refresh or the first load); later pages append.
    const bool firstPage = m_paging->page() == 1;
    if (firstPage)
        m_newsArray.clear();

    // The flag tells ReadMarks whether this is page 1. store() writes the marks back once every
    // entry has been checked.
    ReadMarks marks(NewsReadedKey, firstPage);
    for (const QJsonValue &entry : information.toArray()) {
        newsRule news = newsFromEntry(entry);
        news.readedflag = marks.isRead(news.newsid);
        m_newsArray.append(news);
    }
    marks.store();

    if (theTableView) {
        // Load-more shows only while the count is a multiple of the page size: 20 rows keep it, 23
        // hide it.
        theTableView->setLoadMoreHidden(m_newsArray.size() % PagedRequest::kPageSize != 0);
        theTableView->reloadData();
    }
}

void newsViewController::requestFailed(HttpRequest *request)
{
    if (m_paging->isCurrent(request))
        m_paging->failed();
}

// ---------------------------------------------------------------- rows

QString newsViewController::rowText(const newsRule &news)
{
    // E.g. type "notice" and title "Update" give "[notice] Update".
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
    // The style is set on every cell, new or reused, before the range check.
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
    // The colour is set both ways, so a reused cell never keeps the previous row's grey.
    pal.setColor(QPalette::WindowText, news.readedflag ? kReadColor : QColor(Qt::black));
    label->setPalette(pal);
    return cell;
}

void newsViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    // The highlight is cleared first, so it goes away even when nothing opens.
    tableView->deselectRow(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_newsArray.size())
        return;
    newsRule &news = m_newsArray[indexPath.row];
    // A row without a link does nothing and gets no read mark.
    if (news.link.isEmpty())
        return;

    // Only rows 0 to 9 (page 1) get a mark. The visible cell is recoloured in place instead of
    // reloading the table.
    if (indexPath.row < PagedRequest::kPageSize) {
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
    // A link that is not a web address is marked read but opens nothing.
    if (!isWebAddress(url))
        return;
    NavigationController *nav = navigationController();
    if (!nav)
        return;

    // The browser gets the share button, the "news_share" origin, the reply's download link, and
    // the news title and link, and is pushed with animation.
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(true);
    browser->setComeFrom(QStringLiteral("news_share"));
    browser->setDownloadurl(m_downurl);
    browser->setTitleStr(news.title);
    browser->setLinkStr(news.link);
    nav->pushViewController(browser, true);
}

// ---------------------------------------------------------------- progress



