#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "AlertView.h"
#include "ApplicationDelegate.h"
#include "HttpRequestDelegate.h"
#include "WeChatKit.h"
#include "WeiboKit.h"

#include "HttpRequest.h"
#include "Reachability.h"
class ChatConnection;
class ClickUploader;
class socketDelegate;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class ViewController;
#include "Window.h"

// The application delegate: the launch steps and the first screen, the lifecycle
// notifications, the reachability flag, push-token upload and the URLs other apps open in
// this one. Every call arrives on the main thread.
class AppDelegate : public QObject,
                    public ApplicationDelegate,
                    public HttpRequestDelegate,
                    public WeChatKitDelegate,
                    public WeiboKitDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    Window *window() const { return m_window; }
    void setWindow(Window *window) { m_window = window; }
    // The request of the last push-token upload.
    HttpRequest *httpRequest() const { return m_httpRequest; }
    Reachability *internetReach() const { return m_internetReach; }

    // The click upload, started on every move to the background.
    void postUserClickRecord();

    // The application's delegate when it is an AppDelegate (the running app), else null.
    static AppDelegate *shared();
    // The chat connection and its operations (ChatConnection).
    ChatConnection *chatConnection() const { return m_connection; }
    void setSocketDelegate(socketDelegate *receiver);
    void setClient();
    void writeData(const QByteArray &data);
    bool clientConnectFlag();

    // The chat store: model "chatRecords", store "chatRecords.sqlite" in the documents
    // folder, one main-thread context; each made on first use. The context is null when the
    // store cannot be opened (logged).
    ManagedObjectModel *managedObjectModel();
    PersistentStoreCoordinator *persistentStoreCoordinator();
    ManagedObjectContext *managedObjectContext();
    static QString applicationDocumentsDirectory();
    // Saves the context when it exists and has unsaved changes.
    void saveContext();

    // ApplicationDelegate
    bool didFinishLaunching(const QVariantMap &options) override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void willTerminate() override;
    bool openURL(const QUrl &url, const QString &sourceApplication) override;
    bool handleOpenURL(const QUrl &url) override;
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const QString &error) override;

    // HttpRequestDelegate: the token upload's reply and failures are not examined.
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    // WeChatKitDelegate / WeiboKitDelegate
    void onReq(const WeChatRequest &request) override;
    void onResp(const WeChatResponse &response) override;
    void didReceiveWeiboRequest(const WeiboRequest &request) override;
    void didReceiveWeiboResponse(const WeiboResponse &response) override;

    // The monitor's change report.
    void reachabilityChanged(Reachability *monitor);

    // The guide counts as completed when "KEY_CURRENT_BEGINNER_VERSION" holds a non-empty
    // text equal to the client version.
    static bool isGuideCompletedForThisVersion();
    // The device token's printed form without brackets and blanks: 64 lower-case
    // hexadecimal digits for a 32-byte token.
    static QString deviceTokenText(const QByteArray &deviceToken);
    // The upload's authentication key: 16 Base64 characters built from the key material
    // setting and the token text.
    static QString pushUploadKey(const QString &tokenText);
    // The kits' configuration (settings with defaults).
    static QString weChatAppId();
    static QString weiboAppKey();

private:
    ViewController *makeFirstScreen(bool guideCompleted);
    void recordOpen();

    QPointer<Window> m_window;
    QPointer<HttpRequest> m_httpRequest;
    Reachability *m_internetReach = nullptr;
    ClickUploader *m_clickUploader = nullptr;
    ChatConnection *m_connection = nullptr;
    std::unique_ptr<ManagedObjectModel> m_managedObjectModel;
    std::unique_ptr<PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::unique_ptr<ManagedObjectContext> m_managedObjectContext;
};
