/*
 * Daily sign-in calendar. It builds its views in code and signs the account in through
 * AccountLogin. It talks to the game web site for each month's activities, which are marked on the
 * calendar with pictures fetched into the image cache by a DownloadQueue, and to the "userlogin"
 * interface for sign info, sign-in and region binding. requestFinished routes replies by request
 * tag and drops sign replies that are not for the stored login. Each month is asked for once,
 * tracked in m_actMonthArray and m_signmonthArray. When the uid changes, forgetAccount resets the
 * per-account state. The screen becomes the socket delegate on foreground and clears that in
 * goBack and in its destructor.
 */
#include "calendarViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "ActivityIndicator.h"
#include "AppDelegate.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "Button.h"
#include "Clock.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Endpoints.h"
#include "Environment.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Image.h"
#include "ImageView.h"
#include "InAppBrowserController.h"
#include "Label.h"
#include "Layout.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ScrollView.h"
#include "TableViewCell.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "WebView.h"
#include "boundViewController.h"

namespace {

// userInfo key that marks a picture download, with the picture address as its value. Both request
// callbacks check it before looking at any tag.
const QString kActivityKey = QStringLiteral("sign_activity");
// Title of the sign button once today is signed.
const QString kSignedTitle = QStringLiteral("已签");

QString defaultsText(const QString &key)
{
    return UserDefaults::standard().stringValue(key);
}

// The application font at the given pixel size.
QFont systemFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

// A named label with a 14-pixel font at the given frame.
Label *makeLabel(QWidget *parent, const QRect &frame, const QString &name)
{
    auto *label = new Label(parent);
    label->setObjectName(name);
    label->setGeometry(frame);
    label->setFont(systemFont(14));
    return label;
}

// A box with a light-grey 1-point border, corner radius 5, and one centred label over it.
Label *makeBox(QWidget *parent, const QRect &frame, const QString &name, const QString &text)
{
    auto *box = new QWidget(parent);
    box->setGeometry(frame);
    ViewCorners::apply(box, 5);
    ViewBorder::apply(box, 1, QColor(211, 211, 211));
    // The label fills the box. Because the box is its parent, callers add parentWidget() to the
    // scroll view, not the label.
    auto *label = makeLabel(box, QRect(0, 0, frame.width(), frame.height()), name);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    return label;
}

// A JSON object reply, or an empty object when the body is not one.
QJsonObject replyObject(HttpRequest *request, bool *isObject = nullptr)
{
    // A body that does not parse gives a null document whose object() is empty. isObject lets
    // callers tell that apart from a valid object.
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    if (isObject)
        *isObject = doc.isObject();
    return doc.object();
}

QString firstDayOf(const QString &month)
{
    // Turns a "yyyy-MM" month into the "yyyy-MM-dd" text of its first day.
    return QStringLiteral("%1-01").arg(month);
}

// Adds to `to` the days it does not hold yet, each once.
void addNewDays(QVariantList *to, const QVariantList &days)
{
    // Days are compared by date only, so two entries for the same day at different times count
    // once, and the order of `to` is kept.
    QSet<QDate> known;
    for (const QVariant &day : std::as_const(*to))
        known.insert(day.toDateTime().date());
    for (const QVariant &day : days) {
        const QDate date = day.toDateTime().date();
        if (!known.contains(date)) {
            known.insert(date);
            *to << day;
        }
    }
}

QString lastDayOf(const QString &month)
{
    const QDate first = QDate::fromString(firstDayOf(month), QStringLiteral("yyyy-MM-dd"));
    // Appends the month's number of days. When the month text does not parse, 30 is used.
    return QStringLiteral("%1-%2").arg(month).arg(first.isValid() ? first.daysInMonth() : 30);
}

// A picture of the cache: read within the download cap and decoded within the pixel cap.
QPixmap cachedPicture(const QString &path)
{
    QFile file(path);
    // The size is checked before any read, so an oversized file is never loaded. An oversized or
    // unreadable file gives a null pixmap, which callers treat as not cached.
    if (file.size() > HttpRequest::kMaxPictureBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return QPixmap::fromImage(HttpRequest::decodePicture(file.readAll()));
}

} // namespace

calendarViewController::calendarViewController(const QString &nibName, QObject *parent)
    : BaseViewController(nibName, parent)
{
    // Each return to the foreground makes this screen the socket delegate again.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("GO_FORGROUND"),
                                                    [this](const Notification &) { goForeground(); });
    // The queue is a child of the screen and reports to it. goBack detaches it, cancels it and
    // deletes it.
    m_queue = new DownloadQueue(this);
    m_queue->setDelegate(this);
}

calendarViewController::~calendarViewController()
{
    // The observer is removed first, so no foreground notification reaches a screen being
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The connection must never call a screen that is gone.
    if (AppDelegate *app = AppDelegate::shared()) {
        // The delegate is cleared only while it is still this screen, so another screen's
        // registration is left alone.
        if (app->chatConnection() && app->chatConnection()->thesocketdelegate() == static_cast<socketDelegate *>(this))
            app->setSocketDelegate(nullptr);
    }
}

