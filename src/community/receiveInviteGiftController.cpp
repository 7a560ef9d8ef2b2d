/*
 * Lets the player submit an invitation code: the text field starts with codeStr, and the region
 * table lists townArray, where a tap only puts the region's "cname" into the label. The send
 * button builds the "giftpack_op" address from the stored login uid and token plus the field's
 * text, then sends it asynchronously with the progress indicator shown. The request delegate calls
 * hide the indicator and report the outcome in a toast. Both setters must be called before the
 * view loads, because the field and the table are filled from them then.
 */
#include "receiveInviteGiftController.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "AccountLogin.h"
#include "BussinessUtil.h"
#include "Button.h"
#include "CommonUtil.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "Label.h"
#include "TableViewCell.h"
#include "TextField.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"

namespace {
// One identifier, used both to dequeue cells and to create new ones.
const QString kCellId = QStringLiteral("Cell");
}

receiveInviteGiftController::receiveInviteGiftController(QObject *parent)
    : BaseViewController(QStringLiteral("receiveInviteGiftController"), parent)
{
}

void receiveInviteGiftController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(QStringLiteral("特权礼包"));
    m_theTextField = outlet<TextField>(QStringLiteral("theTextField"));
    m_theTableView = outlet<TableView>(QStringLiteral("theTableView"));
    m_tapSelectTownView = outlet<QWidget>(QStringLiteral("tapSelectTownView"));
    m_townLabel = outlet<Label>(QStringLiteral("townLabel"));
    // Copied only here, so a later setCodeStr never reaches the field.
    if (m_theTextField)
        m_theTextField->setText(m_codeStr);
    if (m_theTableView) {
        ViewBorder::apply(m_theTableView, 1, QColor(211, 211, 211));
        ViewCorners::apply(m_theTableView, 5);
        m_theTableView->setDataSource(this);
        m_theTableView->setDelegate(this);
        // Rows come from townArray as it stands now; setting it later needs another reload.
        m_theTableView->reloadData();
    }
    // Without a "sendBtn" in the layout, nothing on the screen triggers the submission.
    if (auto *send = outlet<Button>(QStringLiteral("sendBtn")))
        connect(send, &Button::touchUpInside, this, [this] { sendBtnAction(); });
}

int receiveInviteGiftController::numberOfRows(TableView *, int)
{
    return int(m_townArray.size());
}

TableViewCell *receiveInviteGiftController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kCellId);
    if (!cell) {
        // The 17-pixel font is set only when a cell is created; reused cells keep it.
        cell = new TableViewCell(TableViewCell::StyleDefault, kCellId);
        QFont f = cell->textLabel()->font();
        f.setPixelSize(17);
        cell->textLabel()->setFont(f);
    }
    // The object name is renamed for each row it is bound to, so it always carries the current
    // row.
    cell->setObjectName(QStringLiteral("townCell%1").arg(indexPath.row));
    cell->textLabel()->setText(getStringFromDict(m_townArray.at(indexPath.row), QStringLiteral("cname")));
    return cell;
}

void receiveInviteGiftController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    // An out-of-range row leaves the label as it is.
    if (m_townLabel && indexPath.row >= 0 && indexPath.row < m_townArray.size())
        m_townLabel->setText(getStringFromDict(m_townArray.at(indexPath.row), QStringLiteral("cname")));
}

void receiveInviteGiftController::sendBtnAction()
{
    // Editing ends before the field's text is read into the address.
    if (m_theTextField)
        m_theTextField->resignFirstResponder();
    const UserDefaults &defaults = UserDefaults::standard();
    // Missing stored values give empty uid or token parameters, and without a field the code is
    // empty.
    const QString address = BussinessUtil::getFormatDataURLWithName(
        QStringLiteral("giftpack_op"),
        {QStringLiteral("op=msg_activate"), QStringLiteral("uid=") + defaults.stringValue(QStringLiteral("friend_login_uid")),
         QStringLiteral("token=") + defaults.stringValue(QStringLiteral("friend_login_token")),
         QStringLiteral("code=") + (m_theTextField ? m_theTextField->text() : QString())});
    // QUrl's StrictMode makes an address with characters it rejects come out invalid instead of
    // being repaired.
    auto *request = new HttpRequest(QUrl(address, QUrl::StrictMode));
    AccountLogin::stampLogin(request);
    request->setDelegate(this);
    // The request is kept in the base controller's request slot.
    setHttpRequest(request);
    request->startAsynchronous();
    showProgress();
}

void receiveInviteGiftController::requestFinished(HttpRequest *request)
{
    // The indicator is hidden before any check, so even a discarded answer does not leave it
    // showing.
    hideProgress();
    // Submitted with a login that is no longer the stored one: its answer is not this account's.
    if (!AccountLogin::isForStoredLogin(request))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    // An answer that is not a JSON object, or is an empty one, gives no toast at all.
    if (!doc.isObject() || doc.object().isEmpty())
        return;
    const QJsonValue reply(doc.object());
    // Only code 1 counts as success; with any other code the server's "msg" is appended, e.g.
    // "提交失败，x" for a msg of "x".
    if (getIntFromDict(reply, QStringLiteral("code")) == 1)
        CommonUtil::showToast(QStringLiteral("提交成功，您的好友可以领取礼包了"));
    else
        CommonUtil::showToast(QStringLiteral("提交失败，%1").arg(getStringFromDict(reply, QStringLiteral("msg"))));
}

void receiveInviteGiftController::requestFailed(HttpRequest *)
{
    hideProgress();
    // A transport failure gets a fixed retry message instead of the server's text.
    CommonUtil::showToast(QStringLiteral("提交失败，请稍后重试"));
}
