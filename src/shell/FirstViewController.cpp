/*
 * Runs the home screen: it wires the layout's buttons and loads the activity banner, the red-dot
 * times, today's activities, the catalogue update offer and a location fix. Activity lists come
 * back as HTTP replies that ActivityReply reads on a worker. Banner pictures are read from cache
 * off the main thread by ShownPicture, fetched through a DownloadQueue when missing, read again at
 * page size, and kept by address in m_bannerPictures. A screen or pop-up is presented only while
 * isTopScreen() holds; otherwise it waits, with the visible alerts hooked so that their hiding
 * calls showWaiting().
 */
#include "FirstViewController.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "ActivityReply.h"
#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Endpoints.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "ScreenRegistry.h"
#include "ShownPicture.h"
#include "ActivityIndicator.h"
#include "AlertView.h"
#include "CatalogueUpdater.h"
#include "InAppBrowserController.h"
#include "Timer.h"
#include "UserDefaults.h"

namespace {

// Holds the date part (first ten characters of the current time) of the last day whose activities
// were answered; getDayAct asks again only on a different day.
const QString kTodayActivityShowFlag = QStringLiteral("todayActivityShowFlag");
// Both keys hold a time that compareDot compares as an integer against the reply's time.
const QString kNewsLastTime = QStringLiteral("news_lastTime");
const QString kActLastTime = QStringLiteral("act_lastTime");
// Written only from a fix that passes the freshness check in the location callback.
const QString kLatitude = QStringLiteral("KEY_PREFERENCE_LOCATION_LATITUDE");
const QString kLongitude = QStringLiteral("KEY_PREFERENCE_LOCATION_LONGITUDE");
// User-info key under which a picture download carries its activity; the activity's image address
// is read back from it when the download ends.
const QString kActivityKey = QStringLiteral("A_ACTIVITY");

// Banner pictures may take longer than the usual 10 seconds.
constexpr double kPictureTimeOutSeconds = 30.0;
// A fix older than this is a cached one and does not count.
constexpr qint64 kFreshFixMsecs = 5000;

const QColor kFrameColor(186, 185, 185);

// True only for a valid URL with a host and an http or https scheme in any letter case; it gates
// both the in-app browser and picture downloads.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A hairline border with rounded corners drawn over a framed view that cannot draw its own
// (the banner's scroll view, whose pages would cover it).
class FrameOverlay : public QWidget
{
public:
    // The overlay is a sibling of the framed view, under the same parent, so raise() can put it
    // above the view; it ignores mouse events so taps still reach the pages.
    FrameOverlay(QWidget *framed) : QWidget(framed->parentWidget()), m_framed(framed)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        follow();
        framed->installEventFilter(this);
    }

protected:
    // Returns false so the framed view still gets every event; only its geometry, visibility and
    // stacking are copied.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kFrameColor, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel pen falls on whole pixels and the edge is not cut
        // off by the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    void follow()
    {
        if (!m_framed)
            return;
        setGeometry(m_framed->geometry());
        // Visible only when the framed view would be visible within the shared parent.
        setVisible(m_framed->isVisibleTo(parentWidget()));
        raise();
    }
    // A QPointer becomes null when the framed view is destroyed, and follow() then does nothing.
    QPointer<QWidget> m_framed;
};

// The region is a polygon fill of the rounded rectangle at the given size; it does not follow
// later resizes by itself.
QRegion roundedRegion(const QSize &size, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

// Reachability, friend messages and foreground/background changes each come as a named
// notification mapped to one handler; the destructor removes them all.
FirstViewController::FirstViewController(QObject *parent)
    : ViewController(QStringLiteral("FirstViewController"), parent)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("reachability"), [this](const Notification &) { internetReachable(); });
    center.addObserver(this, QStringLiteral("friendMessage"), [this](const Notification &) { updateNOtifyNum(); });
    center.addObserver(this, QStringLiteral("GO_FORGROUND"), [this](const Notification &) { getNotifyFlag(); });
    center.addObserver(this, QStringLiteral("GO_BACKGROUND"), [this](const Notification &) { goBackground(); });
}

FirstViewController::~FirstViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // Only the last request started by sendRequest is held in httpRequest, so only that one is
    // detached and cancelled here.
    if (httpRequest)
        httpRequest->clearDelegatesAndCancel();
    if (locationManager) {
        locationManager->setDelegate(nullptr);
        locationManager->stopUpdatingLocation();
    }
}

