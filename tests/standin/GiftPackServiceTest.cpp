// The content server's gift packs: login report, packs, claims, invitations, icons.
#include <QImage>
#include <QJsonArray>
#include <QUrlQuery>

#include "AccountService.h"
#include "GiftPackService.h"
#include "StandinTestHttp.h"

namespace {

// Fixture holding the gift pack and account parts of the standin server and a chat token for each
// of two accounts, which op sends along with every request.
class GiftPackServiceTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        // The base setup runs before standin() is asked for its parts.
        StandinFixture::SetUp();
        gifts = standin().part<GiftPackService>();
        account = standin().part<AccountService>();
        // Tests may overwrite an entry afterwards to check that a wrong token is refused.
        tokens["10001"] = account->issueChatToken("10001");
        tokens["10002"] = account->issueChatToken("10002");
    }
    // Builds a giftpack_op request from op, uid and the stored token; an unknown uid sends an
    // empty token, since QHash::value returns a default string. extra is appended verbatim after
    // the encoded query, so callers pass it with its leading "&".
    QJsonObject op(const QString &uid, const QString &name, const QString &extra = QString())
    {
        QUrlQuery q;
        q.addQueryItem("op", name);
        q.addQueryItem("uid", uid);
        q.addQueryItem("token", tokens.value(uid));
        // FullyEncoded percent-encodes every item, so tokens with reserved characters survive the
        // trip.
        return fetch(method("giftpack_op", q.toString(QUrl::FullyEncoded) + extra)).json();
    }
    GiftPackService *gifts = nullptr;
    AccountService *account = nullptr;
    QHash<QString, QString> tokens;
};

} // namespace

TEST_F(GiftPackServiceTest, TheLoginReportCountsDaysAndNeedsTheChatToken)
{
    const QJsonObject report = op("10001", "login");
    ASSERT_EQ(report.value("code").toInt(), 1);
    const QJsonObject ret = report.value("ret_login").toObject();
    EXPECT_EQ(ret.value("lg").toInt(), 8); // seven days through yesterday, and today
    EXPECT_EQ(ret.value("min").toInt(), 7);
    EXPECT_EQ(ret.value("maxinvite").toInt(), 5);
    EXPECT_EQ(ret.value("invite").toInt(), 1); // 10004
    EXPECT_EQ(ret.value("town").toArray().first().toObject().value("cname").toString(), "电信一区·赤壁");
    // A second login on the same day leaves the count unchanged.
    EXPECT_EQ(op("10001", "login").value("ret_login").toObject().value("lg").toInt(), 8); // same day
    // 10002 has no earlier logins, so today's login is its first day.
    EXPECT_EQ(op("10002", "login").value("ret_login").toObject().value("lg").toInt(), 1);

    // Once the token no longer matches, both login and login_first answer with code 0.
    tokens["10002"] = "forged";
    EXPECT_EQ(op("10002", "login").value("code").toInt(), 0);
    EXPECT_EQ(op("10002", "login_first").value("code").toInt(), 0);
}

TEST_F(GiftPackServiceTest, PacksAreClaimedOnceThroughTheirAddresses)
{
    const QJsonObject first = op("10001", "login_first").value("ret_login_first").toObject();
    // Inside ret_login_first, "code" is a string holding the claimed key, empty until the pack is
    // claimed.
    EXPECT_EQ(first.value("code").toString(), "");
    EXPECT_EQ(first.value("gift").toArray().size(), 3);
    EXPECT_EQ(first.value("gift").toArray().first().toObject().value("gname").toString(), "银两");
    const QString geturl = first.value("geturl").toString();
    ASSERT_TRUE(geturl.startsWith(url(StandinServer::Content) + "/giftpack/claim?"));
    // Claiming answers code 1 and a key; the same address then answers 0, and login_first shows
    // the key and an empty address.
    const QJsonObject claimed = fetch(geturl).json();
    ASSERT_EQ(claimed.value("code").toInt(), 1);
    EXPECT_FALSE(claimed.value("key").toString().isEmpty());
    EXPECT_EQ(fetch(geturl).json().value("code").toInt(), 0); // once only
    const QJsonObject after = op("10001", "login_first").value("ret_login_first").toObject();
    EXPECT_EQ(after.value("code").toString(), claimed.value("key").toString());
    EXPECT_EQ(after.value("geturl").toString(), "");

    // The continuous pack: only with enough days, and only for a known region.
    EXPECT_EQ(op("10002", "login_continue").value("ret_login_continue").toObject().value("geturl").toString(), "");
    // Reports today's login before asking for the continuous pack's address.
    op("10001", "login");
    const QString cont = op("10001", "login_continue").value("ret_login_continue").toObject().value("geturl").toString();
    ASSERT_FALSE(cont.isEmpty());
    // Without a city the claim fails, with an unknown region it fails as well, and only a known
    // region gets code 1.
    EXPECT_EQ(fetch(cont).json().value("code").toInt(), 0);
    EXPECT_EQ(fetch(cont + "&city=" + QUrl::toPercentEncoding("火星一区")).json().value("code").toInt(), 0);
    EXPECT_EQ(fetch(cont + "&city=" + QUrl::toPercentEncoding("网通一区·长坂坡")).json().value("code").toInt(), 1);
    // claimedKey reads the service's record of the claim under the "continue" pack.
    EXPECT_FALSE(gifts->claimedKey("10001", "continue").isEmpty());
}

