// The gift detail: pack states, the tile grid, claims, invitations, icons and leaving.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AlertView.h"
#include "BottomSheet.h"
#include "DownloadQueue.h"
#include "EquipmentButton.h"
#include "GiftTestSupport.h"
#include "ImageView.h"
#include "Outbox.h"
#include "ScreenGallery.h"
#include "ScrollView.h"
#include "SmsComposer.h"
#include "TableView.h"
#include "giftDetailViewController.h"
#include "imageLabelView.h"
#include "invitatedViewController.h"
#include "shareViewController.h"

namespace {

// Operation names indexed by gift type, so kOps[1], kOps[2] and kOps[3] name the pack requests of
// the first-login, continuous-login and invitation packs; the tests here pass only types 1 to 3 to
// open().
const char *const kOps[] = {"", "login_first", "login_continue", "msg_invite"};

// Builds the region list that setTownArray takes: one object per name under "cname", in input
// order. An empty name list gives an empty array, which open() replaces with two fixed regions.
QJsonArray towns(const QStringList &names)
{
    QJsonArray out;
    for (const QString &n : names)
        out.append(QJsonObject{{QStringLiteral("cname"), n}});
    return out;
}

// Each test opens one detail screen through open(), keeps it in detail, and then drives its
// buttons, table and delegate methods directly.
class giftDetailViewControllerTest : public GiftScreensFixture
{
protected:
    void SetUp() override
    {
        GiftScreensFixture::SetUp();
        // Runs after the base SetUp so every screen opened below finds an account signed in; the
        // later checks read keys and codes under account 10001.
        seedLogin();
    }
    // A pack of the type, answered with body (the stand-in's own pack when empty).
    giftDetailViewController *open(int type, const QByteArray &body = {}, const QJsonArray &regions = towns({}))
    {
        // Only a non-empty body overrides the reply for this type's operation. With the default
        // empty body the server answers with the pack it holds for the account, which the claim
        // and invitation tests rely on.
        if (!body.isEmpty())
            gifts()->setOpReply(QString::fromLatin1(kOps[type]), body);
        // The setters below must come before pushed() and view(), because view() sends the pack
        // request chosen by the gift type.
        auto *screen = qobject_cast<giftDetailViewController *>(ScreenRegistry::create(QStringLiteral("giftDetailViewController")));
        EXPECT_TRUE(screen);
        screen->setGiftType(type);
        // Eight login days against a minimum of seven: the "not yet" tip shows the 8, and the
        // continuous claim button in ClaimingBothPacks depends on 8 ≥ 7.
        screen->setContinueloginDays(8);
        screen->setMindays(7);
        // An empty regions argument (the default) gets two fixed region names, so tests that
        // ignore regions still see a two-row table.
        screen->setTownArray(regions.isEmpty() ? towns({QStringLiteral("电信一区·赤壁"), QStringLiteral("网通一区·长坂坡")}) : regions);
        detail = pushed(screen);
        // The count is taken before view(), so waitForOp waits for one new request of this type
        // and does not pass on a request from an earlier case in the same test.
        const int before = opCount(QString::fromLatin1(kOps[type]));
        detail->view();
        EXPECT_TRUE(waitForOp(QString::fromLatin1(kOps[type]), before + 1));
        EXPECT_TRUE(settled(detail));
        return detail;
    }
    // Wraps fields under the reply key beside a top-level code of 1, e.g. pack("ret_login_first",
    // f) gives {"code":1,"ret_login_first":f}. The malformed rows in PackStates change exactly
    // these two parts.
    static QByteArray pack(const char *key, const QJsonObject &fields)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QString::fromLatin1(key), fields}}).toJson();
    }
    // The n entries share one name and are numbered i+1, so tile j's label ends in "*" followed by
    // j+1. The icon defaults to gift_exp.png on the content server.
    QJsonArray items(int n, const QString &icon = QString())
    {
        QJsonArray out;
        for (int i = 0; i < n; ++i)
            out.append(QJsonObject{{QStringLiteral("gname"), QStringLiteral("经验丹")},
                                   {QStringLiteral("number"), i + 1},
                                   {QStringLiteral("icon"), icon.isEmpty() ? url(StandinServer::Content) + QStringLiteral("/images/gift_exp.png") : icon}});
        return out;
    }
    // A QPointer, so LeavingCancelsTheRequestAndTheIcons and others can see a deleted screen as
    // null; each open() overwrites it.
    QPointer<giftDetailViewController> detail;
};

} // namespace

