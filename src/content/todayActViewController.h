#pragma once

#include <QList>
#include <QPointer>

#include "ActivityRows.h"
#include "Button.h"
#include "ImageView.h"
#include "Models.h"
#include "ViewController.h"

// Today's activities: a full-screen pop-up that the home screen presents once a day with
// the day's activities over a picture, in the activity centre's rows (ActivityRows) with
// the same votes and pictures. No paging, refresh or read marks; the first row starts
// expanded. It has no navigation bar and closes with its own button, which also stops
// every vote in flight and the picture queue.
class todayActViewController : public ViewController
{
    Q_OBJECT
public:
    // The screen with its layout "todayActViewController".
    explicit todayActViewController(QObject *parent = nullptr);
    ~todayActViewController() override;

    // The activities to show, with their vote state; called before the pop-up loads.
    Q_INVOKABLE void setActArray(const QList<activityRule> &activities);
    const QList<activityRule> &actArray() const { return m_rows->records(); }

    void viewDidLoad() override;

    // The close button: stops the votes and pictures and closes with animation.
    void dismissBtnAction();
    void supportActivity(int row) { m_rows->supportActivity(row); }
    void TapOnActivityImageView(int row);

    TableView *tableView() const { return theTableView; }
    ImageView *bgImageView() const { return m_bgImageView; }
    Button *dismissButton() const { return m_dismissBtn; }
    ActivityRows *rows() const { return m_rows; }

private:
    QPointer<TableView> theTableView;
    QPointer<ImageView> m_bgImageView;
    QPointer<Button> m_dismissBtn;
    ActivityRows *m_rows = nullptr;
    // The list handed over, until the pop-up loads.
    QList<activityRule> m_handedOver;
};
