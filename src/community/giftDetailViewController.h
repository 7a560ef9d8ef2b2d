#pragma once

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "BaseViewController.h"
#include "HttpRequestDelegate.h"
#include "SmsComposer.h"
#include "TableView.h"

#include "DownloadQueue.h"
#include "EquipmentButton.h"
#include "ImageView.h"
#include "Label.h"
#include "ScrollView.h"
#include "imageLabelView.h"


// One privilege gift pack: 1 first login, 2 continuous login (claimed for a game region),
// 3 inviting friends (an invitation code sent by text message). Asks the content server
// ("giftpack_op") for the pack's state, condition and items, shows the items as icon tiles,
// claims the pack through the address the server hands out, sends and reports invitations,
// opens the invited list and shares the pack. Layout "giftDetailViewController".
//
// Requests by tag: 1-3 the pack (op=login_first, login_continue, msg_invite), 4 the
// first-login claim, 5 the invitation report (op=use_ifcode), 6 the continuous-login claim.
class giftDetailViewController : public BaseViewController,
                                 public HttpRequestDelegate,
                                 public TableViewDataSource,
                                 public TableViewDelegate,
                                 public SmsComposerDelegate
{
    Q_OBJECT
public:
    explicit giftDetailViewController(QObject *parent = nullptr);
    ~giftDetailViewController() override;

    void setGiftType(int type) { m_giftType = type; }
    void setContinueloginDays(int days) { m_continueloginDays = days; }
    void setMindays(int days) { m_mindays = days; }
    void setMaxInvite(int max) { m_maxInvite = max; }
    void setInvitedNum(int num) { m_invitedNum = num; }
    void setTownArray(const QJsonArray &towns) { m_townArray = towns; }
    int giftType() const { return m_giftType; }

    void viewDidLoad() override;
    void goBack() override;

    // Layout actions.
    void getGiftBtnAction();
    void showTownAction();
    void getContinuesGiftAction();
    void invitedInfoBtnAction();
    void rightBtnAction();

    void drawGiftView();
    void downloadImage();

    // Region list.
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override { return 30; }
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    void messageComposeViewController(SmsComposer *controller, Result result) override;
    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    // The screen class's one icon queue (null while no gift detail is open).
    static DownloadQueue *giftImageQueue();
    // Most fetches of one icon address by one screen.
    static constexpr int kIconTries = 2;
    // The largest icon file accepted.
    static constexpr qint64 kMaxIconBytes = 512 * 1024;

    Label *tipsLabel() const { return m_tipsLabel; }
    Label *detailLabel() const { return m_detailLabel; }
    Label *codeLabel() const { return m_codeLabel; }
    Label *conditionLabel() const { return m_conditionLabel; }
    EquipmentButton *getBtn() const { return m_getBtn; }
    EquipmentButton *getInviteBtn() const { return m_getInviteBtn; }
    QWidget *giftView() const { return m_giftView; }
    QWidget *giftImageView() const { return m_giftImageView; }
    QWidget *conditionView() const { return m_conditionView; }
    ScrollView *theScrollView() const { return m_theScrollView; }
    QWidget *townView() const { return m_townView; }
    TableView *townTableView() const { return m_townTableView; }
    Label *toWnLabel() const { return m_toWnLabel; }
    QList<imageLabelView *> tiles() const;
    QStringList downloadArray() const { return m_downloadArray; }
    QJsonArray inviteCodeArray() const { return m_inviteCodeArray; }
    QString code() const { return m_code; }

private:
    void requestPack();
    void send(const QUrl &address, int tag);
    void claim(const QUrl &address, int tag);
    void packReplied(HttpRequest *request);
    void claimReplied(HttpRequest *request);
    void reportReplied(HttpRequest *request);
    void sendInvitation();
    void iconFinished(HttpRequest *request);
    void iconFailed(HttpRequest *request);

    int m_giftType = 0;
    int m_continueloginDays = 0;
    int m_mindays = 0;
    int m_maxInvite = 0;
    int m_invitedNum = 0;
    QJsonArray m_townArray;

    QPointer<Label> m_tipsLabel, m_detailLabel, m_codeLabel, m_conditionLabel;
    QPointer<EquipmentButton> m_getBtn, m_getInviteBtn;
    QPointer<QWidget> m_giftView, m_giftImageView, m_conditionView;
    QPointer<ImageView> m_conditionBgImage;
    QPointer<ScrollView> m_theScrollView;
    QPointer<QWidget> m_townView, m_tapSelectTownView;
    QPointer<TableView> m_townTableView;
    QPointer<Label> m_toWnLabel, m_towntopLabel;
    int m_giftViewLayoutY = 0;

    QJsonArray m_giftArray;
    QStringList m_downloadArray;
    QJsonArray m_inviteCodeArray;
    QString m_code;
    QPointer<HttpRequest> m_downLoadImagerequest;
    QPointer<DownloadQueue> m_queue; // this screen's queue (the class slot may hold a newer one)
    QHash<QString, int> m_iconTries;   // icon address -> fetches started by this screen
    QSet<QString> m_iconsInFlight;
    QHash<QString, QList<QPointer<imageLabelView>>> m_tilesByIcon; // icon address -> tiles without it
};
