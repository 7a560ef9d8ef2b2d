#pragma once

#include <QList>
#include <QPointer>

#include "Button.h"
#include "ImageView.h"
#include "Models.h"
#include "TableView.h"
#include "ViewController.h"

class ActivityPictures;
class ActivityVotes;
class activityCell;

// Today's activities: a full-screen pop-up that the home screen presents once a day with
// the day's activities over a picture, in the activity centre's rows (activityCell) with
// the same votes and pictures. No paging, refresh or read marks; the first row starts
// expanded. It has no navigation bar and closes with its own button, which also stops
// every vote in flight and the picture queue.
class todayActViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // The screen with its layout "todayActViewController".
    explicit todayActViewController(QObject *parent = nullptr);
    ~todayActViewController() override;

    // The activities to show, with their vote state; called before the pop-up loads.
    Q_INVOKABLE void setActArray(const QList<activityRule> &activities);
    const QList<activityRule> &actArray() const { return m_actArray; }

    void viewDidLoad() override;

    // The close button: stops the votes and pictures and closes with animation.
    void dismissBtnAction();
    void supportActivity(int row);
    void TapOnActivityImageView(int row);

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    TableView *tableView() const { return theTableView; }
    ImageView *bgImageView() const { return m_bgImageView; }
    Button *dismissButton() const { return m_dismissBtn; }
    int selectedRow() const { return m_selectedRow; }
    ActivityVotes *votes() const { return m_votes; }
    ActivityPictures *pictures() const { return m_pictures; }
    activityCell *cellAt(int row) const;

private:
    void pictureArrived(const QString &imageUrl, const QImage &picture);
    void voteFailed(const QString &actId);

    QPointer<TableView> theTableView;
    QPointer<ImageView> m_bgImageView;
    QPointer<Button> m_dismissBtn;
    ActivityVotes *m_votes = nullptr;
    ActivityPictures *m_pictures = nullptr;
    QList<activityRule> m_actArray;
    int m_selectedRow = 0;
};
