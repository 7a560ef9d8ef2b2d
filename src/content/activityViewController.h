#pragma once

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "Button.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "PullRefreshTableView.h"

class ActivityPictures;
class ActivityVotes;
class QTimer;
class activityCell;

// "活动中心": the game's activities, ten to a page from the content server, each with its
// picture, title, description, vote count and support button. A tap on a row expands or
// collapses its description; a tap on the picture opens the activity's page in the in-app
// browser with its share button; the support button votes once per activity and device.
//
// Read marks ("activity_readed") and the seen time ("act_lastTime") follow the news list's
// rules (ReadMarks). Votes and pictures: ActivityVotes and ActivityPictures.
//
// Requests: one page request at a time counts. A refresh (or the reload button after a
// failed first page) supersedes a page request under way; a load-more while one is under
// way waits for it. Leaving the screen stops the page request, every vote in flight and
// the picture queue.
class activityViewController : public BaseViewController,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kPageRequestTag = 10001;
    static constexpr int kPageSize = 10;
    static constexpr int kLoadMoreFinishMsecs = 1000;
    static constexpr int kRefreshFinishMsecs = 2000;

    static inline const QString ActLastTimeKey = QStringLiteral("act_lastTime");
    static inline const QString ActivityReadedKey = QStringLiteral("activity_readed");

    // The screen with its layout "activityViewController".
    explicit activityViewController(QObject *parent = nullptr);
    ~activityViewController() override;

    // The newest activity time of the home screen's red-dot reply (empty: none). Called
    // before the screen loads; the load stores it under "act_lastTime".
    Q_INVOKABLE void setLasttime(const QString &time);
    QString lasttime() const { return m_lasttime; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Stops the page request, the votes and the pictures, and closes without animation.
    void goBack() override;

    // Asks for the next page, or for page 1 again with refresh.
    void getActivitys(bool refresh);
    // The reload view's button: the next page (page 1 after a failed one), under the overlay.
    void reloadBtnAction();
    void dataDidLoad();
    void dataDidRefresh();
    // The row's support button and picture button.
    void supportActivity(int row);
    void TapOnActivityImageView(int row);

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    PullRefreshTableView *tableView() const { return theTableView; }
    QWidget *reloadView() const { return m_reloadView; }
    Button *reloadButton() const { return m_reloadBtn; }
    const QList<activityRule> &activityArray() const { return m_activityArray; }
    int pageNumber() const { return pageNum; }
    int selectedRow() const { return m_selectedRow; }
    QString downloadLink() const { return m_downurl; }
    ActivityVotes *votes() const { return m_votes; }
    ActivityPictures *pictures() const { return m_pictures; }
    QTimer *loadMoreFinishTimer() const { return m_loadMoreTimer; }
    QTimer *refreshFinishTimer() const { return m_refreshTimer; }
    // The cell showing a row, or nullptr when the row is not on screen.
    activityCell *cellAt(int row) const;

    // An activity entry of a reply (without its vote state and picture).
    static activityRule activityFromEntry(const QJsonValue &entry);

private:
    bool isCurrent(HttpRequest *request) const;
    // The page reply: false when it holds no usable list.
    bool readPage(const QByteArray &body);
    void pictureArrived(const QString &imageUrl, const QImage &picture);
    void voteFailed(const QString &actId);
    void stopEverything();

    QPointer<PullRefreshTableView> theTableView;
    QPointer<QWidget> m_reloadView;
    QPointer<Button> m_reloadBtn;
    QTimer *m_loadMoreTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    ActivityVotes *m_votes = nullptr;
    ActivityPictures *m_pictures = nullptr;

    QList<activityRule> m_activityArray;
    int pageNum = 0;
    int m_selectedRow = -1;
    QString m_lasttime;
    QString m_downurl;
};
