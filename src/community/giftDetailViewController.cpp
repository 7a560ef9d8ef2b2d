/*
 * Shows one gift pack (first-login, continuous-login or invite-friends, chosen by m_giftType)
 * fetched from the giftpack_op service with the stored login's uid and token, and lets the user
 * claim it. viewDidLoad looks up the outlets, sets the title and requests the pack.
 * requestFinished routes each reply by its tag to packReplied, claimReplied or reportReplied.
 * packReplied fills the texts and sets the claim button's tag and info, which then decide what
 * getGiftBtnAction does. drawGiftView builds the grid of gift tiles and queues the icons not yet
 * on disk; downloadImage fetches them through this screen's DownloadQueue, and iconFinished fills
 * the tiles waiting for each one.
 */
#include "giftDetailViewController.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "AccountLogin.h"
#include "AlertView.h"
#include "BottomSheet.h"
#include "BussinessUtil.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "EquipmentButton.h"
#include "GlobalFunctions.h"
#include "HttpRequest.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScrollView.h"
#include "TableViewCell.h"
#include "UserDefaults.h"
#include "ViewBorder.h"
#include "ViewCorners.h"
#include "imageLabelView.h"
#include "invitatedViewController.h"
#include "shareViewController.h"

namespace {

// Tags 1 to 3 serve three roles: the gift types, the pack requests and the claim button's tag.
// Tags 4 and 6 are the claims, and tag 5 is the invitation report. requestPack and packReplied
// index their op and key tables with 1 to 3, so those values must not move.
enum Tag { FirstTag = 1, ContinueTag = 2, InviteTag = 3, FirstClaimTag = 4, ReportTag = 5, ContinueClaimTag = 6 };

// The region label's text while no region is picked. getContinuesGiftAction refuses to claim while
// the label reads it, and also when the label is missing.
const QString kChooseRegion = QStringLiteral("选择大区");
const QColor kGrey(188, 188, 188);

// Class-wide slot for the icon queue of the most recently loaded screen. It is a QPointer, so it
// reads null once that queue is deleted.
QPointer<DownloadQueue> s_giftImageQueue;

QString defaultsText(const char *key)
{
    return UserDefaults::standard().stringValue(QString::fromLatin1(key));
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// An address read as a browser reads it: a blank or a Chinese character goes out escaped.
QUrl webAddress(const QString &address)
{
    return QUrl(address, QUrl::TolerantMode);
}

// Gives Undefined unless the body is a non-empty JSON object; "{}", "[]" and non-JSON bodies all
// give Undefined. claimReplied and reportReplied then stop without a message.
QJsonValue replyObject(HttpRequest *request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request->responseData());
    if (!doc.isObject() || doc.object().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return QJsonValue(doc.object());
}

// Keeps the width and ignores a null view, so callers can pass unguarded outlets.
void setHeight(QWidget *view, int height)
{
    if (view)
        view->resize(view->width(), height);
}

} // namespace

giftDetailViewController::giftDetailViewController(QObject *parent)
    : BaseViewController(QStringLiteral("giftDetailViewController"), parent)
{
}

giftDetailViewController::~giftDetailViewController()
{
    // Detaches the queue's delegate, then cancels everything it still holds, in that order, the
    // same as goBack does.
    if (m_queue) {
        m_queue->setDelegate(nullptr);
        m_queue->cancelAll();
    }
}

// Null when no screen's queue is alive, or after the owning screen's goBack.
DownloadQueue *giftDetailViewController::giftImageQueue()
{
    return s_giftImageQueue;
}

void giftDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    Button *share = setRightTitleButton(QStringLiteral("shareButton"), QStringLiteral("分享"));
    // The share button opens the bottom share sheet (rightBtnAction).
    connect(share, &Button::touchUpInside, this, [this] { rightBtnAction(); });

