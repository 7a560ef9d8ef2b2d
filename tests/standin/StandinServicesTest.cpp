/*
 * Checks each service the app talks to through the addresses the app itself uses. These include
 * the home-screen activity lists, content delta updates and their icons, the last-version check in
 * each reply mode, static, forum and game-site pages, the Tencent Weibo login and post flow, and
 * paged activity lists with votes. Every request goes through fetch(), so the checks inspect real
 * HTTP answers: JSON, status, body or redirect target. Several tests first change server state
 * through standin() or a service part, such as a fixture value, the version reply mode, the
 * slow-page delay or token expiry. They then observe the effect through further requests.
 */
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "ActivityService.h"
#include "ContentService.h"
#include "PageService.h"
#include "TencentWeiboService.h"
#include "StandinTestHttp.h"

class StandinServicesTest : public StandinFixture
{
};

TEST_F(StandinServicesTest, HomeScreenMethodsAnswerWithTheirKeys)
{
    // The home banner list: each entry needs its text keys filled, a numeric vote, and a picture
    // and link that the server really serves.
    const QJsonObject banner = fetch(method("get_actives_show_in_homepage")).json();
    const QJsonArray activities = banner.value("activities").toArray();
    ASSERT_EQ(activities.size(), 3);
    for (const QJsonValue &v : activities) {
        const QJsonObject a = v.toObject();
        for (const char *key : {"id", "title", "content", "link", "imageurl"})
            EXPECT_FALSE(a.value(key).toString().isEmpty()) << key;
        EXPECT_TRUE(a.value("vote").isDouble());
        // Addresses name the running server, and the picture is a real 608x320 PNG.
        ASSERT_TRUE(a.value("imageurl").toString().startsWith(Endpoints::contentServer()));
        const QImage picture = QImage::fromData(fetch(a.value("imageurl").toString()).body);
        EXPECT_EQ(picture.size(), QSize(608, 320));
        EXPECT_EQ(fetch(a.value("link").toString()).status, 200);
    }
    // The day's activities are a separate method with two entries.
    EXPECT_EQ(fetch(method("get_active_the_day")).json().value("activities").toArray().size(), 2);

    // news_time replaces the time of the first news item only; the second keeps its fixed time.
    standin().setFixtureValue("news_time", "1500000000");
    const QJsonArray newinfo = fetch(method("get_last_activity_news")).json().value("newinfo").toArray();
    ASSERT_EQ(newinfo.size(), 2);
    EXPECT_EQ(newinfo[0].toObject().value("id").toString(), "N001");
    EXPECT_EQ(newinfo[0].toObject().value("time").toString(), "1500000000");
    EXPECT_EQ(newinfo[1].toObject().value("id").toString(), "N002");
    EXPECT_EQ(newinfo[1].toObject().value("time").toString(), "1389081600");
}