QString calendarViewController::maskPhone(const QString &phone)
{
    // Numbers shorter than 8 characters, the empty one included, are returned as they are.
    // signBtnAction reads an empty label as no bound number.
    if (phone.size() < 8)
        return phone;
    QString masked = phone;
    // The four characters from index 3 become "****": an 11-digit number shows its first 3 and
    // last 4 digits.
    return masked.replace(phone.mid(3, 4), QStringLiteral("****"));
}

void calendarViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setAutoFillBackground(true);
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view()->setPalette(palette);
    setTitle(QStringLiteral("每日签到"));
    buildViews();

    // The uid whose data the screen shows. takeAccount compares the stored uid with it to decide
    // when to reset.
    m_accountUid = defaultsText(QStringLiteral("friend_login_uid"));
    m_login = new AccountLogin(this, AccountLoginPolicy::signCalendar(), this);
    // When start() returns false, the user fields stay as buildViews left them until loginShowUser
    // or an accepted socket login fills them.
    if (m_login->start()) {
        loadMyself();
        setUserInfo();
    }
}

void calendarViewController::buildViews()
{
    // A screen height of 568 or more selects the tall set of positions. The content height is the
    // screen height less 64.
    const bool tall = Environment::instance().screenHeight() >= 568;
    const int viewHeight = Environment::instance().screenHeight() - 64;

    m_scrollView = new ScrollView(view());
    m_scrollView->setObjectName(QStringLiteral("calendarScrollView"));
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
    // The content is a fixed 320 points wide.
    m_scrollView->setContentSize(QSize(320, viewHeight));
    QWidget *content = m_scrollView->contentView();

    m_calendarView = new SignCalendarView(content);
    m_calendarView->setObjectName(QStringLiteral("calendarView"));
    m_calendarView->setDelegate(this);
    m_scrollView->addSubview(m_calendarView);
    // The bubble is parented to the calendar view and hidden. closeBubble deletes it later and
    // clears the pointer.
    m_bubble = new signBubble(m_calendarView);
    m_bubble->hide();

    const int boxY = tall ? 350 : 338;
    m_sumSignLabel = makeBox(content, QRect(10, boxY, 145, 30), QStringLiteral("sumSignLabel"),
                             QStringLiteral("本月累计签到...天"));
    m_continusLabel = makeBox(content, QRect(165, boxY, 145, 30), QStringLiteral("continusLabel"),
                              QStringLiteral("连续签到...天"));
    // makeBox returns the inner label, so the box around it is the widget that is added.
    m_scrollView->addSubview(m_sumSignLabel->parentWidget());
    m_scrollView->addSubview(m_continusLabel->parentWidget());

    m_signBtn = new Button(content);
    m_signBtn->setObjectName(QStringLiteral("signBtn"));
    m_signBtn->setGeometry(tall ? QRect(220, 410, 90, 40) : QRect(220, 375, 90, 40));
    m_signBtn->setAutoFillBackground(true);
    QPalette red = m_signBtn->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::Button, Qt::red);
    m_signBtn->setPalette(red);
    m_signBtn->setTitle(QStringLiteral("签到"));
    m_signBtn->setTitleColor(Qt::black, Button::Normal);
    connect(m_signBtn, &Button::clicked, this, &calendarViewController::signBtnAction);
    m_scrollView->addSubview(m_signBtn);

    m_imageView = new ImageView(content);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setGeometry(tall ? QRect(10, 405, 46, 46) : QRect(10, 369, 45, 45));
    m_imageView->setImageName(QStringLiteral("friendImage"));
    m_scrollView->addSubview(m_imageView);

    const int labelHeight = tall ? 17 : 16;
    // The three user rows sit at fixed y positions for each screen height and share one label
    // height.
    const QList<int> ys = tall ? QList<int>{404, 420, 438} : QList<int>{368, 384, 400};
    m_userLabel = makeLabel(content, QRect(60, ys[0], 150, labelHeight), QStringLiteral("userLabel"));
    m_areaLabel = makeLabel(content, QRect(60, ys[1], 150, labelHeight), QStringLiteral("areaLabel"));
    m_phoneNumLabel = makeLabel(content, QRect(60, ys[2], 150, labelHeight), QStringLiteral("phoneNumLabel"));
    for (Label *label : {m_userLabel.data(), m_areaLabel.data(), m_phoneNumLabel.data()})
        m_scrollView->addSubview(label);

    // The region picker, hidden until the account turns out to have no region.
    if (Layout *town = Layout::load(QStringLiteral("townSelectView"), this, content)) {
        m_townView = town->root();
        m_townView->setObjectName(QStringLiteral("townSelectView"));
        m_townView->setGeometry(35, 70, 250, 250);
        m_townView->setAutoFillBackground(true);
        ViewBorder::apply(m_townView, 1, QColor(170, 170, 170));
        m_townTableView = town->outlet<TableView>(QStringLiteral("townTableView"));
        m_toWnLabel = town->outlet<Label>(QStringLiteral("toWnLabel"));
        m_townSubmitBtn = town->outlet<Button>(QStringLiteral("submitBtn"));
        m_scrollView->addSubview(m_townView);
        m_townView->hide();
    }

    // The web view covers the whole content and is added after the picker. openTownPicker raises
    // it again whenever it is visible.
    m_loginWebView = new WebView(content);
    m_loginWebView->setObjectName(QStringLiteral("loginWebView"));
    m_loginWebView->setGeometry(0, 0, 320, viewHeight);
    m_scrollView->addSubview(m_loginWebView);
    m_activityView = new ActivityIndicator(ActivityIndicator::Gray, content);
    m_activityView->setObjectName(QStringLiteral("activityView"));
    m_activityView->setGeometry(145, 200, 30, 30);
    m_scrollView->addSubview(m_activityView);
}

void calendarViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The stored number shows only for the account it was stored for.
    showStoredPhone();
}

void calendarViewController::goForeground()
{
    if (AppDelegate *app = AppDelegate::shared()) {
        // The screen is made the delegate before setClient is called, so the connection's events
        // reach this screen.
        app->setSocketDelegate(this);
        app->setClient();
    }
}

void calendarViewController::goBack()
{
    // Requests are cancelled and the socket delegate cleared before the base class leaves the
    // screen.
    cancelRequests();
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setSocketDelegate(nullptr);
        app->setClient();
    }
    if (m_queue) {
        // The delegate is removed before cancelAll, so cancelled downloads cannot call back into
        // the screen. The queue is then deleted later rather than at once.
        m_queue->setDelegate(nullptr);
        m_queue->cancelAll();
        m_queue->deleteLater();
        m_queue = nullptr;
    }
    BaseViewController::goBack();
}

void calendarViewController::loadMyself()
{
    // Looks up the stored uid's record in the local database; the result replaces m_myself.
    m_myself = DBOperator::queryFriend(defaultsText(QStringLiteral("friend_login_uid")));
}

void calendarViewController::setUserInfo()
{
    if (m_imageView) {
        // The account's own picture, or the default one when it has none.
        const QString path = m_myself.avatar.isEmpty() ? QString() : BussinessUtil::imagePathByName(m_myself.avatar);
        // No avatar name, no path or an unreadable file all end in a null picture, and then the
        // default "friendImage" is shown.
        const QPixmap picture = path.isEmpty() ? QPixmap() : Image::fromFile(path);
        if (!picture.isNull())
            m_imageView->setImage(picture);
        else
            m_imageView->setImageName(QStringLiteral("friendImage"));
    }
    if (m_userLabel)
        m_userLabel->setText(defaultsText(QStringLiteral("friend_login_uid")));
    // The number shown is the one bound to the stored uid.
    showStoredPhone();
}

void calendarViewController::loginShowUser()
{
    // The login page's callback has stored the user id: a new account's screen starts empty.
    takeAccount();
    loadMyself();
    setUserInfo();
}

void calendarViewController::takeAccount()
{
    const QString uid = defaultsText(QStringLiteral("friend_login_uid"));
    // Same uid as the screen already shows: nothing is reset.
    if (uid == m_accountUid)
        return;
    m_accountUid = uid;
    forgetAccount();
}

void calendarViewController::forgetAccount()
{
    // Sign-ins, region, phone and picture were the old account's; the months are asked
    // again for the new one. The game web site's activities are everyone's and stay.
    m_signDateArray.clear();
    m_currentMonthSignArray.clear();
    m_signmonthArray.clear();
    m_townArray.clear();
    m_myself = friendRule();
    m_aid.clear();
    if (m_toWnLabel)
        m_toWnLabel->clear();
    if (m_townView)
        m_townView->hide();
    if (m_townTableView)
        m_townTableView->reloadData();
    // An empty list clears the calendar's sign marks.
    if (m_calendarView)
        m_calendarView->markSignDates({});
    if (m_areaLabel)
        m_areaLabel->clear();
    if (m_sumSignLabel)
        m_sumSignLabel->setText(QStringLiteral("本月累计签到...天"));
    if (m_continusLabel)
        m_continusLabel->setText(QStringLiteral("连续签到...天"));
    if (m_imageView)
        m_imageView->setImageName(QStringLiteral("friendImage"));
    // The sign button returns to red "签到", enabled, because the new account's day is not known
    // yet.
    showUnsigned();
    showStoredPhone();
}

void calendarViewController::askSignInfoAfterLogin()
{
    // The current month is always asked for again. The first 7 characters of currentTime are its
    // "yyyy-MM" part.
    const QString now = BussinessUtil::currentTime();
    getSignInfo(firstDayOf(now.left(7)), lastDayOf(now.left(7)));
    // The month on show, when it has no sign info yet (the login lapsed while asking for it,
    // or another account signed in).
    if (!m_calendarView || !m_calendarView->currentMonth().isValid())
        return;
    const QString shown = m_calendarView->currentMonth().toString(QStringLiteral("yyyy-MM"));
    const QDateTime firstMoment = BussinessUtil::dateFromString(firstDayOf(shown), QStringLiteral("yyyy-MM-dd"));
    // Not asked when it is the current month (already asked above), when its info is loaded, or
    // when it starts in the future.
    if (shown != now.left(7) && !m_signmonthArray.contains(shown) && firstMoment.isValid() && firstMoment < Clock::now())
        getSignInfo(firstDayOf(shown), lastDayOf(shown));
}

