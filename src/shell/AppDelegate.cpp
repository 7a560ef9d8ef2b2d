#include "AppDelegate.h"

#include <QColor>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include "Application.h"
#include "BussinessUtil.h"
#include "ChatConnection.h"
#include "ClickUploader.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "Endpoints.h"
#include "Environment.h"
#include "FirstViewController.h"
#include "HttpRequest.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "NavigationBar.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "PersistentStoreCoordinator.h"
#include "PushRegistry.h"
#include "Reachability.h"
#include "ScreenRegistry.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"

namespace {

const char kBeginnerVersionKey[] = "KEY_CURRENT_BEGINNER_VERSION";

// Settings of the kits and of the push upload, each with the app's default.
const char kWeChatAppIdSetting[] = "wechat.appId";
const char kWeChatAppIdDefault[] = "wx3f6a1c09b2d84e57";
const char kWeiboAppKeySetting[] = "weibo.appKey";
const char kWeiboAppKeyDefault[] = "2804173956";
const char kPushKeySetting[] = "push.keyMaterial";
const char kPushKeyDefault[] = "shuanglan-push-upload-v1";


// The number a version text starts with, as the phone reads "7.0.4" (7.0).
float leadingFloat(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toFloat() : 0.0f;
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_connection(new ChatConnection([this] { return managedObjectContext(); }, this))
{
}

AppDelegate *AppDelegate::shared()
{
    return dynamic_cast<AppDelegate *>(Application::instance().delegate());
}

void AppDelegate::setSocketDelegate(socketDelegate *receiver) { m_connection->setSocketDelegate(receiver); }
void AppDelegate::setClient() { m_connection->setClient(); }
void AppDelegate::writeData(const QByteArray &data) { m_connection->writeData(data); }
bool AppDelegate::clientConnectFlag() { return m_connection->clientConnectFlag(); }

AppDelegate::~AppDelegate()
{
    if (m_httpRequest)
        m_httpRequest->clearDelegatesAndCancel();
    delete m_window.data();
}

bool AppDelegate::isGuideCompletedForThisVersion()
{
    const QString done = UserDefaults::standard().stringValue(QString::fromLatin1(kBeginnerVersionKey));
    return !done.isEmpty() && done == CommonUtil::getClientVersion();
}

QString AppDelegate::weChatAppId()
{
    return Environment::instance().setting(QString::fromLatin1(kWeChatAppIdSetting), QString::fromLatin1(kWeChatAppIdDefault));
}

QString AppDelegate::weiboAppKey()
{
    return Environment::instance().setting(QString::fromLatin1(kWeiboAppKeySetting), QString::fromLatin1(kWeiboAppKeyDefault));
}

bool AppDelegate::didFinishLaunching(const QVariantMap &options)
{
    Q_UNUSED(options);
    const Environment &env = Environment::instance();

    // 1-2: the window on the main screen, and the layout height.
    m_window = new Window;
    CommonUtil::setScreensize(env.screenHeight() == 568 ? 568 : 480);

    // 3: reachability reports for the whole run.
    // On the desktop the network counts as reachable when the content server answers.
    m_internetReach = new Reachability(QUrl(Endpoints::contentServer() + QLatin1Char('/')), this);
    connect(m_internetReach, &Reachability::changed, this, [this] { reachabilityChanged(m_internetReach); });
    m_internetReach->startNotifier();

    // 4-5: the OS version, and no chat socket yet.
    CommonUtil::setversionOS(leadingFloat(env.osVersion()));
    BussinessUtil::setTheSocket({});

    // 6: the first screen; without it the launch fails (the window stays hidden).
    const bool guideCompleted = isGuideCompletedForThisVersion();
    ViewController *first = makeFirstScreen(guideCompleted);
    if (!first)
        return false;
    m_window->setRootViewController(first);
    m_window->makeKeyAndVisible();

    // 7-8: bars and status bar.
    NavigationBar::setAppearanceBackgroundImage(QStringLiteral("navBar"));
    NavigationBar::setAppearanceTitleColor(Qt::white);
    m_window->setStatusBarStyle(Window::StatusBarOpaqueBlack);

    // 9: the share kits.
    WeChatKit::registerApp(weChatAppId());
    WeiboKit::registerApp(weiboAppKey());
    WeiboKit::enableDebugMode(true);

    // 10: push registration; the token arrives later in didRegisterForRemoteNotifications.
    PushRegistry::instance().registerForRemoteNotifications(PushRegistry::Badge | PushRegistry::Sound | PushRegistry::Alert);
    Application::instance().setApplicationIconBadgeNumber(0);

    // 12: the "FIRST" and "open" rows.
    recordOpen();
    return true;
}

ViewController *AppDelegate::makeFirstScreen(bool guideCompleted)
{
    // The home screen once the guide is done for this version, with the chat store's
    // context made now; else the guide, and the context waits for its first use.
    const QString name = guideCompleted ? QStringLiteral("FirstViewController")
                                        : QStringLiteral("BeginnerCookbookController");
    ViewController *screen = ScreenRegistry::create(name);
    if (!screen) {
        // A build without its first screen cannot start; a blank window would hide that.
        qCritical().noquote() << QStringLiteral("cannot launch: no screen is registered under the name \"%1\"").arg(name);
        return nullptr;
    }
    if (auto *home = qobject_cast<FirstViewController *>(screen))
        home->setManagedObjectContext(managedObjectContext());
    return screen;
}

void AppDelegate::recordOpen()
{
    // Statistics rows: "FIRST" with 0 when the guide is completed for this version, else 1;
    // then the click "open". A log that cannot be written does not stop the app.
    DBOperator::insertStatisticFirstFlag(QStringLiteral("FIRST"), isGuideCompletedForThisVersion() ? 0 : 1);
    DBOperator::insertStatisticData(QStringLiteral("open"));
}

void AppDelegate::didEnterBackground()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("GO_BACKGROUND"));
    DBOperator::insertStatisticData(QStringLiteral("close"));
    postUserClickRecord();
}

