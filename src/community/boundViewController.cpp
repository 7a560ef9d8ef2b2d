/*
 * Binds a mobile number to the signed-in account with a code sent by text message. submitBtnAction
 * either asks for a code ("send_verify_msg", button tag 0, 11-character number) or sends the typed
 * code ("verify_code"). Both go through send, which appends the stored uid and token and stamps
 * the login. requestFinished drops replies that are not for the stored login. On an accepted code
 * request it records the asked number with its uid and starts a one-second repeating timer that
 * timeFireMethod counts down. On an accepted code it files the number under the account, clears
 * the asked keys and goes back. boundPhone and storeBoundPhone keep each number paired with its
 * owner uid in UserDefaults.
 */
#include "boundViewController.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "AccountLogin.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Label.h"
#include "TextField.h"
#include "Timer.h"
#include "UserDefaults.h"

namespace {

// Keys of the userInfo map a code request carries, so that the reply stores the number and uid as
// they were when the code was asked for.
const QString kPhoneKey = QStringLiteral("phone");
const QString kUidKey = QStringLiteral("uid");
// UserDefaults keys for the bound number and the uid that owns it; they are always written
// together by storeBoundPhone.
const QString kBoundPhone = QStringLiteral("friend_phoneNum");
const QString kBoundPhoneUid = QStringLiteral("friend_phoneNum_uid");
// The number and uid of the last code request the server accepted, cleared once a binding
// succeeds.
const QString kAskedPhone = QStringLiteral("friend_phoneNum_asked");
const QString kAskedPhoneUid = QStringLiteral("friend_phoneNum_asked_uid");

// Reads one string from the standard UserDefaults.
QString defaultsText(const QString &key)
{
    return UserDefaults::standard().stringValue(key);
}

} // namespace

QString boundViewController::boundPhone(const QString &uid)
{
    // Without this return, an empty uid would equal an empty stored owner and would be handed an
    // unowned number.
    if (uid.isEmpty())
        return QString();
    const QString owner = defaultsText(kBoundPhoneUid);
    const QString phone = defaultsText(kBoundPhone);
    // Earlier builds stored the number alone, for the one account they signed in. Such a
    // number is taken as the signed-in account's, once: it is filed under that account.
    if (owner.isEmpty() && !phone.isEmpty() && uid == defaultsText(QStringLiteral("friend_login_uid"))) {
        storeBoundPhone(uid, phone);
        return phone;
    }
    // A number filed under any other account yields an empty string, so a number never shows for
    // the wrong account.
    return owner == uid ? phone : QString();
}

// Writes the number first and then its owner. An empty phone with a uid records that the account
// has no number, as the calendar's sign-info reply does.
void boundViewController::storeBoundPhone(const QString &uid, const QString &phone)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(kBoundPhone, phone);
    defaults.setString(kBoundPhoneUid, uid);
}

boundViewController::boundViewController(const QString &nibName, QObject *parent) : BaseViewController(nibName, parent)
{
}

void boundViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("绑定手机"));
    m_mobileField = outlet<TextField>(QStringLiteral("mobileField"));
    m_SCField = outlet<TextField>(QStringLiteral("SCField"));
    m_submitBtn = outlet<Button>(QStringLiteral("submitBtn"));
    m_confirmBtn = outlet<Button>(QStringLiteral("confirmBtn"));
    m_promptLabel = outlet<Label>(QStringLiteral("promptLabel"));
    // Both buttons call submitBtnAction, whose tag check picks the operation; an outlet that
    // failed to load is skipped.
    for (Button *button : {m_submitBtn.data(), m_confirmBtn.data()})
        if (button)
            connect(button, &Button::clicked, this, [this, button] { submitBtnAction(button); });
}

void boundViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (m_mobileField)
        m_mobileField->becomeFirstResponder();
}

void boundViewController::send(const QStringList &params, int tag, const QVariantMap &info)
{
    // The caller's parameters come first; the stored login's id and token are always appended
    // last.
    QStringList all = params;
    all << QStringLiteral("id=") + defaultsText(QStringLiteral("friend_login_uid"))
        << QStringLiteral("token=") + defaultsText(QStringLiteral("friend_login_token"));
    auto *request = new HttpRequest(QUrl(BussinessUtil::getFormatDataURLWithName(QStringLiteral("userlogin"), all)));
    request->setTag(tag);
    request->setUserInfo(info);
    // Stamping pairs this request with the isForStoredLogin check in requestFinished.
    AccountLogin::stampLogin(request);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
}