// ---- month view -------------------------------------------------------------------------

void calendarViewController::calendarViewSwitchedToMonthTargetHeightAnimated(SignCalendarView *view,
                                                                             const QString &month, qreal, bool)
{
    // An open bubble belongs to the month being left.
    closeBubble();
    // The marks cover every activity fetched so far, whatever its month.
    if (!m_startDateArray.isEmpty()) {
        QVariantList marks;
        for (const QDateTime &start : std::as_const(m_startDateArray))
            marks << start;
        view->markDates(marks);
    }
    if (!m_signDateArray.isEmpty())
        view->markSignDates(m_signDateArray);
    const QString first = firstDayOf(month);
    const QString last = lastDayOf(month);
    // A month enters m_actMonthArray only after a successful reply, so a month whose request
    // failed is asked again on the next switch to it.
    if (!m_actMonthArray.contains(month))
        requestActivities(first, last);
    const QDateTime firstMoment = BussinessUtil::dateFromString(first, QStringLiteral("yyyy-MM-dd"));
    // Months that start after now cannot hold sign-ins and are never asked.
    if (!m_signmonthArray.contains(month) && firstMoment.isValid() && firstMoment < Clock::now())
        getSignInfo(first, last);
}

void calendarViewController::closeBubble()
{
    if (m_bubble) {
        m_bubble->hide();
        m_bubble->deleteLater();
    }
    m_bubble = nullptr;
}

void calendarViewController::calendarViewDateSelected(SignCalendarView *view, const QVariantMap &info)
{
    // A tap while a bubble is open only closes it.
    if (m_bubble) {
        closeBubble();
        return;
    }
    if (!info.contains(QStringLiteral("Date")))
        return;
    // The tapped day is the first 10 characters of its text. An activity matches when its start
    // text contains that day, and the first match wins.
    const QString dayText = BussinessUtil::stringFromDate(info.value(QStringLiteral("Date")).toDateTime()).left(10);
    int found = -1;
    for (int i = 0; i < m_startDateArray.size(); ++i) {
        if (BussinessUtil::stringFromDate(m_startDateArray[i]).contains(dayText)) {
            found = i;
            break;
        }
    }
    // m_startDateArray and m_signActArray are filled in step, so the same index names the
    // activity; the bound check keeps the lookup in range.
    if (found < 0 || found >= m_signActArray.size())
        return;
    const signActivityRule &act = m_signActArray.at(found);
    auto *bubble = new signBubble(view);
    auto *picture = new ImageView(bubble);
    picture->setGeometry(5, 0, 47, 43);
    // Taps pass through the picture to the bubble under it.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!act.image.isNull())
        picture->setImage(act.image);
    // The name goes on its own line above the info; the info stands alone when there is no name.
    bubble->setBubbleData(act.name.isEmpty() ? act.info : QStringLiteral("%1\n%2").arg(act.name, act.info));
    bubble->setUrlStr(act.linkUrl);
    bubble->setImageUrl(act.imageUrl);
    bubble->setBubbleLocation(QPoint(info.value(QStringLiteral("PointX")).toInt(), info.value(QStringLiteral("PointY")).toInt()));
    bubble->setTouchDelegate(this);
    // Kept before showing, so the next tap on a date closes this bubble.
    m_bubble = bubble;
    bubble->showAnimated(true);
}

void calendarViewController::touchBubble(const QString &urlStr)
{
    const QUrl url(urlStr);
    // Only valid http or https links open the in-app browser. An empty or other link, or a missing
    // navigation controller, just closes the bubble.
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (urlStr.isEmpty() || !web || !navigationController()) {
        closeBubble();
        return;
    }
    auto *browser = new InAppBrowserController(url);
    browser->setRightBtnFlag(false);
    browser->setComeFrom(QStringLiteral("activity_share"));
    navigationController()->pushViewController(browser, true);
}

// ---- requests ---------------------------------------------------------------------------