    // Outlets are found by object name, and any of them may be null, so every use below checks
    // them.
    m_tipsLabel = outlet<Label>(QStringLiteral("tipsLabel"));
    m_detailLabel = outlet<Label>(QStringLiteral("detailLabel"));
    m_codeLabel = outlet<Label>(QStringLiteral("codeLabel"));
    m_conditionLabel = outlet<Label>(QStringLiteral("conditionLabel"));
    m_getBtn = outlet<EquipmentButton>(QStringLiteral("getBtn"));
    m_getInviteBtn = outlet<EquipmentButton>(QStringLiteral("getInviteBtn"));
    m_giftView = outlet<QWidget>(QStringLiteral("giftView"));
    m_giftImageView = outlet<QWidget>(QStringLiteral("giftImageView"));
    m_conditionView = outlet<QWidget>(QStringLiteral("conditionView"));
    m_conditionBgImage = outlet<ImageView>(QStringLiteral("conditionBgImage"));
    m_theScrollView = outlet<ScrollView>(QStringLiteral("theScrollView"));
    m_townView = outlet<QWidget>(QStringLiteral("townView"));
    m_townTableView = outlet<TableView>(QStringLiteral("townTableView"));
    m_tapSelectTownView = outlet<QWidget>(QStringLiteral("tapSelectTownView"));
    m_toWnLabel = outlet<Label>(QStringLiteral("toWnLabel"));
    m_towntopLabel = outlet<Label>(QStringLiteral("towntopLabel"));
    // The gift panel's laid-out y is kept so that an invite reload moves the panel relative to the
    // layout, not to wherever it already sits.
    if (m_giftView)
        m_giftViewLayoutY = m_giftView->y();

    if (m_getBtn)
        connect(m_getBtn, &Button::touchUpInside, this, [this] { getGiftBtnAction(); });
    if (m_getInviteBtn)
        connect(m_getInviteBtn, &Button::touchUpInside, this, [this] { invitedInfoBtnAction(); });
    // The tap area acts only if it really is a Button; any other widget gets no action.
    if (auto *tap = qobject_cast<Button *>(m_tapSelectTownView.data()))
        connect(tap, &Button::touchUpInside, this, [this] { showTownAction(); });
    if (auto *ok = outlet<Button>(QStringLiteral("townOkBtn")))
        connect(ok, &Button::touchUpInside, this, [this] { getContinuesGiftAction(); });
    if (m_townTableView) {
        m_townTableView->setDataSource(this);
        m_townTableView->setDelegate(this);
    }

    // The gift grid and the condition background get the same grey one-pixel frame with rounded
    // corners.
    for (QWidget *panel : {m_giftImageView.data(), static_cast<QWidget *>(m_conditionBgImage.data())}) {
        if (!panel)
            continue;
        ViewBorder::apply(panel, 1, kGrey);
        ViewCorners::apply(panel, 10);
    }
    if (m_codeLabel) {
        ViewCorners::apply(m_codeLabel, 5);
        ViewBorder::apply(m_codeLabel, 1, kGrey);
    }

    // This screen's icon queue takes the class's slot.
    m_queue = new DownloadQueue(this);
    // A screen loaded later overwrites this, so the slot always names the newest queue.
    s_giftImageQueue = m_queue;

    // m_giftType must be set before the view loads, because it picks the title here and the
    // request in requestPack. A type outside 1 to 3 gets neither.
    switch (m_giftType) {
    case InviteTag:
        setTitle(QStringLiteral("邀请好友礼包"));
        if (m_tipsLabel) {
            m_tipsLabel->setText(QStringLiteral("发短信邀请您的好友下载【口袋霜岚传】，即可领取邀请好友礼包。"));
            m_tipsLabel->resize(m_tipsLabel->width(), m_tipsLabel->height() + 21);
        }
        break;
    case ContinueTag:
        setTitle(QStringLiteral("连续登录礼包"));
        // Days the hub knows of the signed-in account (from 1 on); none before its report.
        if (m_tipsLabel && m_continueloginDays > 0)
            m_tipsLabel->setText(QStringLiteral("您已连续第 %1 天登录【口袋霜岚传】").arg(m_continueloginDays));
        if (m_detailLabel) {
            m_detailLabel->setText(QStringLiteral("连续%1天登录可以获取《霜岚传》连续登录礼包哟").arg(m_mindays));
            m_detailLabel->show();
        }
        break;
    case FirstTag:
        setTitle(QStringLiteral("初次登录礼包"));
        break;
    default:
        break;
    }
    // Sent after the type-specific texts are set, so packReplied can overwrite them with the
    // server's state.
    requestPack();
}