void FirstViewController::viewDidLoad()
{
    // Outlets are looked up by name and may be null; every later use checks them.
    actScrollView = outlet<ScrollView>(QStringLiteral("actScrollView"));
    pageControl = outlet<PageControl>(QStringLiteral("pageControl"));
    actIndicateView = outlet<ActivityIndicator>(QStringLiteral("actIndicateView"));
    tryAgainView = outlet<QWidget>(QStringLiteral("tryAgainView"));
    giftView = outlet<QWidget>(QStringLiteral("giftView"));
    tipsView = outlet<QWidget>(QStringLiteral("tipsView"));
    menuView = outlet<QWidget>(QStringLiteral("menuView"));
    theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    inputField = outlet<TextField>(QStringLiteral("inputField"));
    searchField = inputField;
    heroBtn = outlet<Button>(QStringLiteral("heroBtn"));
    equipmentBtn = outlet<Button>(QStringLiteral("equipmentBtn"));
    forumBtn = outlet<Button>(QStringLiteral("forumBtn"));
    friendBtn = outlet<Button>(QStringLiteral("friendBtn"));
    activityBtn = outlet<Button>(QStringLiteral("activityBtn"));
    mapBtn = outlet<Button>(QStringLiteral("mapBtn"));
    flashSaleBtn = outlet<Button>(QStringLiteral("flashSaleBtn"));
    netBarBtn = outlet<Button>(QStringLiteral("netBarBtn"));
    newsBtn = outlet<Button>(QStringLiteral("newsBtn"));
    newsNumBg = outlet<ImageView>(QStringLiteral("newsNumBg"));
    newsNumLabel = outlet<Label>(QStringLiteral("newsNumLabel"));
    actNumBg = outlet<ImageView>(QStringLiteral("actNumBg"));
    actNumLabel = outlet<Label>(QStringLiteral("actNumLabel"));
    friendNumBg = outlet<ImageView>(QStringLiteral("friendNumBg"));
    friendNumLabel = outlet<Label>(QStringLiteral("friendNumLabel"));

    // The layout's actions.
    if (menuView) {
        const QList<Button *> buttons = menuView->findChildren<Button *>();
        for (Button *b : buttons) {
            // Only tags 1 to 10 are wired, the range that menuBtnAction's switch handles.
            if (b->tag() >= 1 && b->tag() <= 10)
                connect(b, &Button::touchUpInside, this, [this](Button *sender) { menuBtnAction(sender); });
        }
    }
    if (auto *gift = outlet<Button>(QStringLiteral("giftBtn")))
        connect(gift, &Button::clicked, this, &FirstViewController::giftBtnAction);
    if (auto *tips = outlet<Button>(QStringLiteral("tipsBtn")))
        connect(tips, &Button::clicked, this, &FirstViewController::newVersiontips);
    if (auto *searchBtn = outlet<Button>(QStringLiteral("searchBtn")))
        connect(searchBtn, &Button::clicked, this, &FirstViewController::searchBtnAction);
    if (auto *retry = outlet<Button>(QStringLiteral("tryAgainBtn")))
        connect(retry, &Button::clicked, this, &FirstViewController::tryAgainBtnAction);
    if (actScrollView)
        actScrollView->setDelegate(this);
    if (inputField)
        { inputField->setDelegate(this); inputField->setFocusPolicy(Qt::ClickFocus); }

    // The first viewDidAppear of this controller asks for today's activities; getDayAct clears the
    // flag, so later appearances check for a catalogue update instead.
    jumpDayActFlag = true;
    theUPdateTime.clear();

    if (tryAgainView) {
        QPalette pal = tryAgainView->palette();
        pal.setBrush(QPalette::Window, QBrush(Image::named(QStringLiteral("reloadbg"))));
        tryAgainView->setPalette(pal);
        tryAgainView->setAutoFillBackground(true);
    }

    activityArray.clear();
    dayActArray.clear();
    downloadArray.clear();

    // Null outlets are skipped by frameView.
    for (QWidget *w : {giftView, tipsView, menuView, static_cast<QWidget *>(actScrollView), tryAgainView})
        frameView(w);

    if (theScrollView) {
        theScrollView->setContentSize(QSize(320, 590));
        if (CommonUtil::versionOS() < 7) {
            QRect frame = theScrollView->geometry();
            frame.setTop(0);
            frame.setHeight(theScrollView->height() + 20);
            theScrollView->setGeometry(frame);
        }
    }

    // Sends the red-dot request, starts location and, while there are no activities, asks for the
    // activity list.
    getNotifyFlag();
    // With no activities yet this only clears the banner.
    initActScrollView();

    // internetReachable reloads only once this queue exists, that is, after viewDidLoad has run.
    actImageQueue = new DownloadQueue(this);
    connect(actImageQueue, &DownloadQueue::requestFinished, this, &FirstViewController::finishDownload);
    connect(actImageQueue, &DownloadQueue::requestFailed, this, &FirstViewController::failDownload);
}