TEST_F(giftDetailViewControllerTest, PackStates)
{
    const QString claim = url(StandinServer::Content) + QStringLiteral("/giftpack/claim?pack=x");
    const QJsonArray two = QJsonArray{QJsonObject{{"uid", "10002"}, {"key", "K1"}}, QJsonObject{{"uid", "10003"}, {"key", "K2"}}};
    struct Case
    {
        const char *name;
        int type;
        QByteArray body;
        QString tips;
        bool getBtnShown;
        int tag;
        QString info;
        bool enabled;
        bool inviteBtnShown;
        // Expected gift panel y: 116 for most shown packs, 60 for the continuous pack not yet
        // earned, and 146 (30 more) when the invited list is non-empty and the invite button
        // appears.
        int giftY; // -1: the pack panel is hidden
        // Expected code label text for packs already obtained, including its two leading blanks;
        // empty means the label is not checked.
        QString code;
    };
    // In the invite rows the claim button is disabled once the invited count reaches or passes
    // maxinvite (2 of 2, 2 of 1), and it stays enabled when maxinvite is absent. A non-list
    // "invited" or "gift" counts as empty. Every malformed reply (code 0, code as a list, no ret_
    // key, {}, HTML) hides both panels and the claim button.
    const Case cases[] = {
        {"first, can claim", 1, pack("ret_login_first", {{"code", ""}, {"geturl", claim}, {"condition", "c"}, {"gift", items(1)}}),
         QStringLiteral("您当前可领取【初次登录礼包】"), true, 1, claim, true, false, 116, QString()},
        {"first, obtained", 1, pack("ret_login_first", {{"code", "SL-1"}, {"geturl", ""}, {"condition", "c"}, {"gift", items(1)}}),
         QStringLiteral("您已经获得了【初次登录礼包】"), false, 0, QString(), true, false, 116, QStringLiteral("  SL-1")},
        {"continue, can claim", 2, pack("ret_login_continue", {{"code", ""}, {"geturl", claim}, {"condition", "c"}, {"gift", items(2)}}),
         QStringLiteral("您当前可领取【连续登录礼包】"), true, 2, claim, true, false, 116, QString()},
        {"continue, obtained", 2, pack("ret_login_continue", {{"code", "SL-2"}, {"geturl", claim}, {"condition", "c"}, {"gift", items(2)}}),
         QStringLiteral("您已经获得了【连续登录礼包】"), false, 0, QString(), true, false, 116, QStringLiteral("  SL-2")},
        {"continue, not yet", 2, pack("ret_login_continue", {{"code", ""}, {"geturl", ""}, {"condition", "c"}, {"gift", items(2)}}),
         QStringLiteral("您已连续第 8 天登录【口袋霜岚传】"), false, 0, QString(), true, false, 60, QString()},
        {"invite, nobody", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", QJsonArray()}, {"maxinvite", 5}, {"condition", "c"}, {"gift", items(2)}}),
         QStringLiteral("发短信邀请您的好友下载【口袋霜岚传】，即可领取邀请好友礼包。"), true, 3, QStringLiteral("YQ1"), true, false, 116, QString()},
        {"invite, two of five", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", two}, {"maxinvite", 5}, {"condition", "c"}, {"gift", items(2)}}),
         QStringLiteral("发短信邀请您的好友下载【口袋霜岚传】，即可领取邀请好友礼包。"), true, 3, QStringLiteral("YQ1"), true, true, 146, QString()},
        {"invite, max reached", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", two}, {"maxinvite", 2}, {"condition", "c"}, {"gift", items(2)}}),
         QString(), true, 3, QStringLiteral("YQ1"), false, true, 146, QString()},
        {"invite, above max", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", two}, {"maxinvite", 1}, {"condition", "c"}, {"gift", items(2)}}),
         QString(), true, 3, QStringLiteral("YQ1"), false, true, 146, QString()},
        {"invite, no max", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", two}, {"condition", "c"}, {"gift", items(2)}}),
         QString(), true, 3, QStringLiteral("YQ1"), true, true, 146, QString()},
        {"invite, invited not a list", 3, pack("ret_msg_invite", {{"code", "YQ1"}, {"invited", "x"}, {"maxinvite", 5}, {"condition", "c"}, {"gift", "x"}}),
         QString(), true, 3, QStringLiteral("YQ1"), true, false, 116, QString()},
        {"code 0", 1, "{\"code\":0,\"ret_login_first\":{\"code\":\"\"}}", QString(), false, 0, QString(), true, false, -1, QString()},
        {"code as a list", 2, "{\"code\":[1],\"ret_login_continue\":{\"code\":\"\"}}", QString(), false, 0, QString(), true, false, -1, QString()},
        {"no ret_", 3, "{\"code\":1}", QString(), false, 0, QString(), true, false, -1, QString()},
        {"empty object", 1, "{}", QString(), false, 0, QString(), true, false, -1, QString()},
        {"not JSON", 2, "<html>维护</html>", QString(), false, 0, QString(), true, false, -1, QString()},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh window and cleared replies, so no screen or override from the
        // previous case carries over.
        makeWindow(480);
        gifts()->clearOpReplies();
        ASSERT_TRUE(open(c.type, c.body)) << c.name;
        // Indexed by type like kOps. The malformed rows check it too, so the title follows the
        // type even when the pack never arrives.
        const QString title[] = {QString(), QStringLiteral("初次登录礼包"), QStringLiteral("连续登录礼包"), QStringLiteral("邀请好友礼包")};
        EXPECT_EQ(detail->title(), title[c.type]) << c.name;
        // An empty expected tip means the tip is not checked, as in the max-reached and malformed
        // rows.
        if (!c.tips.isEmpty())
            EXPECT_EQ(text(detail->tipsLabel()), c.tips) << c.name;
        EXPECT_EQ(c.giftY < 0, detail->giftView()->isHidden()) << c.name;
        EXPECT_EQ(c.giftY < 0, detail->conditionView()->isHidden()) << c.name;
        // A pack that did not arrive leaves no claim button to tap.
        EXPECT_EQ(!detail->getBtn()->isHidden(), c.getBtnShown) << c.name;
        // A hidden panel has no layout worth checking, so the rest of the case is skipped.
        if (c.giftY < 0)
            continue;
        EXPECT_EQ(detail->giftView()->y(), c.giftY) << c.name;
        if (c.getBtnShown) {
            EXPECT_EQ(detail->getBtn()->tag(), c.tag) << c.name;
            EXPECT_EQ(detail->getBtn()->info, c.info) << c.name;
            EXPECT_EQ(detail->getBtn()->isEnabled(), c.enabled) << c.name;
        }
        // For invitations the main button reads the same in every row; the second button appears
        // only when someone has been invited.
        if (c.type == 3) {
            EXPECT_EQ(detail->getBtn()->text(), QStringLiteral("立即邀请")) << c.name;
            EXPECT_EQ(!detail->getInviteBtn()->isHidden(), c.inviteBtnShown) << c.name;
            if (c.inviteBtnShown)
                EXPECT_EQ(detail->getInviteBtn()->text(), QStringLiteral("领取礼包")) << c.name;
        }
        // Only obtained packs set c.code. The detail label then carries just the prefix, with four
        // leading spaces, and the key sits in the separate code label.
        if (!c.code.isEmpty()) {
            EXPECT_EQ(text(detail->detailLabel()), QStringLiteral("    礼包码:")) << c.name;
            EXPECT_EQ(text(detail->codeLabel()), c.code) << c.name;
            EXPECT_FALSE(detail->codeLabel()->isHidden()) << c.name;
        }
    }

    // A failed pack request hides the claim button, without a word.
    makeWindow(480);
    gifts()->clearOpReplies();
    gifts()->setOpFault(QStringLiteral("login_first"), StandinFault::Fail);
    // Firing the toast timer first means the empty toast() below reflects only what this failed
    // open produced.
    Toast::fireTimer();
    ASSERT_TRUE(open(1));
    EXPECT_TRUE(detail->getBtn()->isHidden());
    EXPECT_EQ(toast(), QString());
}