TEST_F(StandinServicesTest, UpdateIsOfferedWhenTheAppsTimeIsOlder)
{
    struct Case
    {
        QString time;
        int flag;
        QString file;
    };
    // Times below 1388534400, the first delta's own lasttime, are offered the first delta. Times
    // from there up to just below 1391212800 are offered the second. At 1391212800 or later no
    // update is offered. A missing or non-numeric time is treated like an old one and gets the
    // first delta.
    const Case cases[] = {
        {"time=1387352218", 1, "delta_201401.json"},
        {"time=1388534399", 1, "delta_201401.json"},
        {"time=1388534400", 1, "delta_201402.json"},
        {"time=1391212800", 0, ""},
        {"time=1999999999", 0, ""},
        {"", 1, "delta_201401.json"},
        {"time=abc", 1, "delta_201401.json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time.toStdString());
        const QJsonObject reply = fetch(method("check_is_update", c.time)).json();
        EXPECT_EQ(reply.value("updateflag").toInt(-1), c.flag);
        EXPECT_TRUE(reply.value("updateinfo").toString().endsWith(c.file));
        // Every reply carries tips text, whether or not an update is offered.
        EXPECT_EQ(reply.value("tips").toString().isEmpty(), false);
    }
    // Moving the newest delta's time moves the offer.
    standin().setFixtureValue("delta2_time", "2000000000");
    // With delta2_time moved to 2000000000, an app at 1999999999 is again older than the newest
    // delta and is offered it.
    EXPECT_EQ(fetch(method("check_is_update", "time=1999999999")).json().value("updateflag").toInt(), 1);
}

TEST_F(StandinServicesTest, DeltasCoverEveryTableAndTheirIconsAreServed)
{
    // An app at the oldest time is offered the first delta, and fetching that address returns the
    // delta JSON itself.
    const QString offered = fetch(method("check_is_update", "time=1387352218")).json().value("updateinfo").toString();
    const Fetched got = fetch(offered);
    ASSERT_EQ(got.status, 200);
    const QJsonObject delta = QJsonDocument::fromJson(got.body).object();
    ASSERT_FALSE(delta.isEmpty());
    EXPECT_EQ(delta.value("lasttime").toString(), "1388534400");

    // Each of these fourteen tables must have non-empty add, update and delete lists in the first
    // delta.
    const QStringList tables = {"heroinfo", "goods",      "dropItem",     "bossInfo", "heroRaiders",
                                "gameMap",  "NormalSkill", "FunSkill",    "GuangQiaSkill", "racehelp",
                                "bossSkill", "gameMapHero", "itemCompose", "itemSell"};
    for (const QString &table : tables) {
        const QJsonObject t = delta.value(table).toObject();
        for (const char *list : {"addList", "updateList", "deleteList"})
            EXPECT_FALSE(t.value(list).toArray().isEmpty()) << table.toStdString() << ' ' << list;
    }
    // Texts carry both kinds of quotes, so the app's SQL must bind them.
    const QString intro = delta.value("heroinfo").toObject().value("addList")[0].toObject().value("hr").toString();
    EXPECT_TRUE(intro.contains('"') && intro.contains('\''));

    // Every icon address of the delta is a picture on the server, named NAME.png.
    static const QRegularExpression iconUrl(QStringLiteral("\"(http://[^\"]+/update/icons/[^\"]+)\""));
    int icons = 0;
    for (auto it = iconUrl.globalMatch(QString::fromUtf8(got.body)); it.hasNext();) {
        const QString url = it.next().captured(1);
        ++icons;
        const Fetched icon = fetch(url);
        EXPECT_EQ(icon.status, 200) << url.toStdString();
        EXPECT_FALSE(QImage::fromData(icon.body).isNull()) << url.toStdString();
    }
    // At least eight icons must be found, so a pattern that matches nothing still fails the test.
    EXPECT_GE(icons, 8);
    EXPECT_EQ(fetch(Endpoints::contentServer() + "/update/icons/nothing.png").status, 404);
    // A path with .. cannot climb out of the update folder.
    EXPECT_EQ(fetch(Endpoints::contentServer() + "/update/../content/update/index.json").status, 404);
}

TEST_F(StandinServicesTest, LastVersionAnswersNewerSameOrMalformed)
{
    struct Case
    {
        ContentService::VersionReply mode;
        QString version;
        int update; // -2: not JSON
    };
    // Compare mode weighs the app's version against the server's: 2.1.0 is offered an update while
    // 2.2.0 and 2.10.0 are not, so 2.10.0 must count as newer than 2.2.0, which a plain text
    // comparison would not give. Newer and Same answer regardless of the version sent, and
    // Malformed sends a body that is not JSON.
    const Case cases[] = {
        {ContentService::VersionReply::Compare, "2.1.0", 1},
        {ContentService::VersionReply::Compare, "2.2.0", 0},
        {ContentService::VersionReply::Compare, "2.10.0", 0},
        {ContentService::VersionReply::Newer, "9.9.9", 1},
        {ContentService::VersionReply::Same, "1.0", 0},
        {ContentService::VersionReply::Malformed, "2.1.0", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        standin().content()->setVersionReply(c.mode);
        const Fetched got =
            fetch(method("get_last_version", "system=ios&appid=111&version=" + c.version + "&compile=2013-10-23"));
        EXPECT_EQ(got.status, 200);
        if (c.update == -2) {
            EXPECT_TRUE(QJsonDocument::fromJson(got.body).isNull());
            continue;
        }
        const QJsonObject version = got.json().value("version").toObject();
        EXPECT_EQ(version.value("update").toInt(-1), c.update);
        EXPECT_FALSE(version.value("msg").toString().isEmpty());
        // An offered update carries a download address; a reply with no update carries none.
        EXPECT_EQ(version.value("url").toString().isEmpty(), c.update == 0);
    }
}

TEST_F(StandinServicesTest, PagesForTheBrowser)
{
    const QString content = Endpoints::contentServer();
    struct Case
    {
        QString url;
        QString title;
    };
    // Pages from the content server, the forum and the game web site, each checked by its exact
    // title element.
    const Case cases[] = {
        {content + "/index.php?/mobile_interface/get_update_log", "更新日志"},
        {content + "/index.php?/mobile_interface/fuwu", "服务条款"},
        {content + "/pages/title.html", "霜岚传测试页"},
        {content + "/pages/first.html", "第一页"},
        {content + "/pages/second.html", "第二页"},
        {content + "/pages/activity_301.html", "活动详情"},
        {Endpoints::forum() + "/forum.php", "霜岚传官方论坛"},
        {Endpoints::forum() + "/", "霜岚传官方论坛"},
        {Endpoints::gameWebSite() + "/", "霜岚传官方网站"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const Fetched got = fetch(c.url);
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(QString::fromUtf8(got.body).contains("<title>" + c.title + "</title>"));
    }
    // Links between the test pages are relative.
    EXPECT_TRUE(fetch(content + "/pages/first.html").body.contains("href=\"second.html\""));
    // The update log goes through the method route, so it is logged once under its method name.
    EXPECT_EQ(standin().requestsFor("get_update_log").size(), 1);

    // The failing address drops the connection; unknown pages are 404.
    EXPECT_EQ(fetch(content + "/pages/fail").error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(fetch(content + "/pages/nothing.html").status, 404);
    // An encoded ../ from the images folder does not reach the pages folder.
    EXPECT_EQ(fetch(content + "/images/..%2Fpages%2Ftitle.html").status, 404);

    // The slow page waits as long as it is told.
    standin().part<PageService>()->setSlowPageDelay(60000);
    // With a one-minute delay, the 200 ms wait ends first and the reply is aborted. With 20 ms,
    // the page answers within the default wait.
    EXPECT_FALSE(fetch(content + "/pages/slow.html", QByteArray(), 200).finished);
    standin().part<PageService>()->setSlowPageDelay(20);
    EXPECT_EQ(fetch(content + "/pages/slow.html").status, 200);
}

TEST_F(StandinServicesTest, TencentWeiboPostNeedsATokenFromItsLogin)
{
    const QString base = Endpoints::tencentWeibo();
    // Posts the same text with the given token. A literal + in any value is encoded as %2B so the
    // form decoder does not read it as a space.
    const auto post = [&](const QString &token) {
        QUrlQuery form;
        form.addQueryItem("format", "json");
        form.addQueryItem("content", "<新春贺岁>想参加快点击 http://x/1 ！");
        form.addQueryItem("access_token", token);
        form.addQueryItem("oauth_consumer_key", "801234567");
        return fetch(base + "/api/t/add", form.toString(QUrl::FullyEncoded).replace("+", "%2B").toUtf8());
    };

    // No token: 401; a token it never handed out: the API's own 200 with its error code.
    const Fetched missing = post(QString());
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.json().value("ret").toInt(), 3);
    const Fetched refused = post("not-a-token");
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.json().value("ret").toInt(), 3);
    EXPECT_EQ(refused.json().value("errcode").toInt(), 1);
    EXPECT_TRUE(standin().part<TencentWeiboService>()->posts().isEmpty());

    const QString redirect = "http://127.0.0.1:1/callback";
    // The authorize page for the token flow is a login form that carries the redirect address
    // back.
    const Fetched page = fetch(base + "/cgi-bin/oauth2/authorize?client_id=801234567&response_type=token&redirect_uri="
                               + QUrl::toPercentEncoding(redirect));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("name=\"password\""));
    EXPECT_TRUE(page.body.contains(redirect.toUtf8()));

    QUrlQuery login;
    login.addQueryItem("client_id", "801234567");
    login.addQueryItem("redirect_uri", redirect);
    login.addQueryItem("account", "zhugeliang");
    login.addQueryItem("password", "wolong");
    // A login form without client_id, account and password is refused with 400.
    EXPECT_EQ(fetch(base + "/cgi-bin/oauth2/authorize", "redirect_uri=" + QUrl::toPercentEncoding(redirect)).status, 400);
    // A full login answers 302. fetch does not follow redirects, so the Location header holds the
    // redirect address with the token in its fragment.
    const Fetched loggedIn = fetch(base + "/cgi-bin/oauth2/authorize", login.toString(QUrl::FullyEncoded).toUtf8());
    ASSERT_EQ(loggedIn.status, 302);
    const QUrl target(QString::fromUtf8(loggedIn.location));
    EXPECT_EQ(target.adjusted(QUrl::RemoveFragment).toString(), redirect);
    const QString token = QUrlQuery(target.fragment()).queryItemValue("access_token");
    ASSERT_FALSE(token.isEmpty());

    const Fetched accepted = post(token);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.json().value("ret").toInt(-1), 0);
    EXPECT_EQ(standin().part<TencentWeiboService>()->posts(), QStringList{"<新春贺岁>想参加快点击 http://x/1 ！"});
    // The log never shows the token.
    EXPECT_FALSE(standin().requestsFor("api/t/add").last().logLine().contains(token));

    // Once expired, the token gets the expiry code.
    standin().part<TencentWeiboService>()->expireTokens();
    const Fetched expired = post(token);
    EXPECT_EQ(expired.status, 200);
    EXPECT_EQ(expired.json().value("ret").toInt(), 3);
    EXPECT_EQ(expired.json().value("errcode").toInt(), 4);
    EXPECT_EQ(standin().part<TencentWeiboService>()->posts().size(), 1);
}

