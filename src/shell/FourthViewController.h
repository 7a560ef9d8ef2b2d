#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include "AlertView.h"
#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "TableView.h"

#include "ProgressOverlay.h"

// The settings screen: a check for a new version, whether push messages are on, clearing
// the picture cache, the store's rating page, the about screen and the beginner guide.
// Opened by the home menu as the root of a navigation stack of its own.
class FourthViewController : public BaseViewController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public HttpRequestDelegate,
                             public AlertViewDelegate
{
    Q_OBJECT
public:
    // Alert tags.
    enum AlertTag { AlertUpdate = 1, AlertCleanCache = 2 };
    // Tag of the version check's request.
    static constexpr int kVersionRequestTag = 1;

    explicit FourthViewController(QObject *parent = nullptr);
    ~FourthViewController() override;

    void viewDidLoad() override;

    // Asks the content server for the newest client version.
    void detechUpdate();
    // Removes the pictures directly inside the picture cache, on a thread of its own, then
    // shows "清理成功". Nothing happens when the cache folder does not exist.
    void cleanCache();
    // The work of cleanCache: removes every file directly inside folder whose name holds
    // ".jpg" or ".png"; subfolders and everything in them stay. False when folder does not
    // exist. Safe to run on any thread.
    static bool removeCachedPictures(const QString &folder);

    // The store's review page of the app.
    static QUrl storeReviewURL();

    TableView *tableView() const { return theTableView; }
    // The link of the last version offer.
    QString updateWebLink;

    // TableViewDataSource
    int numberOfSections(TableView *tableView) override;
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    // TableViewDelegate
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForHeader(TableView *tableView, int section) override;
    QWidget *viewForHeader(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    // AlertViewDelegate
    void alertView(AlertView *alertView, int buttonIndex) override;

private:

    QPointer<TableView> theTableView;
};