// Gives a view the rounded hairline frame: scroll views get it through a mask and an overlay,
// other views through a stylesheet keyed on their object name.
void FirstViewController::frameView(QWidget *view)
{
    if (!view)
        return;
    // The mask is built from the view's size at this call.
    if (qobject_cast<ScrollView *>(view)) {
        // Pages are clipped to the rounded frame; the border is drawn above them.
        view->setMask(roundedRegion(view->size(), 5));
        new FrameOverlay(view);
        return;
    }
    view->setAttribute(Qt::WA_StyledBackground);
    // The retry view gets only the border; its background is the picture set in viewDidLoad.
    const QString fill = view == tryAgainView ? QStringLiteral("transparent")
                                              : QStringLiteral("rgba(255, 253, 248, 235)");
    // Example: for a view whose object name is giftView the rule reads "#giftView { background:
    // rgba(255, 253, 248, 235); border: 1px solid rgb(186, 185, 185); border-radius: 5px; }". The
    // first arg() fills %1 and %2, and each int arg() then fills the lowest place left, %3 to %5.
    // WA_StyledBackground lets a plain widget paint that background.
    view->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid rgb(%3, %4, %5); border-radius: 5px; }")
                            .arg(view->objectName(), fill)
                            .arg(kFrameColor.red())
                            .arg(kFrameColor.green())
                            .arg(kFrameColor.blue()));
}

void FirstViewController::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    // A list that stored a newer time while it was shown hides its dot on return.
    if (newsLastTime.toLongLong() > 0)
        compareDot(newsNumBg, kNewsLastTime, newsLastTime);
    if (actLastTime.toLongLong() > 0)
        compareDot(actNumBg, kActLastTime, actLastTime);
}

void FirstViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // The day's check: today's activities at the first appearance of a run, the catalogue
    // update at every later one, and neither before the guide is completed.
    if (AppDelegate::isGuideCompletedForThisVersion()) {
        // checkUpdateflag is what CatalogueUpdater::checkUpdate receives: false once the guide is
        // done, true while it is not.
        checkUpdateflag = false;
        // An update offer that came while another screen was on top shows now, in place
        // of a new check.
        if (jumpDayActFlag)
            getDayAct();
        else if (!m_catalogue || !m_catalogue->hasWaitingOffer())
            checkUpdate();
    } else {
        checkUpdateflag = true;
    }

    // Activities whose picture has not been read are queued again; downloadImage skips those
    // already downloading or being read.
    if (!activityArray.isEmpty()) {
        downloadArray.clear();
        for (const activityRule &a : std::as_const(activityArray)) {
            if (a.actImage.isNull())
                downloadArray.append(a);
        }
        if (!downloadArray.isEmpty())
            downloadImage();
    } else {
        // With no list yet, the activity request is sent again.
        tryAgainBtnAction();
    }

    // activitiesRead stores this day as answered and the catalogue updater reads it through its
    // lambda, so it is refreshed on every appearance.
    theUPdateTime = BussinessUtil::currentTime().left(10);
    startGPSLocation();

    // The offer or today's pop-up that waited comes now, one at a time: the other waits
    // until the first is answered or closed.
    showWaiting();

    // A fire date at the epoch, which is in the past, restarts the parked banner timer;
    // viewDidDisappear parks it at distantFuture.
    if (myTimer && myTimer->isValid())
        myTimer->setFireDate(QDateTime::fromMSecsSinceEpoch(0));
}

void FirstViewController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (myTimer && myTimer->isValid())
        myTimer->setFireDate(Timer::distantFuture());
}

// ---------------------------------------------------------------- requests

void FirstViewController::sendRequest(const QString &method, const QStringList &params, int tag)
{
    // The URL is built from the method name and parameters; the tag is the only thing that tells
    // requestFinished which reply it has.
    auto *request = new HttpRequest(QUrl(BussinessUtil::getFormatDataURLWithName(method, params)), this);
    request->setTag(tag);
    request->setDelegate(this);
    // The slot keeps the last request; one started before goes on and is told apart by its tag.
    httpRequest = request;
    request->startAsynchronous();
}

void FirstViewController::getActivity()
{
    sendRequest(QStringLiteral("get_actives_show_in_homepage"), {}, TagActivities);
}