void calendarViewController::requestActivities(const QString &first, const QString &last)
{
    // The query items "s" and "e" are the first and last day. monthOf reads "s" back to learn
    // which month a reply is for.
    QUrl url(Endpoints::gameWebSite() + QStringLiteral("/Wbsrv/GetTelAD.aspx"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appid"), kAppId);
    query.addQueryItem(QStringLiteral("s"), first);
    query.addQueryItem(QStringLiteral("e"), last);
    url.setQuery(query);
    auto *request = new HttpRequest(url);
    request->setTag(ActivityListTag);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
}

void calendarViewController::sendUserlogin(const QStringList &params, int tag)
{
    auto *request = new HttpRequest(QUrl(BussinessUtil::getFormatDataURLWithName(QStringLiteral("userlogin"), params)));
    request->setTag(tag);
    // Stamped so that requestFinished can drop replies asked for another login.
    AccountLogin::stampLogin(request);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
}

void calendarViewController::getSignInfo(const QString &first, const QString &last)
{
    const QString uid = defaultsText(QStringLiteral("friend_login_uid"));
    const QString token = defaultsText(QStringLiteral("friend_login_token"));
    // With no stored uid or token, no request is made and the month stays unloaded.
    if (uid.isEmpty() || token.isEmpty())
        return;
    sendUserlogin({QStringLiteral("op=get_qiandao_info"), QStringLiteral("s=") + first, QStringLiteral("e=") + last,
                   QStringLiteral("id=") + uid, QStringLiteral("token=") + token},
                  SignInfoTag);
}

QString calendarViewController::monthOf(HttpRequest *request)
{
    // The first 7 characters of the "s" day: the reply's "yyyy-MM" month.
    return QUrlQuery(request->url()).queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded).left(7);
}

void calendarViewController::requestFinished(HttpRequest *request)
{
    // Picture downloads are recognised by their userInfo key before any tag is looked at.
    if (request->userInfo().contains(kActivityKey)) {
        pictureArrived(request);
        return;
    }
    const int tag = request->tag();
    if ((tag == SignInfoTag || tag == SignTag || tag == BindAreaTag) && !AccountLogin::isForStoredLogin(request)) {
        // Asked for an account that is no longer signed in (or with a token that is no longer
        // the stored one): nothing of it is shown.
        if (tag != SignInfoTag)
            hideProgress();
        return;
    }
    switch (tag) {
    case ActivityListTag: activitiesReplied(request); break;
    case SignInfoTag: signInfoReplied(request); break;
    case SignTag: signReplied(request); break;
    case BindAreaTag: bindAreaReplied(request); break;
    default: break;
    }
}

void calendarViewController::requestFailed(HttpRequest *request)
{
    // A failed picture is not retried: its address stays in m_picturesAsked.
    if (request->userInfo().contains(kActivityKey))
        return;
    // A failed sign-info request stays silent. Its month is not recorded, so it is asked again on
    // the next switch.
    switch (request->tag()) {
    case SignTag: hideProgress(); break;
    case BindAreaTag:
        hideProgress();
        CommonUtil::showToast(QStringLiteral("大区绑定失败，请稍后重试"));
        break;
    default: break;
    }
}

void calendarViewController::activitiesReplied(HttpRequest *request)
{
    const QJsonObject reply = replyObject(request);
    // Without result 1 the month is not recorded and is asked again later.
    if (getIntFromDict(reply, QStringLiteral("result")) != 1)
        return;
    // The month is recorded before the list is read, so a month with no activities still counts as
    // fetched.
    m_actMonthArray << monthOf(request);
    const QJsonArray list = getObjectFromDict(reply, QStringLiteral("list")).toArray();
    const QString imageDir = CommonUtil::getAppImageDirectory();
    for (const QJsonValue &entry : list) {
        signActivityRule act;
        act.sid = getIntFromDict(entry, QStringLiteral("Id"));
        act.name = getStringFromDict(entry, QStringLiteral("Name"));
        const QString picture = getStringFromDict(entry, QStringLiteral("Imageurl"));
        // The picture path is relative and is joined to the game web site.
        if (!picture.isEmpty())
            act.imageUrl = Endpoints::gameWebSite() + QLatin1Char('/') + picture;
        act.order = getIntFromDict(entry, QStringLiteral("Order"));
        act.linkUrl = getStringFromDict(entry, QStringLiteral("Link"));
        act.startTime = getStringFromDict(entry, QStringLiteral("Start"));
        act.endTime = getStringFromDict(entry, QStringLiteral("End"));
        act.info = getStringFromDict(entry, QStringLiteral("Info"));
        act.isTop = getIntFromDict(entry, QStringLiteral("Istop"));
        const QDateTime start = BussinessUtil::dateFromString(act.startTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!start.isValid())
            continue; // the lists hold one real start per activity
        if (!act.imageUrl.isEmpty()) {
            // An empty cache name means no file can hold the picture, so the activity keeps none.
            const QString name = HttpRequest::cacheFileName(act.imageUrl);
            if (name.isEmpty()) {
                act.imageUrl.clear(); // not a plain picture name: no picture
            } else {
                const QString path = QDir(imageDir).filePath(name);
                QPixmap cached;
                if (QFileInfo::exists(path))
                    cached = cachedPicture(path);
                if (!cached.isNull())
                    act.image = cached;
            }
        }
        // Both lists grow together and only for activities with a valid start, which keeps their
        // indexes matched for calendarViewDateSelected.
        m_startDateArray << start;
        m_signActArray << act;
        // Activities with a picture address but no cached picture are queued by their index.
        if (!act.imageUrl.isEmpty() && act.image.isNull())
            m_downloadArray << int(m_signActArray.size() - 1);
    }
    if (!m_startDateArray.isEmpty() && m_calendarView) {
        QVariantList marks;
        for (const QDateTime &s : std::as_const(m_startDateArray))
            marks << s;
        m_calendarView->markDates(marks);
    }
    if (!m_downloadArray.isEmpty())
        startDownloads();
}

void calendarViewController::startDownloads()
{
    // After goBack the queue is gone and nothing is downloaded.
    if (!m_queue)
        return;
    const QString imageDir = CommonUtil::getAppImageDirectory();
    // The cache directory is created before any download is pointed into it.
    QDir().mkpath(imageDir);
    // One request per picture address: activities sharing a picture wait for the same one,
    // and an address that failed is not asked again by this screen.
    for (int index : std::as_const(m_downloadArray)) {
        const signActivityRule &act = m_signActArray.at(index);
        if (act.imageUrl.isEmpty() || !act.image.isNull() || m_picturesAsked.contains(act.imageUrl))
            continue;
        const QUrl url(act.imageUrl);
        const QString name = HttpRequest::cacheFileName(act.imageUrl);
        if (name.isEmpty())
            continue;
        // The address is recorded before the request is queued, so later activities with the same
        // address are skipped in this loop.
        m_picturesAsked.insert(act.imageUrl);
        auto *request = new HttpRequest(url);
        request->setDownloadDestinationPath(QDir(imageDir).filePath(name));
        request->setRequiresImage(true);
        request->setUserInfo({{kActivityKey, act.imageUrl}});
        m_queue->addRequest(request);
    }
}

void calendarViewController::pictureArrived(HttpRequest *request)
{
    // Every activity with this address receives the picture; a null image changes nothing.
    const QString address = request->userInfo().value(kActivityKey).toString();
    const QImage image = request->responseImage();
    if (image.isNull())
        return;
    const QPixmap picture = QPixmap::fromImage(image);
    for (signActivityRule &act : m_signActArray)
        if (act.imageUrl == address)
            act.image = picture;
}

void calendarViewController::signInfoReplied(HttpRequest *request)
{
    const QJsonObject reply = replyObject(request);
    // Only the server's own "code": -1 means the login no longer holds; a reply that is
    // not JSON, is empty or carries no usable code changes nothing.
    const QJsonValue codeValue = reply.value(QStringLiteral("code"));
    // Only a numeric -1 counts. Then the connection is closed, the login is retried and the
    // server's msg is shown.
    if (codeValue.isDouble() && codeValue.toDouble() == -1) {
        loginAgain();
        CommonUtil::showToast(getStringFromDict(reply, QStringLiteral("msg")));
        return;
    }
    if (getIntFromDict(reply, QStringLiteral("code")) != 1)
        return;
    const QString month = monthOf(request);
    // The month counts as loaded only after code 1.
    m_signmonthArray << month;

    UserDefaults &defaults = UserDefaults::standard();
    // The number belongs to the account the request was for (the signed-in one: replies for
    // another are not read); an empty one means it has none.
    boundViewController::storeBoundPhone(QUrlQuery(request->url()).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
                                         getStringFromDict(reply, QStringLiteral("phone")));
    showStoredPhone();

    m_townArray.clear();
    // Non-object entries are skipped, and the region list is replaced on every reply.
    for (const QJsonValue &entry : getObjectFromDict(reply, QStringLiteral("areaList")).toArray())
        if (entry.isObject())
            m_townArray << entry.toObject();
    const QString area = getStringFromDict(reply, QStringLiteral("area"));
    // The area id is matched against each region's aid to show its name. When none matches, the
    // label is left as it was, but the id is still stored.
    if (!area.isEmpty()) {
        for (const QJsonObject &town : std::as_const(m_townArray)) {
            if (getStringFromDict(town, QStringLiteral("aid")) == area) {
                m_areaLabel->setText(getStringFromDict(town, QStringLiteral("aname")));
                break;
            }
        }
        defaults.setString(QStringLiteral("friend_select_town"), area);
    } else {
        defaults.setString(QStringLiteral("friend_select_town"), QString());
        // An account with no region gets the picker so that it can bind one.
        openTownPicker();
    }

    m_continusLabel->setText(QStringLiteral("连续签到%1天").arg(getIntFromDict(reply, QStringLiteral("continue"))));

    // Each day once, however often the list names it.
    QVariantList days;
    QSet<QDate> seen;
    bool today = false;
    const QString now = BussinessUtil::currentTime();
    // Entries are parsed as "yyyy-MM-dd"; invalid and repeated days are skipped. today turns true
    // when any entry's text equals today's date text.
    for (const QJsonValue &entry : getObjectFromDict(reply, QStringLiteral("checkinList")).toArray()) {
        const QString text = entry.toString();
        const QDateTime day = BussinessUtil::dateFromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || seen.contains(day.date()))
            continue;
        seen.insert(day.date());
        days << day;
        today = today || text == now.left(10);
    }
    // Only the current month's reply replaces its day list, sets the button and updates the total;
    // other months only add marks.
    if (month == now.left(7)) {
        m_currentMonthSignArray = days;
        if (today)
            showSigned();
        // The total counts distinct days of the month: three entries, one of them repeated, give
        // 2.
        m_sumSignLabel->setText(QStringLiteral("本月累计签到%1天").arg(daysInMonth(m_currentMonthSignArray, month)));
    }
    addSignDays(days);
}

