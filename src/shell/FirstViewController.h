#pragma once

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "HttpRequestDelegate.h"
#include "LocationManager.h"
#include "Models.h"
#include "ScrollView.h"
#include "TextField.h"
#include "ViewController.h"

class ActivityIndicator;
class Button;
class CatalogueUpdater;
class DownloadQueue;
class HttpRequest;
class ImageView;
class Label;
class ManagedObjectContext;
class PageControl;
class Timer;

namespace ActivityReply {
struct Read;
}

// The home screen and the window's root for the whole run: the banner of home-page
// activities, the menu, the gift and update-log buttons, the search field, the red dots of
// news and activities, today's activities once a day, a location fix at every appearance,
// and the catalogue-update check. Every feature opens modally from here and returns here.
//
// Screens that the menu opens are made through ScreenRegistry by their class name; a screen
// that is not registered opens nothing (its click is still recorded). The opened screen's
// fields are set through its invokable setters: setLasttime(QString), setKeyString(QString),
// setActArray(QList<activityRule>).
class FirstViewController : public ViewController,
                            public HttpRequestDelegate,
                            public ScrollViewDelegate,
                            public TextFieldDelegate,
                            public LocationManagerDelegate
{
    Q_OBJECT
public:
    // Request tags of the screen's replies.
    enum RequestTag { TagActivities = 1, TagDayActivities = 2, TagNotifyFlag = 5 };

    // Width and height of one banner page.
    static constexpr int kBannerPageWidth = 304;
    static constexpr int kBannerPageHeight = 160;
    // The banner timer's interval.
    static constexpr int kBannerIntervalMsecs = 5000;

    explicit FirstViewController(QObject *parent = nullptr);
    ~FirstViewController() override;

    void setManagedObjectContext(ManagedObjectContext *context) { managedObjectContext = context; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Layout actions.
    void menuBtnAction(QObject *sender);
    void giftBtnAction();
    void newVersiontips();
    void searchBtnAction();
    void tryAgainBtnAction();

    // Requests.
    void getActivity();
    void getDayAct();
    void getNotifyFlag();
    // The catalogue-update check, run at every appearance but the first of a run.
    void checkUpdate();
    CatalogueUpdater *catalogueUpdater() const { return m_catalogue; }

    // Banner.
    void initActScrollView();
    void handleTimer();
    void activityDetail(int index);
    void downloadImage();
    void finishDownload(HttpRequest *request);
    void failDownload(HttpRequest *request);

    void jumpTODayActivity();
    void search();
    void startGPSLocation();
    void stopGPSLocation();
    void internetReachable();
    void goBackground();
    void updateNOtifyNum() {}

    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;
    // ScrollViewDelegate
    void scrollViewDidEndDecelerating(ScrollView *scrollView) override;
    // TextFieldDelegate
    bool textFieldShouldReturn(TextField *textField) override;
    // LocationManagerDelegate
    void locationManagerDidUpdateToLocationFromLocation(LocationManager *manager, const Location &location,
                                                        const Location &previous) override;
    void locationManagerDidFailWithError(LocationManager *manager, int error) override;

    // ---- state ----
    QList<activityRule> activityArray;
    QList<activityRule> dayActArray;
    QList<activityRule> downloadArray;
    QPointer<HttpRequest> httpRequest;
    QString newsLastTime;
    QString actLastTime;
    qint32 TimeNum = 0;
    bool Tend = false;
    QString theUPdateTime;
    bool checkUpdateflag = false;
    bool jumpDayActFlag = true;
    QPointer<Timer> myTimer;
    LocationManager *locationManager = nullptr;
    ManagedObjectContext *managedObjectContext = nullptr;
    QPointer<DownloadQueue> actImageQueue;

    // ---- outlets ----
    ScrollView *actScrollView = nullptr;
    PageControl *pageControl = nullptr;
    ActivityIndicator *actIndicateView = nullptr;
    QWidget *tryAgainView = nullptr;
    QWidget *giftView = nullptr;
    QWidget *tipsView = nullptr;
    QWidget *menuView = nullptr;
    ScrollView *theScrollView = nullptr;
    TextField *inputField = nullptr;
    TextField *searchField = nullptr;
    Button *heroBtn = nullptr;
    Button *equipmentBtn = nullptr;
    Button *forumBtn = nullptr;
    Button *friendBtn = nullptr;
    Button *activityBtn = nullptr;
    Button *mapBtn = nullptr;
    Button *flashSaleBtn = nullptr;
    Button *netBarBtn = nullptr;
    Button *newsBtn = nullptr;
    ImageView *newsNumBg = nullptr;
    Label *newsNumLabel = nullptr;
    ImageView *actNumBg = nullptr;
    Label *actNumLabel = nullptr;
    ImageView *friendNumBg = nullptr;
    Label *friendNumLabel = nullptr;

    // Banner picture addresses being fetched now (each at most once at a time).
    QSet<QString> downloadingUrls() const { return m_downloading; }
    // Banner picture addresses being read from the picture folder now.
    QSet<QString> readingUrls() const { return m_reading; }
    // A banner page's size in device pixels: the size its picture is read at and kept.
    static QSize bannerPictureSize();

private:
    void sendRequest(const QString &method, const QStringList &params, int tag);
    // A list of activities (banner or today's) read off the main thread.
    void activitiesRead(int tag, const ActivityReply::Read &read);
    QList<activityRule> readActivities(const QList<activityRule> &activities, bool withPictures);
    void readNotifyFlag(const QJsonObject &reply);
    void compareDot(QWidget *dot, const QString &defaultsKey, const QString &replyTime);
    // Presents a screen made by name (in a navigation stack when stacked); nothing when no
    // such screen is registered or when this screen is not the top one.
    ViewController *openScreen(const QString &name, bool stacked,
                               const std::function<void(ViewController *)> &prepare = {});
    void openBrowser(const QString &address);
    // Shown and covered by no screen of its own and by no alert.
    bool isTopScreen() const;
    // The update offer or today's pop-up that waits, when this screen is on top; the other
    // one goes on waiting until the first is answered or closed.
    void showWaiting();
    // Calls showWaiting() again once each alert shown now has closed.
    void waitForAlerts();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Reads a cached banner picture off the main thread; a missing or unreadable file is
    // fetched when fetchWhenMissing, else removed.
    void readBannerPicture(const QString &imageUrl, bool fetchWhenMissing);
    void bannerPictureRead(const QString &imageUrl, const QImage &picture);
    void frameView(QWidget *view);

    QSet<QString> m_downloading;
    QSet<QString> m_reading;
    // Banner pictures read so far, at the page's size, by address.
    QHash<QString, QImage> m_bannerPictures;
    CatalogueUpdater *m_catalogue = nullptr;
    // Today's activities arrived while another screen covered this one.
    bool m_dayActWaiting = false;
};
