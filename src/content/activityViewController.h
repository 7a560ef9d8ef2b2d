#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "ActivityRows.h"
#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "PagedRequest.h"
#include "PullRefreshTableView.h"

namespace ActivityReply {
struct Read;
}

// "活动中心": the game's activities, ten to a page from the content server, each with its
// picture, title, description, vote count and support button. A tap on a row expands or
// collapses its description; a tap on the picture opens the activity's page in the in-app
// browser with its share button; the support button votes once per activity and device.
//
// Read marks ("activity_readed") and the seen time ("act_lastTime") follow the news list's
// rules (ReadMarks). Rows, votes and pictures: ActivityRows; paging: PagedRequest.
// Leaving the screen stops the page request, every vote in flight and the picture queue.
// A page is read off the main thread (ActivityReply); one still being read when the screen
// is left or a refresh supersedes it changes nothing.
class activityViewController : public BaseViewController, public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kPageRequestTag = 10001;

    static inline const QString ActLastTimeKey = QStringLiteral("act_lastTime");
    static inline const QString ActivityReadedKey = QStringLiteral("activity_readed");

    // The screen with its layout "activityViewController".
    explicit activityViewController(QObject *parent = nullptr);
    ~activityViewController() override;

    // The newest activity time of the home screen's red-dot reply (empty: none). Called
    // before the screen loads; the load stores it under "act_lastTime".
    Q_INVOKABLE void setLasttime(const QString &time) { m_lasttime = time; }
    QString lasttime() const { return m_lasttime; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Stops the page request, the votes and the pictures, and closes without animation.
    void goBack() override;

    // Asks for the next page, or for page 1 again with refresh. The reload button asks for
    // the next page (page 1 after a failed one); the pull's finish calls come 1 s
    // (load-more) and 2 s (refresh) after a pull.
    void getActivitys(bool refresh) { m_paging->request(refresh); }
    // The row's support button and picture button.
    void supportActivity(int row) { m_rows->supportActivity(row); }
    void TapOnActivityImageView(int row);

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    PullRefreshTableView *tableView() const { return theTableView; }
    PagedRequest *paging() const { return m_paging; }
    ActivityRows *rows() const { return m_rows; }
    const QList<activityRule> &activityArray() const { return m_rows->records(); }
    QString downloadLink() const { return m_downurl; }

private:
    // The current page's reply, read off the main thread: false when it holds no usable list.
    bool showPage(const ActivityReply::Read &page);
    void stopEverything();

    QPointer<PullRefreshTableView> theTableView;
    PagedRequest *m_paging = nullptr;
    ActivityRows *m_rows = nullptr;
    QString m_lasttime;
    QString m_downurl;
};