// ---- Requests ---------------------------------------------------------------------------------

void giftDetailViewController::send(const QUrl &address, int tag)
{
    // Every request carries the stored login through stampLogin, reports back to this screen and
    // becomes its current request through setHttpRequest.
    auto *request = new HttpRequest(address);
    request->setTag(tag);
    AccountLogin::stampLogin(request);
    request->setDelegate(this);
    setHttpRequest(request);
    request->startAsynchronous();
}

void giftDetailViewController::requestPack()
{
    // Index 0 is unused, and the guard keeps the index within 1 to 3. For example, m_giftType 2
    // sends "op=login_continue" tagged 2, so packReplied looks for "ret_login_continue".
    static const char *const ops[] = {nullptr, "op=login_first", "op=login_continue", "op=msg_invite"};
    if (m_giftType < FirstTag || m_giftType > InviteTag)
        return;
    send(webAddress(BussinessUtil::getFormatDataURLWithName(
             QStringLiteral("giftpack_op"),
             {QString::fromLatin1(ops[m_giftType]), QStringLiteral("uid=") + defaultsText("friend_login_uid"),
              QStringLiteral("token=") + defaultsText("friend_login_token")})),
         m_giftType);
    // The progress is hidden again by packReplied, by requestFailed, or by requestFinished when
    // the login has changed.
    showProgress();
}

void giftDetailViewController::requestFinished(HttpRequest *request)
{
    // Asked with a login that is no longer the stored one: nothing of it is shown.
    if (!AccountLogin::isForStoredLogin(request)) {
        hideProgress();
        return;
    }
    switch (request->tag()) {
    case FirstTag:
    case ContinueTag:
    case InviteTag: packReplied(request); return;
    case FirstClaimTag:
    case ContinueClaimTag: claimReplied(request); return;
    case ReportTag: reportReplied(request); return;
    default: return;
    }
}

void giftDetailViewController::requestFailed(HttpRequest *request)
{
    // Tags outside 1 to 6 belong to other requests and are ignored. A failed pack request (1 to 3)
    // also hides the claim button. A failed claim or report only hides the progress.
    const int tag = request->tag();
    if (tag < FirstTag || tag > ContinueClaimTag)
        return;
    hideProgress();
    if (tag <= InviteTag && m_getBtn)
        m_getBtn->hide();
}

// ---- The pack ---------------------------------------------------------------------------------

