#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "PagedRequest.h"
#include "PullRefreshTableView.h"

class TableViewCell;

// "资讯公告": the game's news, ten to a page from the content server, newest first, with
// read marks kept on the device. Pull down to load page 1 again, pull up for the next page.
// A tap opens the news page in the in-app browser with its share button.
//
// Read marks: "news_readed" holds the ids of opened news, each after a comma. A page-1
// reply keeps only the ids still on page 1; entries of later pages always show as read.
//
// Paging, the reload view and the pull's indicators: PagedRequest.
class newsViewController : public BaseViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kNewsRequestTag = 2;
    static constexpr int kRowHeight = 50;

    static inline const QString NewsLastTimeKey = QStringLiteral("news_lastTime");
    static inline const QString NewsReadedKey = QStringLiteral("news_readed");

    // The screen with its layout "newsViewController".
    explicit newsViewController(QObject *parent = nullptr);
    ~newsViewController() override;

    // The newest news time of the home screen's red-dot reply (empty: none). Called before
    // the screen loads; the load stores it under "news_lastTime".
    Q_INVOKABLE void setLasttime(const QString &time) { m_lasttime = time; }
    QString lasttime() const { return m_lasttime; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Cancels the page request and closes the screen without animation.
    void goBack() override;

    // Asks for the next page, or for page 1 again with refresh. The reload button asks for
    // page 1; the pull's finish calls come 1 s (load-more) and 2 s (refresh) after a pull.
    void getNews(bool refresh) { m_paging->request(refresh); }

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    PullRefreshTableView *tableView() const { return theTableView; }
    PagedRequest *paging() const { return m_paging; }
    const QList<newsRule> &newsArray() const { return m_newsArray; }
    QString downloadLink() const { return m_downurl; }

    // "[type] title".
    static QString rowText(const newsRule &news);
    // A news entry of the reply; its link loses every backslash.
    static newsRule newsFromEntry(const QJsonValue &entry);

private:
    QPointer<PullRefreshTableView> theTableView;
    PagedRequest *m_paging = nullptr;

    QList<newsRule> m_newsArray;
    QString m_lasttime;
    QString m_downurl;
};