// Tiles are 58×90, placed in columns at x 30, 120 and 210 (a step of 90) and rows at y 10 and 110
// (a step of 100).
TEST_F(giftDetailViewControllerTest, TheGridGrowsByRowsOfThree)
{
    struct Case
    {
        int n;
        int imageHeight, giftHeight;
        QList<QPoint> at;
    };
    // The image area is one row high (110) even with no items and grows by 100 per extra row, and
    // the gift panel is always 30 taller. For example, 4 items put tile 3 at (30,110) with heights
    // 210 and 240.
    const Case cases[] = {
        {0, 110, 140, {}},
        {1, 110, 140, {{30, 10}}},
        {3, 110, 140, {{30, 10}, {120, 10}, {210, 10}}},
        {4, 210, 240, {{30, 10}, {120, 10}, {210, 10}, {30, 110}}},
    };
    for (const Case &c : cases) {
        makeWindow(480);
        gifts()->clearOpReplies();
        ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", ""}, {"condition", "每个账号限领一次。"}, {"gift", items(c.n)}})));
        const QList<imageLabelView *> tiles = detail->tiles();
        ASSERT_EQ(tiles.size(), c.n);
        for (int j = 0; j < c.n; ++j) {
            // Tiles are found by the object name giftTile<j> under the image area, and each tile's
            // tag equals its index.
            imageLabelView *tile = detail->giftImageView()->findChild<imageLabelView *>(QStringLiteral("giftTile%1").arg(j));
            ASSERT_TRUE(tile);
            EXPECT_EQ(tile->tag(), j);
            EXPECT_EQ(tile->geometry(), QRect(c.at[j], QSize(58, 90))) << c.n << " " << j;
            EXPECT_EQ(tile->nameLabel()->text(), QStringLiteral("经验丹 *%1").arg(j + 1));
        }
        EXPECT_EQ(detail->giftImageView()->height(), c.imageHeight) << c.n;
        EXPECT_EQ(detail->giftView()->height(), c.giftHeight) << c.n;
        // The condition panel sits 10 below the gift panel. The scroll content height is gift y
        // plus gift height plus condition height plus 10, and its width is 320.
        EXPECT_EQ(detail->conditionView()->y(), detail->giftView()->y() + c.giftHeight + 10) << c.n;
        EXPECT_EQ(detail->theScrollView()->contentSize(),
                  QSize(320, c.giftHeight + detail->conditionView()->height() + detail->giftView()->y() + 10));
        EXPECT_EQ(detail->conditionLabel()->geometry().topLeft(), QPoint(25, 35));
    }
}

