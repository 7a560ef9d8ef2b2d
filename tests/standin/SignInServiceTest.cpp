// The stand-in's sign-in accounts and the game web site's activity list.
#include <QJsonArray>

#include <gtest/gtest.h>

#include "AccountService.h"
#include "SignInService.h"
#include "StandinTestHttp.h"

// Fixture that pins the sign-in service's day and issues a chat token for uid 10003, so every call
// below runs as that user unless another uid is passed.
class SignInServiceTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        // Pinning today makes the signed date and the streak fixed; the account's earlier days in
        // the tests are set relative to it.
        service()->setToday(QDate(2026, 12, 14));
        token = standin().part<AccountService>()->issueChatToken(QStringLiteral("10003"));
    }
    SignInService *service() { return standin().part<SignInService>(); }
    QJsonObject call(const QString &params, const QString &uid = QStringLiteral("10003"))
    {
        // Appends id and the fixture's token to the userlogin method. Passing another uid keeps
        // this user's token, which is how the last check sends a token that does not belong to the
        // id.
        return fetch(method(QStringLiteral("userlogin"), params + QStringLiteral("&id=%1&token=%2").arg(uid, token))).json();
    }
    QString token;
};

TEST_F(SignInServiceTest, SignsOncePerServerDayAndCountsTheStreak)
{
    // Before an account with a phone exists, signing in is refused with the message asking for a
    // phone.
    EXPECT_EQ(call(QStringLiteral("op=qiandao")).value("msg").toString(), QStringLiteral("请先绑定手机"));
    SignInService::Account account;
    account.phone = QStringLiteral("13900001111");
    // The two days just before today. Signing today extends them to a streak of three.
    account.days = {QDate(2026, 12, 12), QDate(2026, 12, 13)};
    service()->setAccount(QStringLiteral("10003"), account);
    const QJsonObject first = call(QStringLiteral("op=qiandao"));
    EXPECT_EQ(first.value("code").toInt(), 1);
    EXPECT_EQ(first.value("date").toString(), QStringLiteral("2026-12-14"));
    EXPECT_EQ(first.value("continue").toInt(), 3);
    // A second sign-in on the same server day answers code 0, and the day list below still holds
    // three entries.
    const QJsonObject again = call(QStringLiteral("op=qiandao"));
    EXPECT_EQ(again.value("code").toInt(), 0);
    EXPECT_EQ(again.value("msg").toString(), QStringLiteral("今天已经签过了"));

    const QJsonObject info = call(QStringLiteral("op=get_qiandao_info&s=2026-12-01&e=2026-12-31"));
    EXPECT_EQ(info.value("checkinList").toArray(), QJsonArray({"2026-12-12", "2026-12-13", "2026-12-14"}));
    EXPECT_EQ(info.value("phone").toString(), QStringLiteral("13900001111"));
    EXPECT_EQ(info.value("areaList").toArray().first().toObject().value("aname").toString(), QStringLiteral("电信一区 桃园结义"));

    // Somebody else's token is no login.
    EXPECT_EQ(call(QStringLiteral("op=qiandao"), QStringLiteral("10001")).value("code").toInt(), -1);
}

TEST_F(SignInServiceTest, BindsTheNumberTheCodeWentToAndARegionOnce)
{
    // A number too short to be a phone number is refused with code 0.
    EXPECT_EQ(call(QStringLiteral("op=send_verify_msg&phone=139")).value("code").toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("op=send_verify_msg&phone=13900001111")).value("code").toInt(), 1);
    // lastCode reads the code the service generated for that number. The newest note must carry
    // it, as the text to the phone would.
    const QString code = service()->lastCode(QStringLiteral("13900001111"));
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(standin().notes().last().contains(code));
    // A wrong key answers code 0 and binds nothing. The right one binds the number the code was
    // sent to.
    EXPECT_EQ(call(QStringLiteral("op=verify_code&key=000000x")).value("code").toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("op=verify_code&key=") + code).value("code").toInt(), 1);
    EXPECT_EQ(service()->account(QStringLiteral("10003")).phone, QStringLiteral("13900001111"));

    // Area 99 is not a known region and area 4 is. Once an area is bound, a second bind (area 3)
    // is refused and the account keeps 4.
    EXPECT_EQ(call(QStringLiteral("op=bind_area&areaid=99")).value("code").toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("op=bind_area&areaid=4")).value("code").toInt(), 1);
    EXPECT_EQ(call(QStringLiteral("op=bind_area&areaid=3")).value("code").toInt(), 0);
    EXPECT_EQ(service()->account(QStringLiteral("10003")).area, QStringLiteral("4"));
}

TEST_F(SignInServiceTest, ActivitiesArePerMonthAroundTheServersDate)
{
    // The game web site's activity list, queried by the first and last day of a month in s and e.
    const QString base = standin().baseUrl(StandinServer::GameWeb) + QStringLiteral("/Wbsrv/GetTelAD.aspx?appid=58294");
    const QJsonObject december = fetch(base + QStringLiteral("&s=2026-12-01&e=2026-12-31")).json();
    EXPECT_EQ(december.value("result").toInt(), 1);
    const QJsonArray list = december.value("list").toArray();
    // This month holds four activities. The second and third start on the same day, and the third
    // has an empty Imageurl.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].toObject().value("Start").toString(), QStringLiteral("2026-12-12 20:00:00"));
    EXPECT_EQ(list[2].toObject().value("Start").toString().left(10), QStringLiteral("2026-12-12"));
    EXPECT_EQ(list[2].toObject().value("Imageurl").toString(), QString());
    // The month before holds one activity, and a month further out holds none.
    EXPECT_EQ(fetch(base + QStringLiteral("&s=2026-11-01&e=2026-11-30")).json().value("list").toArray().size(), 1);
    EXPECT_EQ(fetch(base + QStringLiteral("&s=2027-02-01&e=2027-02-28")).json().value("list").toArray().size(), 0);
    // Its pictures and pages are served; names with folders are not.
    const QString picture = list[0].toObject().value("Imageurl").toString();
    // Imageurl is a path relative to the site root, so it is joined to the base with a slash.
    EXPECT_EQ(fetch(standin().baseUrl(StandinServer::GameWeb) + QLatin1Char('/') + picture).status, 200);
    EXPECT_EQ(fetch(list[0].toObject().value("Link").toString()).status, 200);
    // An encoded ../ in an image name is refused with 404 instead of reaching files outside the
    // images folder.
    EXPECT_EQ(fetch(standin().baseUrl(StandinServer::GameWeb) + QStringLiteral("/images/..%2Fsign_act_501.png")).status, 404);
}