void giftDetailViewController::packReplied(HttpRequest *request)
{
    hideProgress();
    const int tag = request->tag();
    const QJsonValue reply = replyObject(request);
    // These keys run parallel to requestPack's ops, and the tag here is always 1 to 3 because
    // requestFinished routes only those tags here.
    static const char *const keys[] = {nullptr, "ret_login_first", "ret_login_continue", "ret_msg_invite"};
    const QJsonValue pack = getObjectFromDict(reply, QString::fromLatin1(keys[tag]));
    if (getIntFromDict(reply, QStringLiteral("code")) != 1 || !pack.isObject()) {
        // Nothing can be claimed from a pack that did not arrive: its claim button goes
        // with the panels.
        for (QWidget *view : {m_giftView.data(), m_conditionView.data(), static_cast<QWidget *>(m_getBtn.data())})
            if (view)
                view->hide();
        return;
    }

    // A login pack is in one of three states. If a code was already issued, it is shown and the
    // button hides. Otherwise the pack is claimable: a first-login pack always, a continuous-login
    // pack only when it has a geturl. If neither holds, nothing can be claimed and the panel moves
    // up to y 60.
    if (tag == FirstTag || tag == ContinueTag) {
        const QString packName = tag == FirstTag ? QStringLiteral("初次登录礼包") : QStringLiteral("连续登录礼包");
        const QString key = getStringFromDict(pack, QStringLiteral("code"));
        const QString geturl = getStringFromDict(pack, QStringLiteral("geturl"));
        if (!key.isEmpty()) {
            if (m_tipsLabel)
                m_tipsLabel->setText(QStringLiteral("您已经获得了【%1】").arg(packName));
            if (m_detailLabel) {
                m_detailLabel->setText(QStringLiteral("    礼包码:"));
                m_detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                m_detailLabel->show();
            }
            if (m_codeLabel) {
                m_codeLabel->setText(QStringLiteral("  %1").arg(key));
                m_codeLabel->show();
            }
            if (m_getBtn)
                m_getBtn->hide();
        } else if (tag == FirstTag || !geturl.isEmpty()) {
            if (m_tipsLabel)
                m_tipsLabel->setText(QStringLiteral("您当前可领取【%1】").arg(packName));
            if (m_getBtn) {
                // The button keeps the pack type and the claim address. For first-login that
                // address is claimed directly. For continuous-login it goes to m_towntopLabel, and
                // the chosen region is appended to it later.
                m_getBtn->setTag(tag);
                m_getBtn->info = geturl;
                m_getBtn->show();
            }
            if (tag == ContinueTag && m_townTableView)
                ViewBorder::apply(m_townTableView, 1, QColor(211, 211, 211));
        } else {
            if (m_getBtn)
                m_getBtn->hide();
            if (m_giftView)
                m_giftView->move(m_giftView->x(), 60);
        }
    } else {
        // "invited" lists the invitations already made, and m_inviteCodeArray keeps it for
        // invitedInfoBtnAction. The pack's code becomes the button's info and later goes into the
        // SMS.
        const QJsonValue invited = getObjectFromDict(pack, QStringLiteral("invited"));
        m_inviteCodeArray = invited.isArray() ? invited.toArray() : QJsonArray();
        if (m_getBtn) {
            m_getBtn->setTitle(QStringLiteral("立即邀请"));
            m_getBtn->info = getStringFromDict(pack, QStringLiteral("code"));
            m_getBtn->setTag(InviteTag);
            m_getBtn->setEnabled(true);
            m_getBtn->show();
        }
        const int n = int(m_inviteCodeArray.size());
        if (n > 0) {
            // Once the invitations reach the maximum (or pass it), no more are sent; a reply
            // without a maximum limits nothing.
            const bool hasMax = !getObjectFromDict(pack, QStringLiteral("maxinvite")).isUndefined();
            // For example, with maxinvite 5, five invitations disable the button and four leave it
            // enabled.
            if (m_getBtn && hasMax && n >= getIntFromDict(pack, QStringLiteral("maxinvite")))
                m_getBtn->setEnabled(false);
            if (m_getInviteBtn) {
                m_getInviteBtn->setTitle(QStringLiteral("领取礼包"));
                m_getInviteBtn->show();
            }
            // Down 30 from where the layout has it, however often the pack is reloaded.
            if (m_giftView)
                m_giftView->move(m_giftView->x(), m_giftViewLayoutY + 30);
        } else if (m_getInviteBtn) {
            m_getInviteBtn->hide();
        }
    }

    // The condition wraps within 260 px at 15 px type. For example, text 40 px tall gives a label
    // 50 high, a condition view 100 high and a background 60 high.
    if (m_conditionLabel) {
        QFont font = m_conditionLabel->font();
        font.setPixelSize(15);
        m_conditionLabel->setFont(font);
        m_conditionLabel->setWordWrap(true);
        const QString condition = getStringFromDict(pack, QStringLiteral("condition"));
        m_conditionLabel->setText(condition);
        // The large bound leaves only the width to limit the text, so the height comes from the
        // wrapped lines.
        const int h = QFontMetrics(font).boundingRect(QRect(0, 0, 260, 100000), Qt::TextWordWrap, condition).height();
        m_conditionLabel->setGeometry(25, 35, 280, h + 10);
        setHeight(m_conditionView, h + 60);
        setHeight(m_conditionBgImage, h + 20);
    }
    const QJsonValue gifts = getObjectFromDict(pack, QStringLiteral("gift"));
    // A pack without a "gift" array clears the grid.
    m_giftArray = gifts.isArray() ? gifts.toArray() : QJsonArray();
    drawGiftView();
}