TEST_F(giftDetailViewControllerTest, ClaimingBothPacks)
{
    // The first-login pack through the stand-in's own address.
    ASSERT_TRUE(open(1));
    ASSERT_FALSE(detail->getBtn()->isHidden());
    // After a live claim the key is appended to the detail label itself, unlike an already
    // obtained pack, where it goes to the separate code label.
    detail->getBtn()->click();
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack/claim")));
    ASSERT_TRUE(waitFor([&] { return detail->getBtn()->isHidden(); }));
    EXPECT_EQ(text(detail->tipsLabel()), QStringLiteral("您已经获得了【初次登录礼包】"));
    EXPECT_EQ(text(detail->detailLabel()), QStringLiteral("礼包码:") + gifts()->claimedKey(QStringLiteral("10001"), QStringLiteral("first")));

    // The continuous pack: no region, then a region whose name holds "&" and "=".
    makeWindow(480);
    // Clearing the requests makes waitForRequests and sent() see only this screen's claim.
    standin().clearRequests();
    // The "&", "=", "#" and "+" check that the region travels as one intact parameter: sent() must
    // return exactly this name.
    const QString odd = QStringLiteral("电信&一区=赤壁 #1+");
    ASSERT_TRUE(open(2, {}, towns({odd, QStringLiteral("网通一区·长坂坡")})));
    ASSERT_FALSE(detail->getBtn()->isHidden()); // eight days of seven
    // For the continuous pack the click opens the region chooser and sends nothing yet; the label
    // shows its placeholder.
    detail->getBtn()->click();
    ASSERT_FALSE(detail->townView()->isHidden());
    EXPECT_EQ(text(detail->toWnLabel()), QStringLiteral("选择大区"));
    Toast::fireTimer();
    // Submitting with no region chosen only toasts, and the chooser stays open.
    detail->getContinuesGiftAction();
    EXPECT_EQ(toast(), QStringLiteral("请选择大区"));
    EXPECT_FALSE(detail->townView()->isHidden());
    detail->showTownAction();
    ASSERT_FALSE(detail->townTableView()->isHidden());
    EXPECT_EQ(detail->townTableView()->numberOfRows(0), 2);
    detail->didSelectRow(detail->townTableView(), IndexPath::forRow(0, 0));
    EXPECT_TRUE(detail->townTableView()->isHidden());
    EXPECT_EQ(text(detail->toWnLabel()), odd);
    Toast::fireTimer();
    // With a region chosen, submitting closes the chooser and sends the claim.
    detail->getContinuesGiftAction();
    EXPECT_TRUE(detail->townView()->isHidden());
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack/claim")));
    EXPECT_EQ(sent(QStringLiteral("giftpack/claim"), QStringLiteral("city")), QStringList{odd});
    ASSERT_TRUE(settled(detail));
    EXPECT_EQ(toast(), QStringLiteral("发送失败")); // the stand-in knows no such region

    // A known region; then replies of other shapes.
    const auto claimWith = [&](const QByteArray &reply, int row) {
        if (!reply.isNull())
            standin().setReply(QStringLiteral("giftpack/claim"), reply);
        Toast::show(QStringLiteral("·")); // a mark: any toast of the claim replaces it
        const int before = int(standin().requestsFor(QStringLiteral("giftpack/claim")).size());
        detail->getBtn()->show();
        detail->getBtn()->click();
        detail->showTownAction();
        detail->didSelectRow(detail->townTableView(), IndexPath::forRow(row, 0));
        detail->getContinuesGiftAction();
        EXPECT_TRUE(waitForRequests(QStringLiteral("giftpack/claim"), before + 1));
        EXPECT_TRUE(settled(detail));
        waitFor([] { return false; }, 50);
        return Toast::lastText() == QStringLiteral("·") ? QString() : Toast::lastText();
    };
    // (the stand-in refuses the odd region, so the replaced answers claim nothing)
    EXPECT_EQ(claimWith("{\"code\":0,\"msg\":\"x\"}", 0), QStringLiteral("发送失败"));
    EXPECT_EQ(claimWith("", 0), QString());
    EXPECT_EQ(claimWith("<html>", 0), QString());
    EXPECT_EQ(claimWith("{}", 0), QString());
    // Clearing the override restores the server's own answer. Row 1 picks the second region, which
    // the server accepts, so this claim succeeds.
    standin().clearReply(QStringLiteral("giftpack/claim"));
    EXPECT_EQ(claimWith(QByteArray(), 1), QString());
    EXPECT_TRUE(detail->getBtn()->isHidden());
    EXPECT_EQ(text(detail->tipsLabel()), QStringLiteral("您已经获得了【连续登录礼包】"));
    EXPECT_EQ(text(detail->detailLabel()),
              QStringLiteral("礼包码:") + gifts()->claimedKey(QStringLiteral("10001"), QStringLiteral("continue")));
}