void FirstViewController::getDayAct()
{
    // Cleared first, so whether or not a request goes out, later appearances run checkUpdate
    // instead.
    jumpDayActFlag = false;
    const QString today = BussinessUtil::currentTime().left(10);
    // Compares the stored day with the first ten characters of the current time; an equal value
    // means today's activities were already answered.
    if (UserDefaults::standard().stringValue(kTodayActivityShowFlag) != today)
        sendRequest(QStringLiteral("get_active_the_day"), {}, TagDayActivities);
}

void FirstViewController::getNotifyFlag()
{
    // Also runs on every return to the foreground, through the GO_FORGROUND notification.
    sendRequest(QStringLiteral("get_last_activity_news"), {}, TagNotifyFlag);
    startGPSLocation();
    if (activityArray.isEmpty())
        tryAgainBtnAction();
}

void FirstViewController::tryAgainBtnAction()
{
    if (actIndicateView)
        actIndicateView->startAnimating();
    if (tryAgainView)
        tryAgainView->hide();
    getActivity();
}

void FirstViewController::checkUpdate()
{
    if (!m_catalogue) {
        // Created on first use; the lambda reads theUPdateTime each time it is called, not at
        // creation.
        m_catalogue = new CatalogueUpdater([this] { return theUPdateTime; }, this);
        // Like today's activities, the offer shows only over the home screen.
        m_catalogue->setOfferGate([this] {
            // Returns true only when nothing covers this screen; when only alerts block it, the
            // alerts are watched so that showWaiting retries.
            if (isTopScreen())
                return true;
            // Held back by an alert: the offer comes once the alert has closed.
            if (isVisible() && !presentedViewController())
                waitForAlerts();
            return false;
        });
    }
    m_catalogue->checkUpdate(checkUpdateflag);
}

void FirstViewController::requestFinished(HttpRequest *request)
{
    const int tag = request->tag();
    // deleteLater only schedules deletion, so the tag and response data stay usable for the rest
    // of this call.
    request->deleteLater();
    // Both activity lists go to a worker; the tag is captured so activitiesRead knows which list
    // came back.
    if (tag == TagActivities || tag == TagDayActivities) {
        // A list of activities may be megabytes: it is read on a worker and used when it comes
        // back, unless this screen is gone by then. Lists are used in the order they arrived.
        ActivityReply::readLater(this, request->responseData(),
                                 [this, tag](const ActivityReply::Read &read) { activitiesRead(tag, read); });
        return;
    }
    // The red dots' reply holds a few times and is read here.
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    // A reply that is not a JSON object, or an empty one, changes nothing.
    if (tag == TagNotifyFlag && doc.isObject() && !doc.object().isEmpty())
        readNotifyFlag(doc.object());
}

void FirstViewController::activitiesRead(int tag, const ActivityReply::Read &read)
{
    // A reply that is not a JSON object, or an empty one, changes nothing.
    if (read.reply.isEmpty()) {
        // Only the banner list started the indicator through tryAgainBtnAction, so only that list
        // stops it here.
        if (tag == TagActivities && actIndicateView)
            actIndicateView->stopAnimating();
        return;
    }
    if (tag == TagActivities) {
        // readActivities rebuilds downloadArray, so the downloads started next are those of this
        // list.
        activityArray = readActivities(read.activities, true);
        initActScrollView();
        if (!downloadArray.isEmpty())
            downloadImage();
        return;
    }
    dayActArray = readActivities(read.activities, false);
    // The pop-up may wait if the screen is covered; see jumpTODayActivity.
    if (!dayActArray.isEmpty())
        jumpTODayActivity();
    // The day is stored after any non-empty reply, even one with no activities, so getDayAct sends
    // no further request that day; an empty reply returns above without storing it.
    UserDefaults::standard().setString(kTodayActivityShowFlag, theUPdateTime);
}

void FirstViewController::requestFailed(HttpRequest *request)
{
    request->deleteLater();
    // Only the banner list shows the retry view and only the red-dot request hides the dots; a
    // failed day-activities request changes nothing.
    switch (request->tag()) {
    case TagActivities:
        if (actIndicateView)
            actIndicateView->stopAnimating();
        if (tryAgainView)
            tryAgainView->show();
        break;
    case TagNotifyFlag:
        if (newsNumBg)
            newsNumBg->hide();
        if (actNumBg)
            actNumBg->hide();
        break;
    default:
        break;
    }
}