QList<imageLabelView *> giftDetailViewController::tiles() const
{
    if (!m_giftImageView)
        return {};
    // Only direct imageLabelView children count; the name labels moved onto the grid are Labels
    // and are not returned.
    return m_giftImageView->findChildren<imageLabelView *>(Qt::FindDirectChildrenOnly);
}

void giftDetailViewController::drawGiftView()
{
    if (!m_giftImageView)
        return;
    // The name labels are siblings of their tiles, not children, so they are deleted explicitly
    // before their tiles.
    for (imageLabelView *tile : tiles()) {
        delete tile->nameLabel();
        delete tile;
    }
    // Downloads already in flight for old tiles later find no entry in m_tilesByIcon and fill
    // nothing.
    m_downloadArray.clear();
    m_tilesByIcon.clear();

    const QString folder = CommonUtil::getAppImageDirectory();
    // The grid has three tiles per row, at x 30, 120 and 210, with rows 100 apart starting at y
    // 10. For example, gift 4 (j 4) goes in the second row (y 110), middle column (x 120).
    int rowY = 10;
    for (int j = 0; j < m_giftArray.size(); ++j) {
        const QJsonValue item = m_giftArray.at(j);
        if (j > 0 && j % 3 == 0)
            rowY += 100;
        auto *tile = new imageLabelView(m_giftImageView);
        tile->setObjectName(QStringLiteral("giftTile%1").arg(j));
        tile->setTag(j);
        tile->setGeometry(30 + 90 * (j % 3), rowY, 58, 90);
        if (Label *name = tile->nameLabel()) {
            // The label reads as the gift name, a space, an asterisk and the count.
            name->setText(QStringLiteral("%1 *%2")
                              .arg(getStringFromDict(item, QStringLiteral("gname")))
                              .arg(getIntFromDict(item, QStringLiteral("number"))));
            name->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64); font-size: 11px;"));
            name->setWordWrap(true);
            const QRect r = name->geometry();
            // The label is widened by 10 on each side and fixed at 34 high so two lines of name
            // fit.
            name->setGeometry(r.x() - 10, r.y(), r.width() + 20, 34);
            // The name reaches past the tile on both sides: it is drawn by the grid, where
            // it is not cut at the tile's edges, and goes with its tile.
            const QPoint at = name->mapTo(tile, QPoint(0, 0)) + tile->pos();
            name->setParent(m_giftImageView);
            name->move(at);
            connect(tile, &QObject::destroyed, name, &QObject::deleteLater);
        }
        // The icon is the file named after the address's last path component; only a plain
        // name is used, so an address can never reach outside the folder.
        const QString icon = getStringFromDict(item, QStringLiteral("icon"));
        const QString file = HttpRequest::cacheFileName(icon);
        // An icon without a usable file name gets neither a picture nor a download. A cached file
        // that is too large or does not decode is queued like a missing one.
        if (!file.isEmpty()) {
            QImage picture;
            QFile f(QDir(folder).filePath(file));
            if (f.size() <= kMaxIconBytes && f.open(QIODevice::ReadOnly))
                picture = HttpRequest::decodePicture(f.readAll());
            if (!picture.isNull() && tile->imageView()) {
                tile->imageView()->setImage(QPixmap::fromImage(picture));
            } else if (picture.isNull()) {
                // Each address enters m_downloadArray once, however many tiles share it, and every
                // such tile is listed under it.
                if (!m_tilesByIcon.contains(icon))
                    m_downloadArray.append(icon);
                m_tilesByIcon[icon].append(tile);
            }
        }
        tile->show();
        if (tile->nameLabel())
            tile->nameLabel()->show();
    }

    // Heights follow the last row's top. For example, four gifts give a last rowY of 110, a grid
    // 210 high and a gift panel 240 high.
    setHeight(m_giftImageView, rowY + 100);
    setHeight(m_giftView, rowY + 130);
    if (m_giftView && m_conditionView)
        m_conditionView->move(m_conditionView->x(), m_giftView->geometry().bottom() + 1 + 10);
    if (m_theScrollView && m_giftView && m_conditionView)
        m_theScrollView->setContentSize(
            QSize(320, m_giftView->height() + m_conditionView->height() + m_giftView->y() + 10));
    if (!m_downloadArray.isEmpty())
        downloadImage();
}