void boundViewController::submitBtnAction(Button *button)
{
    if (!m_mobileField || !m_SCField)
        return;
    m_mobileField->resignFirstResponder();
    m_SCField->resignFirstResponder();
    // Only the button with tag 0 asks for a code. Any other tag, or a null button, sends the typed
    // code.
    if (button && button->tag() == 0) {
        const QString phone = m_mobileField->text();
        // Only the length is checked, not whether the characters are digits.
        if (phone.size() != 11) {
            CommonUtil::showToast(QStringLiteral("请输入正确的手机号码"));
            m_mobileField->becomeFirstResponder();
            return;
        }
        showProgress();
        // The phone and uid travel in userInfo, so edits to the field or a change of login before
        // the reply do not change what is stored.
        send({QStringLiteral("op=send_verify_msg"), QStringLiteral("phone=") + phone}, SendVerifyTag,
             {{kPhoneKey, phone}, {kUidKey, defaultsText(QStringLiteral("friend_login_uid"))}});
        return;
    }
    showProgress();
    // The code text goes out as typed, empty included; the server's reply decides.
    send({QStringLiteral("op=verify_code"), QStringLiteral("key=") + m_SCField->text()}, VerifyCodeTag);
}

void boundViewController::timeFireMethod()
{
    // Decrements before showing: starting from 60, the first tick shows "59 s", and on the tick
    // that reaches 0 the title is replaced by the retry text.
    --m_secondsCountDown;
    if (m_submitBtn)
        m_submitBtn->setTitle(QStringLiteral("%1 s").arg(m_secondsCountDown));
    // At zero the timer stops and the button is enabled again, so a new code can be asked for.
    if (m_secondsCountDown <= 0) {
        if (m_countDownTimer)
            m_countDownTimer->invalidate();
        if (m_submitBtn) {
            m_submitBtn->setTitle(QStringLiteral("重新请求验证码"));
            m_submitBtn->setEnabled(true);
        }
    }
}

void boundViewController::requestFinished(HttpRequest *request)
{
    // The overlay is hidden before the login check, so a dropped reply never leaves it up.
    hideProgress();
    // Asked for an account that is no longer signed in (or with an older token): its code,
    // its binding and its number are not the signed-in account's.
    if (!AccountLogin::isForStoredLogin(request))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    // isObject separates a body that is not a JSON object, which gets the fixed failure toast,
    // from an object whose code is not 1, which shows the server's msg.
    const bool isObject = doc.isObject();
    const QJsonObject reply = doc.object();
    const int code = getIntFromDict(reply, QStringLiteral("code"));
    if (request->tag() == SendVerifyTag) {
        if (!isObject) {
            CommonUtil::showToast(QStringLiteral("请求验证码失败，请稍后重试"));
        } else if (code == 1) {
            UserDefaults &defaults = UserDefaults::standard();
            // Written only on code 1, so these keys always hold the last request the server
            // accepted.
            defaults.setString(kAskedPhone, request->userInfo().value(kPhoneKey).toString());
            defaults.setString(kAskedPhoneUid, request->userInfo().value(kUidKey).toString());
            if (m_submitBtn)
                m_submitBtn->setEnabled(false);
            // The button stays disabled for kCountDownSeconds ticks. Any running timer is
            // invalidated first, so two timers never decrement the same counter.
            m_secondsCountDown = kCountDownSeconds;
            if (m_countDownTimer)
                m_countDownTimer->invalidate();
            // The timer belongs to the screen and stops with it.
            m_countDownTimer = Timer::scheduled(1000, true, this, [this] { timeFireMethod(); });
            CommonUtil::showToast(QStringLiteral("验证码已发送到手机，请稍候"));
        } else {
            CommonUtil::showToast(getStringFromDict(reply, QStringLiteral("msg")));
        }
        return;
    }
    if (request->tag() == VerifyCodeTag) {
        if (!isObject) {
            CommonUtil::showToast(QStringLiteral("验证码发送失败，请稍后重试"));
        } else if (code == 1) {
            // The number the code was sent for (the field may have been edited since, or the
            // code asked on an earlier screen); the typed one when none is kept.
            const QString uid = defaultsText(QStringLiteral("friend_login_uid"));
            // The kept number is used only when it was asked for the signed-in uid; otherwise the
            // field's current text is stored.
            QString phone = defaultsText(kAskedPhoneUid) == uid ? defaultsText(kAskedPhone) : QString();
            if (phone.isEmpty() && m_mobileField)
                phone = m_mobileField->text();
            if (!phone.isEmpty())
                storeBoundPhone(uid, phone);
            UserDefaults &defaults = UserDefaults::standard();
            // Cleared after the binding, so a later binding cannot reuse this number.
            defaults.setString(kAskedPhone, QString());
            defaults.setString(kAskedPhoneUid, QString());
            CommonUtil::showToast(QStringLiteral("手机绑定成功，可以开始签到啦"));
            goBack();
        } else {
            CommonUtil::showToast(getStringFromDict(reply, QStringLiteral("msg")));
        }
    }
}

void boundViewController::requestFailed(HttpRequest *request)
{
    hideProgress();
    // A failure only shows a toast; the countdown and the stored keys are left unchanged.
    if (request->tag() == SendVerifyTag)
        CommonUtil::showToast(QStringLiteral("请求验证码失败，请稍后重试"));
    else if (request->tag() == VerifyCodeTag)
        CommonUtil::showToast(QStringLiteral("验证码发送失败"));
}