// Copies the reply's activities and fills in each one's supported count from DBOperator, and for
// banner lists its picture. It clears downloadArray for both kinds of list, then refills it only
// with pictures that are not kept, not cached and not being read.
QList<activityRule> FirstViewController::readActivities(const QList<activityRule> &activities, bool withPictures)
{
    if (actIndicateView)
        actIndicateView->stopAnimating();
    downloadArray.clear();
    QList<activityRule> list = activities;
    for (activityRule &a : list) {
        a.supported = DBOperator::querySupportNum(a.actId, 0);
        if (withPictures && !a.imageUrl.isEmpty()) {
            // A picture read before is kept; a cached file is read off this thread and fills
            // its page when it is ready; a missing one is fetched.
            a.actImage = m_bannerPictures.value(a.imageUrl);
            if (a.actImage.isNull() && !m_reading.contains(a.imageUrl)) {
                const QString file = ShownPicture::cachedPath(a.imageUrl);
                // If the cached file turns out unreadable, readBannerPicture's callback queues the
                // download from activityArray, which holds this list by the time the read ends
                // later.
                if (!file.isEmpty() && QFileInfo(file).isFile())
                    readBannerPicture(a.imageUrl, true);
                else
                    downloadArray.append(a);
            }
        }
    }
    return list;
}

// ---------------------------------------------------------------- red dots

void FirstViewController::readNotifyFlag(const QJsonObject &reply)
{
    // Only entries N001 (news) and N002 (activities) are used; each time is kept for
    // viewWillAppear and for the list screen opened from the menu.
    const QJsonArray entries = getObjectFromDict(reply, QStringLiteral("newinfo")).toArray();
    for (const QJsonValue &entry : entries) {
        const QString id = getStringFromDict(entry, QStringLiteral("id"));
        const QString time = getStringFromDict(entry, QStringLiteral("time"));
        if (id == QLatin1String("N001")) {
            newsLastTime = time;
            compareDot(newsNumBg, kNewsLastTime, time);
        } else if (id == QLatin1String("N002")) {
            actLastTime = time;
            compareDot(actNumBg, kActLastTime, time);
        }
    }
}

void FirstViewController::compareDot(QWidget *dot, const QString &defaultsKey, const QString &replyTime)
{
    if (!dot)
        return;
    // Both times compare as integers, and text that is not a number counts as 0. Example: a stored
    // 1500 with a reply of 1600 shows the dot, a stored 1600 hides it, and a missing stored time
    // shows it for any reply time above 0.
    const qint64 seen = UserDefaults::standard().value(defaultsKey).toString().toLongLong();
    dot->setHidden(seen >= replyTime.toLongLong());
}

// ---------------------------------------------------------------- banner

void FirstViewController::initActScrollView()
{
    if (!actScrollView)
        return;
    // Every call rebuilds all pages, using the picture read so far or the firstBg placeholder; an
    // empty list leaves the banner empty and the retry view as it is.
    actScrollView->removeAllSubviews();
    const int n = int(activityArray.size());
    if (n == 0)
        return;
    if (tryAgainView)
        tryAgainView->hide();
    actScrollView->setContentSize(QSize(n * kBannerPageWidth, kBannerPageHeight));
    const QPixmap placeholder = Image::named(QStringLiteral("firstBg"));
    for (int i = 0; i < n; ++i) {
        const activityRule &a = activityArray.at(i);
        auto *page = new ImageView(a.actImage.isNull() ? placeholder : QPixmap::fromImage(a.actImage));
        page->setGeometry(i * kBannerPageWidth, 0, kBannerPageWidth, kBannerPageHeight);
        // The tag is the page's index into activityArray, which activityDetail bounds-checks.
        page->setTag(i);
        page->setUserInteractionEnabled(true);
        page->setToolTip(a.title);
        connect(page, &ImageView::tapped, this, [this](ImageView *sender) { activityDetail(sender->tag()); });
        actScrollView->addSubview(page);
    }
    if (pageControl)
        pageControl->setNumberOfPages(n);

    // At most one banner timer runs.
    if (myTimer) {
        myTimer->invalidate();
        myTimer->deleteLater();
        myTimer = nullptr;
    }
    // A single page gets no timer.
    if (n > 1) {
        myTimer = Timer::scheduled(kBannerIntervalMsecs, true, this, [this] { handleTimer(); });
        // A banner rebuilt while another screen covers this one waits for the return.
        if (!isVisible())
            myTimer->setFireDate(Timer::distantFuture());
    }
}

void FirstViewController::handleTimer()
{
    // The timer moves the banner on every third tick only, bouncing between the ends: with 3 pages
    // it goes 0, 1, 2, then back to 1, 0, then 1 again; Tend says it is moving back.
    if (pageControl && actScrollView && TimeNum % 3 == 0) {
        if (Tend) {
            pageControl->setCurrentPage(pageControl->currentPage() - 1);
            if (pageControl->currentPage() == 0)
                Tend = false;
        } else {
            pageControl->setCurrentPage(pageControl->currentPage() + 1);
            if (pageControl->currentPage() >= pageControl->numberOfPages() - 1)
                Tend = true;
        }
        actScrollView->animateContentOffset(QPoint(pageControl->currentPage() * kBannerPageWidth, 0), 1000);
    }
    // TimeNum and Tend are not reset when the banner is rebuilt.
    ++TimeNum;
}

