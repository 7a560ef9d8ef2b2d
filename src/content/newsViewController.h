#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "PullRefreshTableView.h"

class Button;
class ProgressOverlay;
class QTimer;
class TableViewCell;

// "资讯公告": the game's news, ten to a page from the content server, newest first, with
// read marks kept on the device. Pull down to load page 1 again, pull up for the next page.
// A tap opens the news page in the in-app browser with its share button.
//
// Read marks: "news_readed" holds the ids of opened news, each after a comma. A page-1
// reply keeps only the ids still on page 1; entries of later pages always show as read.
//
// Requests: one page request at a time counts. A refresh (or the reload button) supersedes
// a page request still under way, whose reply or failure is then ignored; a load-more
// while a page request is under way waits for that one.
class newsViewController : public BaseViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kNewsRequestTag = 2;
    static constexpr int kPageSize = 10;
    static constexpr int kRowHeight = 50;
    // When the pull's indicator is told the load has finished, whatever the reply does.
    static constexpr int kLoadMoreFinishMsecs = 1000;
    static constexpr int kRefreshFinishMsecs = 2000;

    static inline const QString NewsLastTimeKey = QStringLiteral("news_lastTime");
    static inline const QString NewsReadedKey = QStringLiteral("news_readed");

    // The screen with its layout "newsViewController".
    explicit newsViewController(QObject *parent = nullptr);
    ~newsViewController() override;

    // The newest news time of the home screen's red-dot reply (empty: none). Called before
    // the screen loads; the load stores it under "news_lastTime".
    Q_INVOKABLE void setLasttime(const QString &time);
    QString lasttime() const { return m_lasttime; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Cancels the page request and closes the screen without animation.
    void goBack() override;

    // Asks for the next page, or for page 1 again with refresh.
    void getNews(bool refresh);
    // The reload view's button: page 1 again, under the progress overlay.
    void reloadBtnAction();
    // The pull's indicators: load-more / refresh has finished.
    void dataDidLoad();
    void dataDidRefresh();

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    PullRefreshTableView *tableView() const { return theTableView; }
    QWidget *reloadView() const { return m_reloadView; }
    Button *reloadButton() const { return m_reloadBtn; }
    const QList<newsRule> &newsArray() const { return m_newsArray; }
    int pageNumber() const { return pageNum; }
    QString downloadLink() const { return m_downurl; }
    QTimer *loadMoreFinishTimer() const { return m_loadMoreTimer; }
    QTimer *refreshFinishTimer() const { return m_refreshTimer; }

    // "[type] title".
    static QString rowText(const newsRule &news);
    // A news entry of the reply; its link loses every backslash.
    static newsRule newsFromEntry(const QJsonValue &entry);

private:
    // The page request that counts; replies of any other are ignored.
    bool isCurrent(HttpRequest *request) const;

    QPointer<PullRefreshTableView> theTableView;
    QPointer<QWidget> m_reloadView;
    QPointer<Button> m_reloadBtn;
    QTimer *m_loadMoreTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;

    QList<newsRule> m_newsArray;
    int pageNum = 0;
    QString m_lasttime;
    QString m_downurl;
};