TEST_F(GiftPackServiceTest, InvitationCodesAreReportedAndActivated)
{
    const QJsonObject invite = op("10001", "msg_invite").value("ret_msg_invite").toObject();
    const QString code = invite.value("code").toString();
    // An account's invitation code is "YQ" followed by its uid.
    EXPECT_EQ(code, "YQ10001");
    EXPECT_EQ(invite.value("invited").toArray().size(), 1);
    // use_ifcode accepts the account's own code and refuses an unknown one; only accepted codes
    // end up in reportedCodes.
    EXPECT_EQ(op("10001", "use_ifcode", "&code=" + code).value("code").toInt(), 1);
    EXPECT_EQ(op("10001", "use_ifcode", "&code=nope").value("code").toInt(), 0);
    EXPECT_EQ(gifts->reportedCodes("10001"), QStringList{code});

    // Refused: the activating account's own code, then an empty code; 10002 may activate 10001's
    // code once, and the second try is refused with a message.
    EXPECT_EQ(op("10001", "msg_activate", "&code=" + code).value("code").toInt(), 0); // own code
    EXPECT_EQ(op("10002", "msg_activate", "&code=").value("code").toInt(), 0);
    EXPECT_EQ(op("10002", "msg_activate", "&code=" + code).value("code").toInt(), 1);
    const QJsonObject refused = op("10002", "msg_activate", "&code=" + code); // twice
    EXPECT_EQ(refused.value("code").toInt(), 0);
    EXPECT_FALSE(refused.value("msg").toString().isEmpty());
    // A code of an account that never asked for it still counts.
    EXPECT_EQ(op("10001", "msg_activate", "&code=YQ10003").value("code").toInt(), 1);
    // The activation is recorded under the code's owner, 10003, whose list now holds one entry.
    EXPECT_EQ(gifts->invited("10003").size(), 1);
    // The newest activation comes last and carries a key of its own.
    const QJsonArray invited = op("10001", "msg_invite").value("ret_msg_invite").toObject().value("invited").toArray();
    ASSERT_EQ(invited.size(), 2);
    EXPECT_EQ(invited[1].toObject().value("uid").toString(), "10002");
    EXPECT_FALSE(invited[1].toObject().value("key").toString().isEmpty());
    // The invite count in the login report follows the length of the invited list.
    EXPECT_EQ(op("10001", "login").value("ret_login").toObject().value("invite").toInt(), 2);
}

TEST_F(GiftPackServiceTest, RepliesAndFaultsAreSetPerOp)
{
    // A set reply replaces only login_first's body; login still answers normally.
    gifts->setOpReply("login_first", "{\"code\":0}");
    EXPECT_EQ(op("10001", "login_first").value("code").toInt(), 0);
    EXPECT_EQ(op("10001", "login").value("code").toInt(), 1);
    gifts->setOpFault("login", StandinFault::Fail);
    // Only the HTTP outcome is checked here, so the bare op=login needs no uid or token.
    EXPECT_EQ(fetch(method("giftpack_op", "op=login")).status, 500);
    gifts->setOpFault("login", StandinFault::NonJson);
    EXPECT_TRUE(fetch(method("giftpack_op", "op=login")).body.startsWith("<html>"));
    gifts->setOpFault("login", StandinFault::Drop);
    EXPECT_NE(fetch(method("giftpack_op", "op=login")).error, QNetworkReply::NoError);
    // A 50 ms delay only holds the reply back; the answer itself is unchanged.
    gifts->setOpFault("login", StandinFault::Delay, 50);
    EXPECT_EQ(op("10001", "login").value("code").toInt(), 1);
    // After clearing, login_first answers from the service again with code 1.
    gifts->clearOpReplies();
    EXPECT_EQ(op("10001", "login_first").value("code").toInt(), 1);

    // Every item icon is a real picture.
    for (const char *pack : {"ret_login_first"}) {
        for (const QJsonValue &item : op("10001", "login_first").value(pack).toObject().value("gift").toArray()) {
            // QImage::fromData gives a null image when the body is not a picture it can decode.
            const QImage icon = QImage::fromData(fetch(item.toObject().value("icon").toString()).body);
            EXPECT_FALSE(icon.isNull()) << item.toObject().value("icon").toString().toStdString();
        }
    }
}