void AppDelegate::willEnterForeground()
{
    recordOpen();
    Application::instance().clearKeepAliveTimeout();
    NotificationCenter::defaultCenter().post(QStringLiteral("GO_FORGROUND"));
}

void AppDelegate::willTerminate()
{
    // Chat messages already read are stored before the app ends.
    m_connection->storeReadFrames();
    saveContext();
}

void AppDelegate::postUserClickRecord()
{
    if (!m_clickUploader)
        m_clickUploader = new ClickUploader(this);
    m_clickUploader->postUserClickRecord();
}

QString AppDelegate::applicationDocumentsDirectory()
{
    return Environment::instance().documentsDir();
}

ManagedObjectModel *AppDelegate::managedObjectModel()
{
    if (!m_managedObjectModel) {
        auto model = std::make_unique<ManagedObjectModel>();
        QString error;
        if (!model->load(QStringLiteral(":/data/chatRecords.momd"), &error)) {
            qWarning().noquote() << QStringLiteral("Unresolved error %1, {}").arg(error);
            return nullptr;
        }
        m_managedObjectModel = std::move(model);
    }
    return m_managedObjectModel.get();
}

PersistentStoreCoordinator *AppDelegate::persistentStoreCoordinator()
{
    if (!m_persistentStoreCoordinator) {
        ManagedObjectModel *model = managedObjectModel();
        if (!model)
            return nullptr;
        auto coordinator = std::make_unique<PersistentStoreCoordinator>(*model);
        const QString store = applicationDocumentsDirectory() + QStringLiteral("/chatRecords.sqlite");
        QString error;
        if (!coordinator->addSQLiteStore(store, &error)) {
            qWarning().noquote() << QStringLiteral("Unresolved error %1, {store = \"%2\"}").arg(error, store);
            return nullptr;
        }
        m_persistentStoreCoordinator = std::move(coordinator);
    }
    return m_persistentStoreCoordinator.get();
}