void FirstViewController::scrollViewDidEndDecelerating(ScrollView *scrollView)
{
    if (scrollView != actScrollView || !pageControl)
        return;
    const double width = scrollView->width();
    if (width <= 0)
        return;
    // Rounds the offset to the nearest page. Example: with width 300, offset 450 gives
    // floor(300/300) + 1 = 2, offset 440 gives floor(290/300) + 1 = 1, and offset 0 gives
    // floor(-0.5) + 1 = 0.
    const int page = int(std::floor((scrollView->contentOffset().x() - width / 2) / width)) + 1;
    pageControl->setCurrentPage(page);
}

void FirstViewController::activityDetail(int index)
{
    // Ignores indexes outside the current list and activities without a link.
    if (index < 0 || index >= activityArray.size())
        return;
    const QString link = activityArray.at(index).link;
    if (link.isEmpty())
        return;
    openBrowser(link);
}

QSize FirstViewController::bannerPictureSize()
{
    return ShownPicture::pixels(QSize(kBannerPageWidth, kBannerPageHeight));
}

void FirstViewController::readBannerPicture(const QString &imageUrl, bool fetchWhenMissing)
{
    const QString path = ShownPicture::cachedPath(imageUrl);
    // No cache path, or a read already under way for this address, means there is nothing to do;
    // m_reading is what stops a second concurrent read.
    if (path.isEmpty() || m_reading.contains(imageUrl))
        return;
    m_reading.insert(imageUrl);
    // Read at the page's size, off this thread; the page fills whenever the read ends.
    ShownPicture::readLater(this, path, bannerPictureSize(), ShownPicture::Fit::Fill,
                            [this, imageUrl, path, fetchWhenMissing](const ShownPicture::Result &r) {
                                m_reading.remove(imageUrl);
                                if (!r.picture.isNull()) {
                                    bannerPictureRead(imageUrl, r.picture);
                                    return;
                                }
                                // After a download (fetchWhenMissing false), a failed read deletes
                                // the file instead of fetching again, so a bad body cannot loop
                                // between download and read.
                                if (!fetchWhenMissing) {
                                    // What landed is no picture the banner shows: it does not stay.
                                    QFile::remove(path);
                                    return;
                                }
                                // The file is missing or no picture: fetched again.
                                for (const activityRule &a : std::as_const(activityArray)) {
                                    if (a.imageUrl == imageUrl) {
                                        downloadArray.append(a);
                                        break;
                                    }
                                }
                                downloadImage();
                            });
}

void FirstViewController::bannerPictureRead(const QString &imageUrl, const QImage &picture)
{
    // Pictures stay cached by address for the controller's life, so a rebuilt list reuses them
    // without reading them again.
    m_bannerPictures.insert(imageUrl, picture);
    // The banner may have been replaced since: every activity showing this address gets it.
    bool changed = false;
    for (activityRule &a : activityArray) {
        if (a.imageUrl == imageUrl) {
            a.actImage = picture;
            changed = true;
        }
    }
    if (changed)
        initActScrollView();
}

void FirstViewController::downloadImage()
{
    if (!actImageQueue)
        return;
    const QString folder = CommonUtil::getAppImageDirectory();
    for (const activityRule &a : std::as_const(downloadArray)) {
        // An address already downloading or being read is not queued twice; entries stay in
        // downloadArray, which readActivities and viewDidAppear rebuild.
        if (a.imageUrl.isEmpty() || m_downloading.contains(a.imageUrl) || m_reading.contains(a.imageUrl))
            continue;
        const QUrl url(a.imageUrl);
        const QString name = HttpRequest::cacheFileName(a.imageUrl);
        // Only plain file names from web addresses go into the picture folder.
        if (name.isEmpty() || !isWebAddress(url))
            continue;
        auto *request = new HttpRequest(url);
        request->setTimeOutSeconds(kPictureTimeOutSeconds);
        request->setDownloadDestinationPath(folder + QLatin1Char('/') + name);
        // The body is checked when it is read at the page's size: the full picture is never
        // decoded.
        request->setUserInfo({{kActivityKey, QVariant::fromValue(a)}});
        // Marked before queuing; finishDownload and failDownload clear the mark.
        m_downloading.insert(a.imageUrl);
        actImageQueue->addRequest(request);
    }
}