TEST_F(giftDetailViewControllerTest, AClaimAddressThatIsNotTheWebIsNotRequested)
{
    // The geturl uses the file scheme, not http, and the claim click is expected to refuse it
    // before any request.
    ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", "file:///etc/passwd"}, {"condition", "c"}, {"gift", items(0)}})));
    // Cleared after open() so the pack load is not counted in the final empty check.
    standin().clearRequests();
    Toast::fireTimer();
    detail->getBtn()->click();
    EXPECT_FALSE(detail->progressOverlay());
    EXPECT_FALSE(detail->getBtn()->isHidden());
    EXPECT_EQ(toast(), QStringLiteral("发送失败"));
    // The 100 ms wait gives a late request time to show up before checking that none was made.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(standin().requests().isEmpty());
}

TEST_F(giftDetailViewControllerTest, AClaimAddressWithABlankGoesOutEscapedAndClaims)
{
    // The stand-in's own claim address, as the server would hand it out with a blank in it.
    ASSERT_TRUE(open(1));
    // The address comes from the server's own pack and carries its ticket, so the claim below can
    // still succeed once the extra parameter is added.
    const QString address = detail->getBtn()->info;
    ASSERT_TRUE(address.contains(QStringLiteral("ticket=")));
    const QString spaced = address + QStringLiteral("&from=gift hub");
    makeWindow(480);
    ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", spaced}, {"condition", "c"}, {"gift", items(0)}})));
    detail->getBtn()->click();
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack/claim")));
    const StandinRequest claim = standin().requestsFor(QStringLiteral("giftpack/claim")).first();
    EXPECT_EQ(claim.queryValue(QStringLiteral("from")), QStringLiteral("gift hub"));
    ASSERT_TRUE(detail->httpRequest());
    // The blank must leave the screen as %20, and the server decodes it back to "gift hub"; the
    // claim still goes through afterwards.
    EXPECT_TRUE(detail->httpRequest()->url().toEncoded().endsWith("&from=gift%20hub")) << detail->httpRequest()->url().toEncoded().constData();
    ASSERT_TRUE(waitFor([&] { return detail->getBtn()->isHidden(); }));
    EXPECT_EQ(text(detail->tipsLabel()), QStringLiteral("您已经获得了【初次登录礼包】"));
    EXPECT_EQ(text(detail->detailLabel()), QStringLiteral("礼包码:") + gifts()->claimedKey(QStringLiteral("10001"), QStringLiteral("first")));
}