void calendarViewController::addSignDays(const QVariantList &days)
{
    // Each day once, whatever replies name it again (the current month is asked again after
    // every socket login).
    addNewDays(&m_signDateArray, days);
    if (m_calendarView)
        m_calendarView->markSignDates(m_signDateArray);
}

// Days that are invalid or outside the month are ignored, and each date counts once.
int calendarViewController::daysInMonth(const QVariantList &days, const QString &month)
{
    QSet<QDate> distinct;
    for (const QVariant &day : days) {
        const QDate date = day.toDateTime().date();
        if (date.isValid() && date.toString(QStringLiteral("yyyy-MM")) == month)
            distinct.insert(date);
    }
    return int(distinct.size());
}

void calendarViewController::loginAgain()
{
    // The connection still holds the old login: it goes, so that the new login connects
    // with its own user id and token and its acceptance asks for the sign info again.
    if (AppDelegate *app = AppDelegate::shared()) {
        // The connection is closed before the login starts again, so the new login connects
        // afresh.
        if (app->chatConnection())
            app->chatConnection()->closeConnection();
    }
    if (m_login)
        m_login->login();
}

void calendarViewController::showStoredPhone()
{
    // Shows the masked number bound to the stored uid, or nothing when none is bound.
    if (m_phoneNumLabel)
        m_phoneNumLabel->setText(maskPhone(boundViewController::boundPhone(defaultsText(QStringLiteral("friend_login_uid")))));
}