void FirstViewController::finishDownload(HttpRequest *request)
{
    const activityRule fetched = request->userInfo().value(kActivityKey).value<activityRule>();
    // The mark is cleared just before the read starts, and readBannerPicture marks the address as
    // being read at once, so downloadImage skips it in between.
    m_downloading.remove(fetched.imageUrl);
    readBannerPicture(fetched.imageUrl, false);
}

void FirstViewController::failDownload(HttpRequest *request)
{
    // The page keeps its placeholder; the next appearance tries again.
    m_downloading.remove(request->userInfo().value(kActivityKey).value<activityRule>().imageUrl);
}

// ---------------------------------------------------------------- screens

ViewController *FirstViewController::openScreen(const QString &name, bool stacked,
                                                const std::function<void(ViewController *)> &prepare)
{
    // Only the top screen presents: a late reply never opens a screen over another one.
    if (!isTopScreen())
        return nullptr;
    ViewController *screen = ScreenRegistry::create(name);
    // An unknown name gives null, and nothing is presented.
    if (!screen)
        return nullptr;
    // prepare runs on the new screen before it is presented; stacked screens are wrapped in a
    // NavigationController.
    if (prepare)
        prepare(screen);
    presentViewController(stacked ? new NavigationController(screen) : screen, true);
    return screen;
}

bool FirstViewController::isTopScreen() const
{
    // An alert over the home screen (the update offer among them) counts as a screen on top.
    return isVisible() && !presentedViewController() && AlertView::visibleAlerts().isEmpty();
}

void FirstViewController::waitForAlerts()
{
    // Each alert that closes (it hides at once, answered or not) lets what waits come, one
    // at a time.
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->installEventFilter(this);
}

bool FirstViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && qobject_cast<AlertView *>(watched)) {
        // Removed at once, so each alert triggers one retry.
        watched->removeEventFilter(this);
        // After the alert has answered its delegate.
        QMetaObject::invokeMethod(this, &FirstViewController::showWaiting, Qt::QueuedConnection);
    }
    return ViewController::eventFilter(watched, event);
}

void FirstViewController::showWaiting()
{
    // When only alerts cover the screen they are watched again; a presented screen or a hidden
    // controller waits for the next viewDidAppear instead.
    if (!isTopScreen()) {
        if (isVisible() && !presentedViewController())
            waitForAlerts();
        return;
    }
    // The update offer comes first; once it shows, its alert is watched and today's pop-up waits
    // for it to close.
    if (m_catalogue && m_catalogue->showWaitingOffer()) {
        waitForAlerts();
        return;
    }
    // Today's pop-up comes only if it was held back and the list is still non-empty.
    if (m_dayActWaiting && !dayActArray.isEmpty())
        jumpTODayActivity();
}

void FirstViewController::openBrowser(const QString &address)
{
    const QUrl url(address);
    // Non-web addresses and a covered screen are ignored silently.
    if (!isWebAddress(url) || !isTopScreen())
        return;
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(false);
    presentViewController(new NavigationController(browser), true);
}

void FirstViewController::menuBtnAction(QObject *sender)
{
    // Returns a prepare step that hands the list screen the reply time for its dot, through a slot
    // called by name; invokeMethod only reports failure when the screen has no such slot.
    const auto setLasttime = [](const QString &time) {
        return [time](ViewController *screen) {
            QMetaObject::invokeMethod(screen, "setLasttime", Q_ARG(QString, time));
        };
    };
    // Each tag logs its statistic code before opening, so the click is logged even when openScreen
    // presents nothing; tags 4 and 7 only show a toast.
    switch (Layout::tag(sender)) {
    case 1:
        DBOperator::insertStatisticData(QStringLiteral("S004"));
        openScreen(QStringLiteral("heroGuide"), true);
        break;
    case 2:
        DBOperator::insertStatisticData(QStringLiteral("S006"));
        openScreen(QStringLiteral("equipmentViewController"), true);
        break;
    case 3:
        DBOperator::insertStatisticData(QStringLiteral("S010"));
        openBrowser(Endpoints::forum() + QStringLiteral("/forum.php"));
        break;
    case 4:
    case 7:
        CommonUtil::showToast(QStringLiteral("暂未开放，尽请期待"));
        break;
    case 5:
        DBOperator::insertStatisticData(QStringLiteral("S008"));
        openScreen(QStringLiteral("activityViewController"), true, setLasttime(actLastTime));
        break;
    case 6:
        DBOperator::insertStatisticData(QStringLiteral("S005"));
        openScreen(QStringLiteral("mapViewController"), true);
        break;
    case 8:
        DBOperator::insertStatisticData(QStringLiteral("S009"));
        openScreen(QStringLiteral("netBarListController"), true);
        break;
    case 9:
        DBOperator::insertStatisticData(QStringLiteral("S011"));
        openScreen(QStringLiteral("newsViewController"), true, setLasttime(newsLastTime));
        break;
    case 10:
        DBOperator::insertStatisticData(QStringLiteral("S012"));
        openScreen(QStringLiteral("FourthViewController"), true);
        break;
    default:
        break;
    }
}