TEST_F(giftDetailViewControllerTest, AnArrivingIconFillsOnlyItsOwnTiles)
{
    // Many tiles, a few icons: each arrival sets the tiles of its icon, the grid stays.
    const QString base = url(StandinServer::Content) + QStringLiteral("/images/");
    const QStringList icons = {base + "gift_exp.png", base + "gift_silver.png", base + "missing.png"};
    QJsonArray gift;
    // 300 tiles share three icons in turn, so tiles with i % 3 == 2 point at an icon the server
    // does not have.
    for (int i = 0; i < 300; ++i)
        gift.append(QJsonObject{{"gname", "宝石"}, {"number", 1}, {"icon", icons[i % 3]}});
    ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", ""}, {"condition", "c"}, {"gift", gift}})));
    // QPointers detect whether an arriving icon rebuilt the grid: a deleted tile reads as null.
    QList<QPointer<imageLabelView>> before;
    for (imageLabelView *tile : detail->tiles())
        before << tile;
    ASSERT_EQ(before.size(), 300);
    ASSERT_TRUE(waitFor([&] { return giftDetailViewController::giftImageQueue()->operationCount() == 0; }));
    for (int i = 0; i < before.size(); ++i) {
        ASSERT_TRUE(before[i]) << i; // the same tile, not a new grid
        EXPECT_EQ(before[i]->imageView()->image().isNull(), i % 3 == 2) << i;
    }
    // Although 100 tiles use the missing icon, its address appears once and is the only entry.
    EXPECT_EQ(detail->downloadArray(), QStringList{icons[2]});
}

TEST_F(giftDetailViewControllerTest, InvitationsGoBySmsAndAreReported)
{
    // Cleared so the single sent text below is the only outbox record.
    Outbox::clear();
    ASSERT_TRUE(open(3));
    const QString code = gifts()->invitationCode(QStringLiteral("10001"));
    ASSERT_EQ(detail->getBtn()->info, code);

    // Cancelled: nothing sent, nothing shown.
    detail->getBtn()->click();
    // Clicking with texting available presents the composer, with the invitation code at the end
    // of its body.
    auto *composer = qobject_cast<SmsComposer *>(detail->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), QStringLiteral("我在使用口袋霜岚传邀请好友获取礼包功能,邀请码：") + code);
    // Cancelling dismisses the composer without a toast and without reporting the code.
    composer->cancel();
    EXPECT_FALSE(detail->presentedViewController());
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(opCount(QStringLiteral("use_ifcode")), 0);

    // Sent: in the outbox, reported with the code, and the pack reloaded.
    detail->getBtn()->click();
    composer = qobject_cast<SmsComposer *>(detail->presentedViewController());
    ASSERT_TRUE(composer);
    const int loads = opCount(QStringLiteral("msg_invite"));
    // Sending toasts success, leaves one record in the outbox, reports the code through
    // use_ifcode, and then reloads the invitation pack.
    composer->send();
    EXPECT_EQ(toast(), QStringLiteral("发送成功"));
    ASSERT_EQ(Outbox::records(QStringLiteral("sms")).size(), 1);
    EXPECT_TRUE(Outbox::records(QStringLiteral("sms")).first().value("body").toString().endsWith(code));
    ASSERT_TRUE(waitForOp(QStringLiteral("use_ifcode")));
    EXPECT_EQ(sent(QStringLiteral("giftpack_op"), QStringLiteral("code"), QStringLiteral("use_ifcode")), QStringList{code});
    ASSERT_TRUE(waitForOp(QStringLiteral("msg_invite"), loads + 1));
    EXPECT_EQ(gifts()->reportedCodes(QStringLiteral("10001")), QStringList{code});

    // A refused report and a failed composer each say "发送失败".
    gifts()->setOpReply(QStringLiteral("use_ifcode"), "{\"code\":0}");
    Toast::fireTimer();
    detail->messageComposeViewController(nullptr, SmsComposerDelegate::Sent);
    ASSERT_TRUE(waitForOp(QStringLiteral("use_ifcode"), 2));
    EXPECT_TRUE(waitFor([] { return toast() == QStringLiteral("发送失败"); }));
    Toast::fireTimer();
    // A Failed result toasts at once, with no report.
    detail->messageComposeViewController(nullptr, SmsComposerDelegate::Failed);
    EXPECT_EQ(toast(), QStringLiteral("发送失败"));

    // A device that cannot send texts gets the alert.
    Environment::instance().setCanSendText(false);
    detail->getBtn()->click();
    AlertView *alert = AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("提示信息"));
    EXPECT_EQ(alert->message(), QStringLiteral("该设备不支持短信发送!."));
    alert->deleteLater();
}