void giftDetailViewController::downloadImage()
{
    // After goBack there is no queue, and no icons are fetched.
    if (!m_queue)
        return;
    // Results arrive through the finished and failed signals connected to each request, not
    // through the queue's delegate.
    m_queue->setDelegate(nullptr);
    const QString folder = CommonUtil::getAppImageDirectory();
    QDir().mkpath(folder);
    for (const QString &icon : std::as_const(m_downloadArray)) {
        const QUrl url(icon);
        // Each address at most kIconTries times per screen, and never twice at once.
        if (!isWebAddress(url) || m_iconsInFlight.contains(icon) || m_iconTries.value(icon) >= kIconTries)
            continue;
        const QString file = HttpRequest::cacheFileName(icon);
        if (file.isEmpty())
            continue;
        // The try is counted before sending, so failed attempts use up the budget too. The
        // in-flight mark is cleared in iconFinished or iconFailed.
        m_iconTries[icon] += 1;
        m_iconsInFlight.insert(icon);
        auto *request = new HttpRequest(url);
        // The download writes to the file drawGiftView reads, so a later redraw finds the icon on
        // disk.
        request->setDownloadDestinationPath(QDir(folder).filePath(file));
        request->setTimeOutSeconds(20);
        request->setRequiresImage(true);
        request->setMaxResponseBytes(kMaxIconBytes);
        request->setUserInfo({{QStringLiteral("icon"), icon}});
        connect(request, &HttpRequest::finished, this, &giftDetailViewController::iconFinished);
        connect(request, &HttpRequest::failed, this, &giftDetailViewController::iconFailed);
        // Only the last request sent is kept here; goBack cancels it, and the queue's cancel
        // covers the rest.
        m_downLoadImagerequest = request;
        m_queue->addRequest(request);
    }
}

void giftDetailViewController::iconFinished(HttpRequest *request)
{
    // The icon goes into the tiles that wait for it; the rest of the grid stays as it is.
    const QString icon = request->userInfo().value(QStringLiteral("icon")).toString();
    m_iconsInFlight.remove(icon);
    const QImage image = request->responseImage();
    // An undecodable reply clears only the in-flight mark. Its tiles stay waiting and the address
    // stays queued, so a later downloadImage can retry it until kIconTries is reached.
    if (image.isNull())
        return;
    const QPixmap picture = QPixmap::fromImage(image);
    // take removes the entry, so each address fills its tiles once. The QPointers skip tiles
    // deleted by a redraw.
    for (const QPointer<imageLabelView> &tile : m_tilesByIcon.take(icon))
        if (tile && tile->imageView())
            tile->imageView()->setImage(picture);
    m_downloadArray.removeAll(icon);
}

void giftDetailViewController::iconFailed(HttpRequest *request)
{
    // A failure only frees the address for another try; the try stays counted.
    m_iconsInFlight.remove(request->userInfo().value(QStringLiteral("icon")).toString());
}

// ---- Claims -----------------------------------------------------------------------------------

