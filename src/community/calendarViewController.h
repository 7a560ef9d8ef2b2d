#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include "AccountLogin.h"
#include "AlertView.h"
#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "Models.h"
#include "SignCalendarView.h"
#include "TableView.h"
#include "signActivityRule.h"
#include "signBubble.h"
#include "socketDelegate.h"

#include "ActivityIndicator.h"
#include "Button.h"
#include "DownloadQueue.h"
#include "ImageView.h"
#include "Label.h"
#include "ScrollView.h"
#include "WebView.h"

// "每日签到": the daily sign-in on the game account. A month calendar with the signed days
// and the days activities of the game web site start, this month's count and the streak,
// the user, the masked phone number and the region, and the sign button. Signs in with
// AccountLogin, keeps the chat connection, talks to the content server's "userlogin" and
// the game web site. Runs the region picker ("townSelectView") when the account has no
// region, and pushes the phone binding when it has no number.
//
// Requests share the screen's slot, told apart by tag: 1 activity list, 2 and 3 the login,
// 4 sign info, 5 signing, 6 region binding. Activity pictures go through the screen's own
// download queue into the picture cache.
class calendarViewController : public BaseViewController,
                               public AccountLoginHost,
                               public socketDelegate,
                               public SignCalendarViewDelegate,
                               public bubbleOnTouchListener,
                               public HttpRequestDelegate,
                               public TableViewDataSource,
                               public TableViewDelegate,
                               public AlertViewDelegate
{
    Q_OBJECT
public:
    enum Tag { ActivityListTag = 1, LoginTag = 2, CheckTag = 3, SignInfoTag = 4, SignTag = 5, BindAreaTag = 6 };
    static constexpr int kBindAlertTag = 7;
    static inline const QString kAppId = QStringLiteral("58294");

    explicit calendarViewController(const QString &nibName = QString(), QObject *parent = nullptr);
    ~calendarViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void goBack() override;

    // "138****5678": numbers of 8 characters or more have every occurrence of their
    // characters 3 to 6 masked.
    static QString maskPhone(const QString &phone);

    void goForeground();
    void signBtnAction();
    void setUserInfo();
    void getSignInfo(const QString &first, const QString &last);
    void submitTown();
    void townBundle();
    void closeBubble();

    // Views and state, for the screen's own tests.
    SignCalendarView *calendarView() const { return m_calendarView; }
    signBubble *bubble() const { return m_bubble; }
    Button *signBtn() const { return m_signBtn; }
    Label *sumSignLabel() const { return m_sumSignLabel; }
    Label *continusLabel() const { return m_continusLabel; }
    Label *userLabel() const { return m_userLabel; }
    Label *areaLabel() const { return m_areaLabel; }
    Label *phoneNumLabel() const { return m_phoneNumLabel; }
    ImageView *avatarView() const { return m_imageView; }
    QWidget *townView() const { return m_townView; }
    TableView *townTableView() const { return m_townTableView; }
    Label *toWnLabel() const { return m_toWnLabel; }
    Button *townSubmitBtn() const { return m_townSubmitBtn; }
    QString aid() const { return m_aid; }
    ScrollView *scrollView() const { return m_scrollView; }
    AccountLogin *accountLogin() const { return m_login; }
    const QList<signActivityRule> &signActArray() const { return m_signActArray; }
    const QList<QDateTime> &startDateArray() const { return m_startDateArray; }
    const QVariantList &signDateArray() const { return m_signDateArray; }
    const QVariantList &currentMonthSignArray() const { return m_currentMonthSignArray; }
    const QStringList &actMonthArray() const { return m_actMonthArray; }
    const QStringList &signmonthArray() const { return m_signmonthArray; }
    const QList<QJsonObject> &townArray() const { return m_townArray; }
    DownloadQueue *downloadQueue() const { return m_queue; }

    // AccountLoginHost
    WebView *loginWebView() const override { return m_loginWebView; }
    ActivityIndicator *activityView() const override { return m_activityView; }
    void setLoginRequest(HttpRequest *request) override { setHttpRequest(request); }
    socketDelegate *loginReceiver() override { return this; }
    void loginShowUser() override;

    // socketDelegate
    void socketReadSuccess(int command, const QVariantMap &message) override;
    void socketDisConnect() override {}

    // SignCalendarViewDelegate
    void calendarViewSwitchedToMonthTargetHeightAnimated(SignCalendarView *view, const QString &month,
                                                         qreal targetHeight, bool animated) override;
    void calendarViewDateSelected(SignCalendarView *view, const QVariantMap &info) override;
    // bubbleOnTouchListener
    void touchBubble(const QString &urlStr) override;

    // HttpRequestDelegate
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    // The region picker's table.
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    // AlertViewDelegate
    void alertView(AlertView *alertView, int buttonIndex) override;

private:
    void buildViews();
    void requestActivities(const QString &first, const QString &last);
    void sendUserlogin(const QStringList &params, int tag);
    void activitiesReplied(HttpRequest *request);
    void signInfoReplied(HttpRequest *request);
    void signReplied(HttpRequest *request);
    void bindAreaReplied(HttpRequest *request);
    void pictureArrived(HttpRequest *request);
    void startDownloads();
    void openTownPicker();
    void showSigned();
    void showStoredPhone();
    void loginAgain();
    // The signed-in account is the one this screen holds data for; when another one has
    // signed in, everything held for the old one goes first (forgetAccount).
    void takeAccount();
    void forgetAccount();
    void showUnsigned();
    // Adds signed days to signDateArray, each day once, and marks them.
    void addSignDays(const QVariantList &days);
    // Asks the sign info of the current month and of the month on show, where missing.
    void askSignInfoAfterLogin();
    // The distinct days of month ("yyyy-MM") among days.
    static int daysInMonth(const QVariantList &days, const QString &month);
    void loadMyself();
    static QString monthOf(HttpRequest *request);

    QPointer<ScrollView> m_scrollView;
    QPointer<SignCalendarView> m_calendarView;
    QPointer<signBubble> m_bubble;
    QPointer<Label> m_sumSignLabel;
    QPointer<Label> m_continusLabel;
    QPointer<Button> m_signBtn;
    QPointer<ImageView> m_imageView;
    QPointer<Label> m_userLabel;
    QPointer<Label> m_areaLabel;
    QPointer<Label> m_phoneNumLabel;
    QPointer<QWidget> m_townView;
    QPointer<TableView> m_townTableView;
    QPointer<Label> m_toWnLabel;
    QPointer<Button> m_townSubmitBtn;
    QString m_aid;
    QPointer<WebView> m_loginWebView;
    QPointer<ActivityIndicator> m_activityView;
    AccountLogin *m_login = nullptr;
    QPointer<DownloadQueue> m_queue;

    QList<signActivityRule> m_signActArray;
    QList<QDateTime> m_startDateArray;
    QVariantList m_signDateArray;
    QVariantList m_currentMonthSignArray;
    QStringList m_actMonthArray;
    QStringList m_signmonthArray;
    QList<int> m_downloadArray; // indexes into m_signActArray
    QSet<QString> m_picturesAsked; // picture addresses this screen has requested
    QList<QJsonObject> m_townArray;
    friendRule m_myself;
    QString m_accountUid; // the account the sign-ins, region, phone and avatar shown are of
};