ManagedObjectContext *AppDelegate::managedObjectContext()
{
    if (!m_managedObjectContext) {
        if (PersistentStoreCoordinator *coordinator = persistentStoreCoordinator())
            m_managedObjectContext = std::make_unique<ManagedObjectContext>(coordinator);
    }
    return m_managedObjectContext.get();
}

void AppDelegate::saveContext()
{
    if (!m_managedObjectContext || !m_managedObjectContext->hasChanges())
        return;
    QString error;
    if (!m_managedObjectContext->save(&error))
        qWarning().noquote() << QStringLiteral("Unresolved error %1, {}").arg(error);
}

void AppDelegate::reachabilityChanged(Reachability *monitor)
{
    if (!monitor)
        return;
    BussinessUtil::setInternetReachable(monitor->currentStatus() != Reachability::NotReachable);
    NotificationCenter::defaultCenter().post(QStringLiteral("reachability"));
}

QString AppDelegate::deviceTokenText(const QByteArray &deviceToken)
{
    QString text = PushRegistry::printedForm(deviceToken);
    while (text.startsWith(QLatin1Char('<')) || text.startsWith(QLatin1Char('>')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('<')) || text.endsWith(QLatin1Char('>')))
        text.chop(1);
    text.remove(QLatin1Char(' '));
    return text;
}

QString AppDelegate::pushUploadKey(const QString &tokenText)
{
    const QByteArray material =
        Environment::instance().setting(QString::fromLatin1(kPushKeySetting), QString::fromLatin1(kPushKeyDefault)).toUtf8();
    const QByteArray mac = QMessageAuthenticationCode::hash(tokenText.toUtf8(), material, QCryptographicHash::Sha256);
    // 12 bytes make exactly 16 Base64 characters.
    return QString::fromLatin1(mac.left(12).toBase64());
}

void AppDelegate::didRegisterForRemoteNotifications(const QByteArray &deviceToken)
{
    const QString token = deviceTokenText(deviceToken);
    const QString key = pushUploadKey(token);
    // "token=%@&key=%@": two parameters, so each value is encoded on its own and the key's
    // Base64 "+", "/" and "=" reach the server intact.
    const QString address = BussinessUtil::getFormatDataURLWithName(
        QStringLiteral("apns"), {QStringLiteral("token=") + token, QStringLiteral("key=") + key});
    // A new upload takes the slot; one still under way goes on (each is the delegate's
    // child and deletes itself when it ends).
    auto *request = new HttpRequest(QUrl(address), this);
    request->setDelegate(this);
    connect(request, &HttpRequest::ended, request, &QObject::deleteLater);
    m_httpRequest = request;
    request->startAsynchronous();
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &error)
{
    qWarning().noquote() << QStringLiteral("Error in registration. Error: %1").arg(error);
}

void AppDelegate::requestFinished(HttpRequest *request) { Q_UNUSED(request); }
void AppDelegate::requestFailed(HttpRequest *request) { Q_UNUSED(request); }

bool AppDelegate::handleOpenURL(const QUrl &url) { return WeChatKit::handleOpenURL(url, this); }

bool AppDelegate::openURL(const QUrl &url, const QString &sourceApplication)
{
    Q_UNUSED(sourceApplication);
    if (url.toString().contains(weChatAppId()))
        return WeChatKit::handleOpenURL(url, this);
    return WeiboKit::handleOpenURL(url, this);
}

void AppDelegate::onReq(const WeChatRequest &request) { Q_UNUSED(request); }
void AppDelegate::onResp(const WeChatResponse &response) { Q_UNUSED(response); }

void AppDelegate::didReceiveWeiboRequest(const WeiboRequest &request) { Q_UNUSED(request); }

void AppDelegate::didReceiveWeiboResponse(const WeiboResponse &response)
{
    if (response.kind != WeiboResponse::Authorize)
        return;
    // The result shows the status and the user id only; the token stays out of sight.
    auto *alert = new AlertView(QStringLiteral("认证结果"),
                                QStringLiteral("响应状态: %1\nresponse.userId: %2").arg(response.statusCode).arg(response.userID),
                                nullptr, QStringLiteral("确定"));
    alert->show();
}