void giftDetailViewController::getGiftBtnAction()
{
    if (!m_getBtn)
        return;
    // packReplied sets the tag, so the button does nothing until a pack has arrived.
    switch (m_getBtn->tag()) {
    case FirstTag:
        claim(webAddress(m_getBtn->info), FirstClaimTag);
        return;
    case ContinueTag:
        // A continuous-login claim needs a region first. The picker opens with the claim address
        // in m_towntopLabel, and the claim itself goes out from getContinuesGiftAction.
        if (m_townView) {
            ViewCorners::apply(m_townView, 10);
            ViewBorder::apply(m_townView, 1, Qt::white);
            m_townView->show();
            m_townView->raise();
        }
        for (QWidget *w : {static_cast<QWidget *>(m_townTableView.data()), m_tapSelectTownView.data()}) {
            if (!w)
                continue;
            ViewCorners::apply(w, 5);
            ViewBorder::apply(w, 1, kGrey);
        }
        if (m_towntopLabel)
            m_towntopLabel->setText(m_getBtn->info);
        return;
    case InviteTag:
        sendInvitation();
        return;
    default:
        return;
    }
}

void giftDetailViewController::showTownAction()
{
    if (m_townTableView) {
        // The list is reloaded each time it is shown, so it reflects m_townArray as it is then.
        m_townTableView->reloadData();
        m_townTableView->show();
        m_townTableView->raise();
    }
}

int giftDetailViewController::numberOfRows(TableView *, int)
{
    return int(m_townArray.size());
}

TableViewCell *giftDetailViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    // Reused cells keep the 17 px font, so the font is set only when a cell is created.
    auto *cell = tableView->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::StyleDefault, QStringLiteral("Cell"));
        QFont f = cell->textLabel()->font();
        f.setPixelSize(17);
        cell->textLabel()->setFont(f);
    }
    cell->setObjectName(QStringLiteral("townCell%1").arg(indexPath.row));
    cell->textLabel()->setText(getStringFromDict(m_townArray.at(indexPath.row), QStringLiteral("cname")));
    return cell;
}

void giftDetailViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    // Rows out of range are ignored. A picked row's name becomes the region, and the list closes.
    if (indexPath.row < 0 || indexPath.row >= m_townArray.size())
        return;
    if (m_toWnLabel)
        m_toWnLabel->setText(getStringFromDict(m_townArray.at(indexPath.row), QStringLiteral("cname")));
    tableView->hide();
}

void giftDetailViewController::getContinuesGiftAction()
{
    const QString region = m_toWnLabel ? m_toWnLabel->text() : kChooseRegion;
    if (region == kChooseRegion) {
        CommonUtil::showToast(QStringLiteral("请选择大区"));
        return;
    }
    if (m_townView)
        m_townView->hide();
    const QString address = m_towntopLabel ? m_towntopLabel->text() : QString();
    // The region is one query value: "&", "=", "#" or "+" in a name stay part of it.
    claim(webAddress(address + QStringLiteral("&city=") + QString::fromLatin1(QUrl::toPercentEncoding(region))),
          ContinueClaimTag);
}

void giftDetailViewController::claim(const QUrl &address, int tag)
{
    // The address that is checked is the one sent; one that is not a web address ends as
    // a refused claim.
    if (!isWebAddress(address)) {
        CommonUtil::showToast(QStringLiteral("发送失败"));
        return;
    }
    showProgress();
    send(address, tag);
}

void giftDetailViewController::claimReplied(HttpRequest *request)
{
    // A reply that is not an object ends silently, and a code other than 1 shows the failure
    // toast. Success shows the key and hides the button, so a claim cannot be sent twice.
    hideProgress();
    const QJsonValue reply = replyObject(request);
    if (reply.isUndefined())
        return;
    if (getIntFromDict(reply, QStringLiteral("code")) != 1) {
        CommonUtil::showToast(QStringLiteral("发送失败"));
        return;
    }
    if (m_tipsLabel)
        m_tipsLabel->setText(request->tag() == FirstClaimTag ? QStringLiteral("您已经获得了【初次登录礼包】")
                                                             : QStringLiteral("您已经获得了【连续登录礼包】"));
    if (m_detailLabel) {
        m_detailLabel->setText(QStringLiteral("礼包码:%1").arg(getStringFromDict(reply, QStringLiteral("key"))));
        m_detailLabel->show();
    }
    if (m_getBtn)
        m_getBtn->hide();
}

