#pragma once

#include <QPointer>

#include "BaseViewController.h"
#include "HttpRequestDelegate.h"

#include "Button.h"
#include "Label.h"
#include "TextField.h"
#include "Timer.h"

// "绑定手机": binds a mobile number to the game account with a code sent by text message.
// The button with tag 0 asks for a code (tag 1 "send_verify_msg") and then counts 60
// seconds down before another may be asked; the confirm button sends the code (tag 2
// "verify_code"). A binding stores the number the accepted code request was for and
// returns to the calendar.
//
// The bound number lives in "friend_phoneNum", with the account it belongs to in
// "friend_phoneNum_uid" (a number without one is the signed-in account's, see boundPhone). The number of the last code request the server accepted is kept
// (with its account) in "friend_phoneNum_asked" / "friend_phoneNum_asked_uid" until a
// binding succeeds, so that a binding on a later screen, or after a restart, stores it.
class boundViewController : public BaseViewController, public HttpRequestDelegate
{
    Q_OBJECT
public:
    enum Tag { SendVerifyTag = 1, VerifyCodeTag = 2 };
    static constexpr int kCountDownSeconds = 60;

    explicit boundViewController(const QString &nibName = QStringLiteral("boundViewController"), QObject *parent = nullptr);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void submitBtnAction(Button *button);
    void timeFireMethod();

    TextField *mobileField() const { return m_mobileField; }
    TextField *SCField() const { return m_SCField; }
    Button *submitBtn() const { return m_submitBtn; }
    Button *confirmBtn() const { return m_confirmBtn; }
    Label *promptLabel() const { return m_promptLabel; }
    int secondsCountDown() const { return m_secondsCountDown; }
    Timer *countDownTimer() const { return m_countDownTimer; }

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

    // The bound number of account uid ("" when none is stored for it). A number stored
    // without an account (by an earlier build) is filed under the signed-in account on the
    // first call for it, and so becomes that account's.
    static QString boundPhone(const QString &uid);
    static void storeBoundPhone(const QString &uid, const QString &phone);

private:
    void send(const QStringList &params, int tag, const QVariantMap &info = {});

    QPointer<TextField> m_mobileField;
    QPointer<TextField> m_SCField;
    QPointer<Button> m_submitBtn;
    QPointer<Button> m_confirmBtn;
    QPointer<Label> m_promptLabel;
    int m_secondsCountDown = 0;
    QPointer<Timer> m_countDownTimer;
};
