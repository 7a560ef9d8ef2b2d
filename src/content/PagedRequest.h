#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class BaseViewController;
class Button;
class HttpRequest;
class HttpRequestDelegate;
class PullRefreshTableView;
class QTimer;
class QWidget;

// The paging of a list screen that the content server fills ten entries at a time (the
// news list, the activity centre, the café list).
//
// One page request counts at a time, with the page it asks for stamped on it. A refresh asks
// for page 1 again and stops a page request still under way, whose reply never arrives; a
// load-more while a page request is under way waits for it. The table's pull handlers ask
// for a page and, after a fixed delay whatever the reply does, tell the pull that the load
// has finished.
//
// The screen reads the replies: it is the requests' delegate and hands each request to
// isCurrent() first. A failed page steps the page number back; a failed page 1 shows the
// reload view (the picture "reloadbg" repeated), whose button asks again under the progress
// overlay.
class PagedRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // What the reload button (and a first appearance with an empty list) asks for.
    enum class Reload { FirstPage, NextPage };

    struct Setup
    {
        int tag = 0;
        int loadMoreFinishMsecs = 0;
        int refreshFinishMsecs = 0;
        Reload reload = Reload::FirstPage;
        // The address of a page.
        std::function<QString(int page)> address;
    };

    // The address of a list method's page: "page=%d", then the parameters more() gives.
    static std::function<QString(int page)> listAddress(const QString &method,
                                                        std::function<QStringList()> more = {});

    // The screen owns the requests and shows the overlay; delegate hears their replies.
    PagedRequest(BaseViewController *screen, HttpRequestDelegate *delegate, Setup setup);
    ~PagedRequest() override;

    // Takes the screen's outlets "theTableView" (its pull handlers), "reloadView" and the
    // reload button "reloadBtn"; any of them may be missing. Returns the table.
    PullRefreshTableView *attach();

    // Asks for the next page, or for page 1 again with refresh.
    void request(bool refresh);
    // The reload button: the overlay, then the page Setup::reload says.
    void reloadBtnAction();
    // Whether request is the page request that counts; replies of any other are ignored.
    bool isCurrent(HttpRequest *request) const;
    // The current page's reply is being read off the main thread: until replied(), a refresh
    // or stop(), a load-more waits for it as for a page under way.
    void readingReply() { m_reading = true; }
    bool isReading() const { return m_reading; }
    // The current page's reply arrived (and was read): the overlay goes.
    void replied();
    // The current page failed: the overlay goes and the page number steps back; after page 1
    // the reload view shows and load-more hides.
    void failed();
    void hideReloadView();
    // The pull's indicators: load-more / refresh has finished.
    void dataDidLoad();
    void dataDidRefresh();
    // Stops the page request and the pending finish calls.
    void stop();

    // The number of the page last asked for; 0 before the first request.
    int page() const { return m_page; }
    HttpRequest *pageRequest() const { return m_request; }
    QWidget *reloadView() const { return m_reloadView; }
    Button *reloadButton() const { return m_reloadButton; }
    QTimer *loadMoreFinishTimer() const { return m_loadMoreTimer; }
    QTimer *refreshFinishTimer() const { return m_refreshTimer; }

private:
    BaseViewController *m_screen;
    HttpRequestDelegate *m_delegate;
    Setup m_setup;
    QPointer<PullRefreshTableView> m_table;
    QPointer<QWidget> m_reloadView;
    QPointer<Button> m_reloadButton;
    QPointer<HttpRequest> m_request;
    QTimer *m_loadMoreTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    int m_page = 0;
    bool m_reading = false;
};