// ---- Invitations ------------------------------------------------------------------------------

void giftDetailViewController::sendInvitation()
{
    // The statistic is recorded on every attempt, even when the device cannot send texts.
    DBOperator::insertStatisticData(QStringLiteral("S040"));
    // The code is kept because the use report after sending needs it.
    m_code = m_getBtn ? m_getBtn->info : QString();
    if (SmsComposer::canSendText()) {
        auto *composer = new SmsComposer;
        composer->setObjectName(QStringLiteral("smsComposer"));
        composer->setBody(QStringLiteral("我在使用口袋霜岚传邀请好友获取礼包功能,邀请码：%1").arg(m_code));
        composer->setMessageComposeDelegate(this);
        presentViewController(composer, true);
    } else {
        auto *alert = new AlertView(QStringLiteral("提示信息"), QStringLiteral("该设备不支持短信发送!."), nullptr,
                                    QStringLiteral("确定"));
        alert->show();
    }
}

void giftDetailViewController::messageComposeViewController(SmsComposer *controller, Result result)
{
    switch (result) {
    // Only a sent message is reported (op use_ifcode with the code, tag 5). reportReplied then
    // reloads the pack, so the invitation count and the button's state refresh.
    case Sent:
        CommonUtil::showToast(QStringLiteral("发送成功"));
        send(webAddress(BussinessUtil::getFormatDataURLWithName(
                 QStringLiteral("giftpack_op"),
                 {QStringLiteral("op=use_ifcode"), QStringLiteral("uid=") + defaultsText("friend_login_uid"),
                  QStringLiteral("token=") + defaultsText("friend_login_token"), QStringLiteral("code=") + m_code})),
             ReportTag);
        break;
    case Failed:
        CommonUtil::showToast(QStringLiteral("发送失败"));
        break;
    case Cancelled:
        break;
    }
    // The composer is dismissed on every result, including a cancel.
    if (controller)
        controller->dismissViewControllerAnimated(false);
}

void giftDetailViewController::reportReplied(HttpRequest *request)
{
    hideProgress();
    const QJsonValue reply = replyObject(request);
    if (reply.isUndefined())
        return;
    // A successful report reloads the whole pack instead of patching the screen.
    if (getIntFromDict(reply, QStringLiteral("code")) == 1)
        requestPack();
    else
        CommonUtil::showToast(QStringLiteral("发送失败"));
}

void giftDetailViewController::invitedInfoBtnAction()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    auto *list = new invitatedViewController;
    // The list shows the invitations from the most recent pack reply.
    list->setInviteArray(m_inviteCodeArray);
    nav->pushViewController(list, true);
}

void giftDetailViewController::rightBtnAction()
{
    // The sheet shares the screen's title and a message built around it.
    auto *sheet = new shareViewController(QStringLiteral("shareViewController"));
    sheet->setTitle(title());
    sheet->setSendMessage(QStringLiteral("<%1>更多资讯，请关注口袋霜岚传！").arg(title()));
    BottomSheet::present(this, sheet, 160, 0.2);
}

// ---- Leaving ----------------------------------------------------------------------------------

void giftDetailViewController::goBack()
{
    // The last icon request is cut loose from its delegates and cancelled, then the queue is
    // cancelled and deleted later. The class slot is cleared only if it still holds this screen's
    // queue, so a newer screen's queue stays. With m_queue null, downloadImage and the destructor
    // do nothing.
    if (m_downLoadImagerequest)
        m_downLoadImagerequest->clearDelegatesAndCancel();
    if (m_queue) {
        m_queue->setDelegate(nullptr);
        m_queue->cancelAll();
        if (s_giftImageQueue == m_queue)
            s_giftImageQueue = nullptr;
        m_queue->deleteLater();
        m_queue = nullptr;
    }
    BaseViewController::goBack();
}
