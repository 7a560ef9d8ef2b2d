/*
 * Drives one list's paging. request() builds a page address from Setup::address, stamps the page
 * number on the request and hands it to the screen and the delegate. The delegate checks
 * isCurrent() on each reply, then calls replied() or failed(), which adjust m_page and the reload
 * view. The pull handlers set in attach() call request() and start a single-shot timer whose
 * timeout ends the pull indicator. stop() cancels the request and both timers.
 */
#include "PagedRequest.h"

#include <QTimer>
#include <QUrl>

#include "BaseViewController.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "HttpRequest.h"
#include "Image.h"
#include "PullRefreshTableView.h"

namespace {

const QString kPageKey = QStringLiteral("page");

// Each timer is single-shot and owned by owner, so starting it again restarts the delay and the
// timer goes away with its owner.
QTimer *finishTimer(QObject *owner, int msecs)
{
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(msecs);
    return timer;
}

} // namespace

PagedRequest::PagedRequest(BaseViewController *screen, HttpRequestDelegate *delegate, Setup setup)
    : QObject(screen)
    , m_screen(screen)
    , m_delegate(delegate)
    , m_setup(std::move(setup))
{
    m_loadMoreTimer = finishTimer(this, m_setup.loadMoreFinishMsecs);
    connect(m_loadMoreTimer, &QTimer::timeout, this, &PagedRequest::dataDidLoad);
    m_refreshTimer = finishTimer(this, m_setup.refreshFinishMsecs);
    connect(m_refreshTimer, &QTimer::timeout, this, &PagedRequest::dataDidRefresh);
}

PagedRequest::~PagedRequest()
{
    stop();
}

std::function<QString(int)> PagedRequest::listAddress(const QString &method, std::function<QStringList()> more)
{
    // method and more are captured by value, and more() is called for every page, so its
    // parameters can change between pages. For example, page 2 with more() giving "type=1" yields
    // page=2 and type=1.
    return [method, more](int page) {
        QStringList parameters{QStringLiteral("page=%1").arg(page)};
        if (more)
            parameters += more();
        return BussinessUtil::getFormatDataURLWithName(method, parameters);
    };
}

PullRefreshTableView *PagedRequest::attach()
{
    m_table = m_screen->outlet<PullRefreshTableView>(QStringLiteral("theTableView"));
    m_reloadView = m_screen->outlet<QWidget>(QStringLiteral("reloadView"));
    m_reloadButton = m_screen->outlet<Button>(QStringLiteral("reloadBtn"));
    if (m_reloadView) {
        QPalette pal = m_reloadView->palette();
        // A brush made from an image tiles that image over the view's background.
        pal.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("reloadbg"))));
        m_reloadView->setPalette(pal);
        m_reloadView->setAutoFillBackground(true);
        m_reloadView->hide();
    }
    if (m_reloadButton)
        connect(m_reloadButton, &QAbstractButton::clicked, this, &PagedRequest::reloadBtnAction);
    if (m_table) {
        // The finish timer starts right after asking, so the indicator stops after the set delay
        // even when request() returned early because a page was under way.
        m_table->setLoadMoreHandler([this] {
            request(false);
            m_loadMoreTimer->start();
        });
        m_table->setRefreshHandler([this] {
            request(true);
            m_refreshTimer->start();
        });
    }
    return m_table;
}

void PagedRequest::request(bool refresh)
{
    if ((m_request && m_request->isExecuting()) || m_reading) {
        // A load-more while a page is coming would skip or repeat a page: that page's reply
        // answers it. A refresh starts over, and the page under way no longer counts.
        if (!refresh)
            return;
        m_reading = false;
        if (m_request) {
            m_request->clearDelegatesAndCancel();
            m_request->deleteLater();
        }
    }
    if (refresh)
        m_page = 0;
    ++m_page;
    auto *request = new HttpRequest(QUrl(m_setup.address(m_page)));
    request->setTag(m_setup.tag);
    request->setDelegate(m_delegate);
    // The stamped page lets isCurrent refuse a reply whose page no longer matches m_page.
    request->setUserInfo({{kPageKey, m_page}});
    m_request = request;
    m_screen->setHttpRequest(request);
    request->startAsynchronous();
}

void PagedRequest::reloadBtnAction()
{
    m_screen->showProgress();
    request(m_setup.reload == Reload::FirstPage);
}

bool PagedRequest::isCurrent(HttpRequest *request) const
{
    // m_request is a QPointer, so a deleted request reads as null and never matches. A refresh
    // replaces m_request, so the old request's reply fails the pointer test.
    return request && request == m_request && request->userInfo().value(kPageKey).toInt() == m_page;
}

void PagedRequest::replied()
{
    m_reading = false;
    m_screen->hideProgress();
}

void PagedRequest::failed()
{
    m_reading = false;
    m_screen->hideProgress();
    const int failedPage = m_page;
    // Example: a failed page 3 leaves m_page at 2 and returns, so the next load-more asks for page
    // 3 again. A failed page 1 leaves 0 and shows the reload view. qMax keeps a call at 0 from
    // going negative.
    m_page = qMax(0, m_page - 1);
    if (failedPage != 1)
        return;
    if (m_reloadView) {
        m_reloadView->show();
        m_reloadView->raise();
    }
    if (m_table)
        m_table->setLoadMoreHidden(true);
}

void PagedRequest::hideReloadView()
{
    if (m_reloadView)
        m_reloadView->hide();
}

void PagedRequest::dataDidLoad()
{
    // The table is held by a QPointer, so a timer that fires after the table is gone does nothing.
    if (m_table)
        m_table->loadMoreFinished();
}

void PagedRequest::dataDidRefresh()
{
    if (m_table)
        m_table->refreshFinished();
}

void PagedRequest::stop()
{
    m_reading = false;
    if (m_request)
        m_request->clearDelegatesAndCancel();
    // Stopping both timers also drops any indicator finish still waiting.
    m_loadMoreTimer->stop();
    m_refreshTimer->stop();
}