void calendarViewController::showUnsigned()
{
    if (!m_signBtn)
        return;
    QPalette red = m_signBtn->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::Button, Qt::red);
    m_signBtn->setPalette(red);
    m_signBtn->setTitle(QStringLiteral("签到"));
    m_signBtn->setEnabled(true);
}

void calendarViewController::showSigned()
{
    QPalette grey = m_signBtn->palette();
    grey.setColor(QPalette::Window, Qt::gray);
    grey.setColor(QPalette::Button, Qt::gray);
    m_signBtn->setPalette(grey);
    m_signBtn->setTitle(kSignedTitle);
    m_signBtn->setEnabled(false);
}

void calendarViewController::signBtnAction()
{
    closeBubble();
    // An empty label means no bound number, so the bind screen opens instead of a sign-in.
    if (m_phoneNumLabel->text().isEmpty()) {
        if (NavigationController *nav = navigationController())
            nav->pushViewController(new boundViewController(QStringLiteral("boundViewController")), true);
        return;
    }
    showProgress();
    sendUserlogin({QStringLiteral("op=qiandao"), QStringLiteral("id=") + defaultsText(QStringLiteral("friend_login_uid")),
                   QStringLiteral("token=") + defaultsText(QStringLiteral("friend_login_token"))},
                  SignTag);
}

void calendarViewController::signReplied(HttpRequest *request)
{
    hideProgress();
    bool isObject = false;
    const QJsonObject reply = replyObject(request, &isObject);
    if (!isObject) {
        CommonUtil::showToast(QStringLiteral("签到失败，请稍后重试"));
        return;
    }
    const QString date = getStringFromDict(reply, QStringLiteral("date"));
    if (getIntFromDict(reply, QStringLiteral("code")) != 1) {
        // A refusal leaves the button as it was: only a sign-in the server took shows "已签".
        if (date == BussinessUtil::currentTime().left(10))
            CommonUtil::showToast(getStringFromDict(reply, QStringLiteral("msg")));
        else
            CommonUtil::showToast(QStringLiteral("手机当前日期与服务器端日期不符，请检查日期设置"));
        return;
    }
    const QDateTime day = BussinessUtil::dateFromString(date, QStringLiteral("yyyy-MM-dd"));
    // The server's date is added to the current month and the marks, each once. An unparsable date
    // adds no day, but the total is still recomputed.
    if (day.isValid()) {
        addNewDays(&m_currentMonthSignArray, {day});
        addSignDays({day});
    }
    m_sumSignLabel->setText(QStringLiteral("本月累计签到%1天")
                                .arg(daysInMonth(m_currentMonthSignArray, BussinessUtil::currentTime().left(7))));
    m_continusLabel->setText(QStringLiteral("连续签到%1天").arg(getIntFromDict(reply, QStringLiteral("continue"))));
    showSigned();
}

// ---- socket -----------------------------------------------------------------------------