TEST_F(StandinServicesTest, ActivitiesComeTenToAPageAndCountTheirVotes)
{
    QStringList ids;
    QSet<QString> pictures;
    // Ten entries on each of the first two pages, three on the third and none on the fourth: 23 in
    // all, which must equal the service's entryCount.
    for (int page = 1; page <= 4; ++page) {
        const QJsonArray list = fetch(method("get_active_lists", QStringLiteral("page=%1").arg(page)))
                                    .json().value("activities").toArray();
        EXPECT_EQ(list.size(), page < 3 ? 10 : page == 3 ? 3 : 0) << page;
        for (const QJsonValue &entry : list) {
            const QJsonObject a = entry.toObject();
            ids << a.value("id").toString();
            const QString picture = a.value("imageurl").toString();
            // One entry has no picture and skips the picture and link checks.
            if (picture.isEmpty())
                continue;
            pictures.insert(picture);
            // Every picture is served and decodes.
            EXPECT_FALSE(QImage::fromData(fetch(picture).body).isNull()) << picture.toStdString();
            const QString link = a.value("link").toString();
            if (!link.isEmpty())
                EXPECT_EQ(fetch(link).status, 200) << link.toStdString();
        }
    }
    EXPECT_EQ(ids.size(), standin().part<ActivityService>()->entryCount());
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "ids are distinct";
    EXPECT_EQ(pictures.size(), ids.size() - 1) << "a distinct picture each, but one without";

    // A vote is counted for its id and shows in the list.
    const auto votesOf = [](const QString &id) {
        for (const QJsonValue &entry : fetch(method("get_active_lists", "page=1")).json().value("activities").toArray()) {
            if (entry.toObject().value("id").toString() == id)
                return entry.toObject().value("vote").toInt(-1);
        }
        return -2;
    };
    // Activity 401 is on the first page, so its count can be read before and after the vote.
    const int before = votesOf("401");
    const QJsonObject status = fetch(method("active_support", "id=401")).json();
    EXPECT_EQ(status.value("code").toInt(), 1);
    // The service's own count for 401 is one after this single vote.
    EXPECT_EQ(standin().part<ActivityService>()->votesFor("401"), 1);
    EXPECT_EQ(votesOf("401"), before + 1);
    EXPECT_EQ(votesOf("405"), -1) << "an activity listed without a count stays so";
    // Without an id, the vote is refused.
    EXPECT_EQ(fetch(method("active_support")).json().value("code").toInt(), 0);

    // The page of an activity shows its own picture.
    EXPECT_TRUE(fetch(Endpoints::contentServer() + "/pages/activity_409.html").body.contains("activity_409.png"));
    // Each activity page names its own picture file.
    EXPECT_TRUE(fetch(Endpoints::contentServer() + "/pages/activity_301.html").body.contains("banner_301.png"));
}