TEST_F(giftDetailViewControllerTest, TheInvitedListAndTheShareSheet)
{
    // One invited account makes the pack's invited list non-empty, so the invite button shows.
    gifts()->addInvited(QStringLiteral("10001"), QStringLiteral("10002"));
    ASSERT_TRUE(open(3));
    ASSERT_FALSE(detail->getInviteBtn()->isHidden());
    detail->getInviteBtn()->click();
    auto *list = qobject_cast<invitatedViewController *>(detail->navigationController()->topViewController());
    ASSERT_TRUE(list);
    // The invited-list screen receives the same array the detail screen holds.
    EXPECT_EQ(list->inviteArray(), detail->inviteCodeArray());
    detail->navigationController()->popViewControllerAnimated(false);

    // The right button opens one 160-high bottom sheet holding a share screen whose title and
    // message are built from the pack title.
    detail->rightBtnAction();
    ASSERT_EQ(BottomSheet::visibleSheets().size(), 1);
    BottomSheet *sheet = BottomSheet::visibleSheets().first();
    EXPECT_EQ(sheet->sheetHeight(), 160);
    auto *share = qobject_cast<shareViewController *>(sheet->controller());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->sendMessage(), QStringLiteral("<邀请好友礼包>更多资讯，请关注口袋霜岚传！"));
    EXPECT_EQ(share->title(), QStringLiteral("邀请好友礼包"));
    sheet->dismiss();
}

TEST_F(giftDetailViewControllerTest, IconsAreFetchedOnceAndAFailingOneStops)
{
    const QString base = url(StandinServer::Content) + QStringLiteral("/images/");
    QJsonArray gift;
    // Failing icons first, then good ones whose arrivals redraw the grid again and again.
    const QStringList icons = {base + "missing.png", base + "not_image.png", base + "stall.png", base + "..%2Fescape.png",
                               base + "%2F", QStringLiteral("ftp://x/y.png"), base + "gift_exp.png", base + "gift_exp.png",
                               base + "gift_silver.png", base + "gift_gold.png", base + "gift_horse.png", base + "gift_gem.png"};
    for (const QString &icon : icons)
        gift.append(QJsonObject{{"gname", "宝石"}, {"number", 1}, {"icon", icon}});
    standin().setReply(QStringLiteral("images/not_image.png"), "<html>not a picture</html>");
    standin().setMethodFault(QStringLiteral("images/stall.png"), StandinFault::Stall);
    // Shrinking the HTTP timeout lets the stalled icon fail within the test's waits.
    Environment::instance().setHttpTimeoutScale(0.01);
    ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", ""}, {"condition", "c"}, {"gift", gift}})));
    ASSERT_TRUE(giftDetailViewController::giftImageQueue());

    const auto quiet = [&] { return giftDetailViewController::giftImageQueue()->operationCount() == 0; };
    // Waiting for the last tile's image as well as an empty queue makes sure the good icons have
    // arrived, not just that nothing is queued yet.
    ASSERT_TRUE(waitFor([&] { return quiet() && !detail->tiles().last()->imageView()->image().isNull(); }));
    // Redraws may give a failed icon its second try, never a third.
    for (int i = 0; i < 2; ++i) {
        detail->drawGiftView();
        ASSERT_TRUE(waitFor(quiet));
        waitFor([] { return false; }, 100);
    }
    // After the retries, a third redraw must add no request to the content server.
    const int seen = int(standin().requests(StandinServer::Content).size());
    detail->drawGiftView();
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(quiet());
    EXPECT_EQ(standin().requests(StandinServer::Content).size(), seen);
    // Two tiles and three redraws still fetch gift_exp.png only once.
    EXPECT_EQ(standin().requestsFor(QStringLiteral("images/gift_exp.png")).size(), 1);
    // Each icon that reached the server was asked for at least once and at most kIconTries times.
    for (const char *failing : {"images/missing.png", "images/not_image.png", "images/stall.png"}) {
        const qsizetype n = standin().requestsFor(QString::fromLatin1(failing)).size();
        EXPECT_GE(n, 1) << failing;
        EXPECT_LE(n, giftDetailViewController::kIconTries) << failing;
    }
    // The encoded "../" and encoded "/" icons never reach the server, and nothing lands outside
    // the image directory.
    for (const StandinRequest &r : standin().requests(StandinServer::Content))
        EXPECT_FALSE(r.path.contains(QStringLiteral("escape")) || r.path == QStringLiteral("/images//")) << r.path.toStdString();
    EXPECT_FALSE(QFile::exists(CommonUtil::getAppImageDirectory() + QStringLiteral("/../escape.png")));
    const QList<imageLabelView *> tiles = detail->tiles();
    ASSERT_EQ(tiles.size(), icons.size());
    // The six failing icons leave their tiles empty; all six good ones fill theirs.
    for (int i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i]->imageView()->image().isNull(), i < 6) << i;
}