void calendarViewController::socketReadSuccess(int command, const QVariantMap &message)
{
    // Command 8 is the login reply. Nothing happens unless m_login accepts it.
    if (command == 8) {
        if (!m_login || !m_login->socketLoginReply(message))
            return;
        // takeAccount runs before loadMyself, so a changed account's old state is cleared before
        // the new one's record is read.
        takeAccount();
        loadMyself();
        askSignInfoAfterLogin();
        const QString uid = defaultsText(QStringLiteral("friend_login_uid"));
        if (AppDelegate *app = AppDelegate::shared()) {
            // After each accepted login, commands 17 and 29 are written for the uid.
            app->writeData(BussinessUtil::getWriteSOcketData(17, QStringLiteral("server"), 0, uid, 1, 0, 0));
            app->writeData(BussinessUtil::getWriteSOcketData(29, QStringLiteral("server"), 0, uid, 1, 0, 0));
        }
        return;
    }
    if (command == 18) {
        const QVariant content = message.value(QStringLiteral("content"));
        // Only content holding a QList<friendRule> is stored, with kind 18; the own record is then
        // reloaded from the database.
        if (content.metaType() == QMetaType::fromType<QList<friendRule>>()) {
            DBOperator::insertAddress(content.value<QList<friendRule>>(), 18);
            loadMyself();
        }
    }
}

// ---- region picker ----------------------------------------------------------------------

void calendarViewController::openTownPicker()
{
    if (!m_townView)
        return;
    // The frame is reset and the picker raised each time. A visible web view is raised again so
    // that it stays on top.
    m_townView->setGeometry(35, 70, 250, 250);
    m_townView->show();
    m_townView->raise();
    if (m_loginWebView && !m_loginWebView->isHidden())
        m_loginWebView->raise();
    if (m_townTableView) {
        m_townTableView->setDataSource(this);
        m_townTableView->setDelegate(this);
        m_townTableView->reloadData();
    }
    if (m_townSubmitBtn) {
        // Any earlier connection is removed first, so repeated openings still run submitTown once
        // per click.
        disconnect(m_townSubmitBtn, &Button::clicked, this, nullptr);
        connect(m_townSubmitBtn, &Button::clicked, this, &calendarViewController::submitTown);
    }
}

int calendarViewController::numberOfRows(TableView *, int)
{
    return int(m_townArray.size());
}

TableViewCell *calendarViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // Cells are reused by the "Cell" identifier and created when none is free.
    TableViewCell *cell = tableView->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell)
        cell = new TableViewCell(TableViewCell::StyleDefault, QStringLiteral("Cell"));
    cell->setObjectName(QStringLiteral("townCell%1").arg(indexPath.row));
    cell->textLabel()->setFont(systemFont(17));
    // value() gives an empty object for a row out of range, so such a row shows empty text.
    cell->textLabel()->setText(getStringFromDict(m_townArray.value(indexPath.row), QStringLiteral("aname")));
    return cell;
}

int calendarViewController::heightForRow(TableView *, const IndexPath &)
{
    return 30;
}

void calendarViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const QJsonObject town = m_townArray.value(indexPath.row);
    if (m_toWnLabel)
        m_toWnLabel->setText(getStringFromDict(town, QStringLiteral("aname")));
    // The chosen aid is kept for townBundle; submitTown checks the label, not the aid.
    m_aid = getStringFromDict(town, QStringLiteral("aid"));
}

void calendarViewController::submitTown()
{
    if (!m_toWnLabel || m_toWnLabel->text().isEmpty()) {
        CommonUtil::showToast(QStringLiteral("请选择大区"));
        return;
    }
    auto *alert = new AlertView(QStringLiteral("口袋霜岚传"),
                                QStringLiteral("绑定大区后不能再修改,确定绑定 %1 吗").arg(m_toWnLabel->text()), this,
                                QStringLiteral("取消"), {QStringLiteral("确定")});
    // The tag property lets alertView recognise the bind alert.
    alert->setProperty("tag", kBindAlertTag);
    alert->show();
}

void calendarViewController::alertView(AlertView *alertView, int buttonIndex)
{
    // Only the first other button ("确定") binds; cancel does nothing.
    if (alertView->property("tag").toInt() == kBindAlertTag && buttonIndex == alertView->firstOtherButtonIndex())
        townBundle();
}

void calendarViewController::townBundle()
{
    // Started on the main thread: the request and the overlay belong to it anyway.
    showProgress();
    // areaid is the aid of the last row selected.
    sendUserlogin({QStringLiteral("op=bind_area"), QStringLiteral("areaid=") + m_aid,
                   QStringLiteral("id=") + defaultsText(QStringLiteral("friend_login_uid")),
                   QStringLiteral("token=") + defaultsText(QStringLiteral("friend_login_token"))},
                  BindAreaTag);
}

void calendarViewController::bindAreaReplied(HttpRequest *request)
{
    hideProgress();
    bool isObject = false;
    const QJsonObject reply = replyObject(request, &isObject);
    if (!isObject) {
        CommonUtil::showToast(QStringLiteral("大区绑定失败，请稍后重试"));
        return;
    }
    if (getIntFromDict(reply, QStringLiteral("code")) != 1) {
        CommonUtil::showToast(getStringFromDict(reply, QStringLiteral("msg")));
        return;
    }
    CommonUtil::showToast(QStringLiteral("大区绑定成功"));
    if (m_townView)
        m_townView->hide();
    // The picker label's region name is shown and stored as the selected town.
    const QString name = m_toWnLabel ? m_toWnLabel->text() : QString();
    m_areaLabel->setText(name);
    UserDefaults::standard().setString(QStringLiteral("friend_select_town"), name);
}