void FirstViewController::giftBtnAction()
{
    DBOperator::insertStatisticData(QStringLiteral("S002"));
    openScreen(QStringLiteral("calendarViewController"), true);
}

void FirstViewController::newVersiontips()
{
    DBOperator::insertStatisticData(QStringLiteral("S003"));
    openBrowser(Endpoints::contentServer() + QStringLiteral("/index.php?/mobile_interface/get_update_log"));
}

void FirstViewController::jumpTODayActivity()
{
    // While another screen or an alert covers this one, the pop-up waits for the next
    // appearance or for the alert to close.
    m_dayActWaiting = !isTopScreen();
    if (m_dayActWaiting) {
        if (isVisible() && !presentedViewController())
            waitForAlerts();
        return;
    }
    // The list is copied into the lambda as it is now.
    const QList<activityRule> list = dayActArray;
    openScreen(QStringLiteral("todayActViewController"), false, [list](ViewController *screen) {
        QMetaObject::invokeMethod(screen, "setActArray", Q_ARG(QList<activityRule>, list));
    });
}

// ---------------------------------------------------------------- search

bool FirstViewController::textFieldShouldReturn(TextField *textField)
{
    // An empty field only drops the focus; the field's return is always accepted.
    textField->resignFirstResponder();
    if (!textField->text().isEmpty())
        search();
    return true;
}

void FirstViewController::searchBtnAction()
{
    // The search button goes through the same path as the return key.
    if (inputField)
        textFieldShouldReturn(inputField);
}

void FirstViewController::search()
{
    if (!inputField)
        return;
    // The statistic is logged even when no search screen opens.
    DBOperator::insertStatisticData(QStringLiteral("S001"));
    const QString text = inputField->text();
    // The typed text reaches the screen through its setKeyString slot, called by name before the
    // screen is presented.
    const bool opened = openScreen(QStringLiteral("ThirdViewController"), true, [text](ViewController *screen) {
        QMetaObject::invokeMethod(screen, "setKeyString", Q_ARG(QString, text));
    });
    // What the user typed stays when there is no search screen to take it.
    if (opened)
        inputField->clear();
}

// ---------------------------------------------------------------- location

void FirstViewController::startGPSLocation()
{
    // The manager is made once with accuracy 1000 and distance filter 10; each call restarts
    // updates, and the first fresh fix stops them.
    if (!locationManager) {
        locationManager = new LocationManager(this);
        locationManager->setDelegate(this);
        locationManager->setDesiredAccuracy(1000);
        locationManager->setDistanceFilter(10);
    }
    locationManager->startUpdatingLocation();
}

void FirstViewController::stopGPSLocation()
{
    if (locationManager)
        locationManager->stopUpdatingLocation();
}

void FirstViewController::locationManagerDidUpdateToLocationFromLocation(LocationManager *, const Location &location,
                                                                         const Location &)
{
    // A negative accuracy or a missing timestamp means no usable fix.
    if (location.horizontalAccuracy < 0 || !location.timestamp.isValid())
        return;
    // A fix more than 5 seconds from now, earlier or later, is ignored. Example: a fix stamped 8
    // seconds ago is skipped and updates go on.
    if (std::abs(location.timestamp.msecsTo(Clock::now())) > kFreshFixMsecs)
        return;
    UserDefaults::standard().setDouble(kLatitude, location.coordinate.latitude());
    UserDefaults::standard().setDouble(kLongitude, location.coordinate.longitude());
    // Updates stop after the first fix that is stored.
    stopGPSLocation();
}

void FirstViewController::locationManagerDidFailWithError(LocationManager *, int error)
{
    // Only LocationUnknown restarts updates; other errors leave them as they are.
    if (error == LocationManager::LocationUnknown && locationManager)
        locationManager->startUpdatingLocation();
}

void FirstViewController::goBackground()
{
    // Location stops when the app goes to the background; getNotifyFlag starts it again on return.
    stopGPSLocation();
}

void FirstViewController::internetReachable()
{
    // Reloads only when the network is back, the banner is empty and viewDidLoad has run, which is
    // when actImageQueue exists.
    if (BussinessUtil::internetReachable() && activityArray.isEmpty() && actImageQueue)
        tryAgainBtnAction();
}