TEST_F(giftDetailViewControllerTest, LeavingCancelsTheRequestAndTheIcons)
{
    // A stalled icon and, below, a stalled claim keep both kinds of work open when the screen is
    // left.
    standin().setMethodFault(QStringLiteral("images/stall.png"), StandinFault::Stall);
    QJsonArray gift{QJsonObject{{"gname", "宝石"}, {"number", 1}, {"icon", url(StandinServer::Content) + "/images/stall.png"}}};
    ASSERT_TRUE(open(1, pack("ret_login_first", {{"code", ""}, {"geturl", url(StandinServer::Content) + "/giftpack/claim?x=1"},
                                                  {"condition", "c"}, {"gift", gift}})));
    ASSERT_TRUE(waitForRequests(QStringLiteral("images/stall.png")));
    standin().setMethodFault(QStringLiteral("giftpack/claim"), StandinFault::Stall);
    detail->getBtn()->click();
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack/claim")));
    // The queue is kept in a QPointer so its deletion can be seen after the static accessor has
    // already gone null.
    QPointer<DownloadQueue> queue = giftDetailViewController::giftImageQueue();
    detail->goBack();
    EXPECT_FALSE(giftDetailViewController::giftImageQueue());
    flushDeletes();
    EXPECT_FALSE(queue);
    // The 300 ms wait gives the abandoned claim time to answer; no toast means its answer was
    // dropped.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(toast(), QString());
}

TEST_F(giftDetailViewControllerTest, Gallery)
{
    // Two invited accounts give the invitation screens a non-empty list to show.
    gifts()->addInvited(QStringLiteral("10001"), QStringLiteral("10002"));
    gifts()->addInvited(QStringLiteral("10001"), QStringLiteral("10003"));
    for (int height : {480, 568}) {
        for (int type : {1, 2, 3}) {
            makeWindow(height);
            ASSERT_TRUE(open(type));
            // Saving waits until every tile has its icon, so the saved screens include the images.
            ASSERT_TRUE(waitFor([&] {
                for (imageLabelView *tile : detail->tiles())
                    if (tile->imageView()->image().isNull())
                        return false;
                return true;
            }));
            EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_detail_%1_%2").arg(type).arg(height)).isEmpty());
            // For the continuous pack the region chooser is also saved, opened the way a user
            // would open it.
            if (type == 2) {
                detail->getBtn()->click();
                detail->showTownAction();
                EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_detail_region_%1").arg(height)).isEmpty());
            }
            // The first-login pack is claimed for real and saved in its obtained state.
            if (type == 1) {
                detail->getBtn()->click();
                ASSERT_TRUE(waitFor([&] { return detail->getBtn()->isHidden(); }));
                EXPECT_FALSE(ScreenGallery::save(window.get(), QStringLiteral("gift_detail_1_claimed_%1").arg(height)).isEmpty());
            }
        }
        // The claim above uses up the first-login pack, so the server is reset for the next height
        // and the invited accounts are added again.
        gifts()->reset();
        gifts()->addInvited(QStringLiteral("10001"), QStringLiteral("10002"));
        gifts()->addInvited(QStringLiteral("10001"), QStringLiteral("10003"));
    }
    // No layout outlet whose name contains "giftDetail" may be left unconnected by any of these
    // screens.
    EXPECT_TRUE(Layout::missingOutlets().filter(QStringLiteral("giftDetail")).isEmpty())
        << Layout::missingOutlets().join(QLatin1Char(' ')).toStdString();
}

TEST_F(giftDetailViewControllerTest, AClaimAnsweredAfterAnotherLoginChangesNothing)
{
    // A raw pointer is enough here: the screen stays on screen for the whole test.
    giftDetailViewController *screen = open(1);
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->getBtn()->isHidden());
    const QString tips = text(screen->tipsLabel());
    const int claims = int(standin().requestsFor(QStringLiteral("giftpack/claim")).size());
    screen->getBtn()->click();
    seedLogin(QStringLiteral("10002")); // another account signs in before the answer is back
    ASSERT_TRUE(waitForRequests(QStringLiteral("giftpack/claim"), claims + 1));
    // Once the answer is back, the screen must look as before the click: same tips, claim button
    // shown, no progress overlay.
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(text(screen->tipsLabel()), tips);
    EXPECT_FALSE(screen->getBtn()->isHidden());
    EXPECT_FALSE(screen->progressOverlay());
}
