// The catalogue update against the in-process stand-in: the check and its gates, the offer
// and its answers, the delta applied to the shipped game database and read back through the
// game queries, the deltas that must not be applied, and the icon downloads.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>

#include <sqlite3.h>

#include "AlertView.h"
#include "BussinessUtil.h"
#include "CatalogueUpdater.h"
#include "CommonUtil.h"
#include "DBOperator.h"
#include "DownloadQueue.h"
#include "Environment.h"
#include "FixtureStore.h"
#include "HttpRequest.h"
#include "StandinFixture.h"
#include "UserDefaults.h"

namespace {

const QString kDay = QStringLiteral("2026-12-14");
const QString kDelta1Time = QStringLiteral("1388534400");

class CatalogueUpdateTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        m_savedHome = Environment::instance().homeDir();
        m_savedBundle = Environment::instance().bundleDir();
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
        // Retry pauses and time-outs of the icon downloads shrink with the scale (still
        // half a second for an icon, so a loaded machine's loopback answer is in time).
        Environment::instance().setHttpTimeoutScale(0.05);
        m_updater = new CatalogueUpdater([this] { return m_day; });
    }

    void TearDown() override
    {
        // Icon downloads still under way stop with their updater.
        delete m_updater;
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        Environment::instance().setHttpTimeoutScale(1.0);
        Environment::instance().setBundleDir(m_savedBundle);
        Environment::instance().setHomeDir(m_savedHome);
        StandinFixture::TearDown();
    }

    QJsonObject fixtureDelta(const char *file = "delta_201401.json")
    {
        return QJsonDocument::fromJson(standin().fixtures()->text(QStringLiteral("content/update/") + QLatin1String(file)))
            .object();
    }
    QString iconUrl(const QString &name) const { return url(StandinServer::Content) + "/update/icons/" + name; }
    QString iconFile(const QString &name) const
    {
        return CommonUtil::localDirectory(QStringLiteral("updateDBImage")) + QLatin1Char('/') + name;
    }
    int requestCount(const QString &key) { return standin().requestsFor(key).size(); }
    bool waitForIcons() { return waitFor([this] { return m_updater->iconQueue()->operationCount() == 0; }, 15000); }
    // Waits until the updater's last request has ended (it deletes itself then).
    bool waitForReply() { return waitFor([this] { return m_updater->httpRequest.isNull(); }); }
    static QString lasttime() { return UserDefaults::standard().stringValue(QStringLiteral("lastcheckupdateTime")); }

    QTemporaryDir m_home;
    QString m_savedHome;
    QString m_savedBundle;
    QString m_day = kDay;
    CatalogueUpdater *m_updater = nullptr;
};

TEST_F(CatalogueUpdateTest, OfferIsAnsweredWithEachButtonAndNotAgainThatDay)
{
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button);
        QTemporaryDir home;
        ASSERT_TRUE(Environment::instance().setHomeDir(home.path()));
        standin().clearRequests();
        m_day = kDay;
        QSignalSpy applied(m_updater, &CatalogueUpdater::deltaApplied);

        m_updater->checkUpdate(false);
        ASSERT_TRUE(waitFor([] { return AlertView::visibleAlert() != nullptr; }));
        // A fresh install asks with the first time.
        const QUrlQuery sent(standin().requestsFor("check_is_update").value(0).query);
        EXPECT_EQ(sent.queryItemValue("time"), CatalogueUpdater::kFirstUpdateTime);

        AlertView *alert = AlertView::visibleAlert();
        EXPECT_EQ(alert->title(), "口袋霜岚传");
        EXPECT_TRUE(alert->message().contains("黄月英"));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "开始下载");
        alert->tapButton(button);
        EXPECT_EQ(UserDefaults::standard().stringValue("checkFlagToday"), kDay);

        if (button == 1) {
            ASSERT_TRUE(applied.wait(5000) || applied.size() == 1);
            EXPECT_EQ(applied.first().first().toBool(), true);
            EXPECT_EQ(lasttime(), kDelta1Time);
            EXPECT_EQ(DBOperator::queryHero("H101").name, "黄月英");
        } else {
            EXPECT_TRUE(m_updater->httpRequest.isNull() || m_updater->httpRequest->tag() == CatalogueUpdater::TagCheckUpdate);
            EXPECT_EQ(requestCount("update/delta_201401.json"), 0);
            EXPECT_TRUE(lasttime().isEmpty());
        }

        // Answered today: the next appearance today asks nothing.
        const int checks = requestCount("check_is_update");
        m_updater->httpRequest.clear();
        m_updater->checkUpdate(false);
        EXPECT_TRUE(m_updater->httpRequest.isNull());
        EXPECT_EQ(requestCount("check_is_update"), checks);

        // The next day asks again, with the time of the update applied (if any).
        m_day = QStringLiteral("2026-12-15");
        m_updater->checkUpdate(false);
        ASSERT_TRUE(waitForRequests("check_is_update", checks + 1));
        EXPECT_EQ(QUrlQuery(standin().requestsFor("check_is_update").last().query).queryItemValue("time"),
                  button == 1 ? kDelta1Time : CatalogueUpdater::kFirstUpdateTime);
        ASSERT_TRUE(waitFor([] { return AlertView::visibleAlert() != nullptr; }));
        EXPECT_TRUE(AlertView::visibleAlert()->message().contains(button == 1 ? "关银屏" : "黄月英"));
        AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
        waitForIcons();
    }
}

TEST_F(CatalogueUpdateTest, NoCheckWhileBarredAndNoOfferWithoutUpdateflag)
{
    // Barred: the guide is not completed for this client version; or the offer was already
    // answered on the stored day.
    m_updater->checkUpdate(true);
    EXPECT_TRUE(m_updater->httpRequest.isNull());
    UserDefaults::standard().setString("checkFlagToday", kDay);
    m_updater->checkUpdate(false);
    EXPECT_TRUE(m_updater->httpRequest.isNull());
    EXPECT_EQ(requestCount("check_is_update"), 0);

    // Replies that offer nothing show nothing and store nothing.
    UserDefaults::standard().remove("checkFlagToday");
    for (const QByteArray body : {QByteArray(R"({"updateflag":0,"tips":"x","updateinfo":"http://x/d.json"})"),
                                  QByteArray(R"({"tips":"x","updateinfo":"http://x/d.json"})"),
                                  QByteArray(R"({"updateflag":"yes"})"), QByteArray("<html>维护中</html>")}) {
        SCOPED_TRACE(body.toStdString());
        standin().setReply("check_is_update", body);
        m_updater->checkUpdate(false);
        ASSERT_TRUE(waitForReply());
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
        EXPECT_TRUE(m_updater->zipUrl.isEmpty());
        EXPECT_FALSE(UserDefaults::standard().contains("checkFlagToday"));
    }
}

TEST_F(CatalogueUpdateTest, TheTimeAdvancesOnlyWhenTheWholeDeltaWasWritten)
{
    UserDefaults::standard().setString("lastcheckupdateTime", "1387000000");
    {
        // A list that cannot be written: the old time stays, so the server offers it again.
        DBConnection conn("sldata.db");
        sqlite3_exec(conn.handle(), "drop table bossSkill", nullptr, nullptr, nullptr);
    }
    EXPECT_FALSE(m_updater->applyDelta(fixtureDelta()));
    EXPECT_EQ(lasttime(), "1387000000");
    EXPECT_TRUE(m_updater->updateImageArray.isEmpty());
    EXPECT_TRUE(DBOperator::queryHero("H101").herouid.isEmpty());

    // A delta of only "lasttime" stores it; one whose "lasttime" is not a text stores "".
    EXPECT_TRUE(m_updater->applyDelta(QJsonObject{{"lasttime", "1400000000"}}));
    EXPECT_EQ(lasttime(), "1400000000");
    EXPECT_TRUE(m_updater->applyDelta(QJsonObject{{"lasttime", 1500000000}}));
    EXPECT_TRUE(UserDefaults::standard().contains("lastcheckupdateTime"));
    EXPECT_EQ(lasttime(), "");
}

TEST_F(CatalogueUpdateTest, TheNewHeroShowsWithItsNewPortrait)
{
    ASSERT_TRUE(BussinessUtil::imagePathByName("H101").isEmpty());
    ASSERT_TRUE(m_updater->applyDelta(fixtureDelta()));
    EXPECT_EQ(lasttime(), kDelta1Time);
    QStringList heroes;
    for (const heroRule &h : DBOperator::getHero(QString(), QString()))
        heroes << h.herouid;
    EXPECT_TRUE(heroes.contains("H101"));

    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(iconFile("H101.png")); }, 10000));
    EXPECT_EQ(BussinessUtil::imagePathByName("H101"), iconFile("H101.png"));
    for (const char *icon : {"item101.png", "boss06.png", "map11.png", "2401.png", "2402.png", "2403.png"})
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(iconFile(icon)); }, 10000)) << icon;
    // Each address once, though two rows name item101.
    ASSERT_TRUE(waitForIcons());
    EXPECT_EQ(requestCount("update/icons/item101.png"), 1);
}

TEST_F(CatalogueUpdateTest, IconsAreRetriedAtMostThreeTimesAndNeedAPlainName)
{
    const QByteArray picture = standin().fixtures()->raw("content/update/icons/H101.png");
    ASSERT_FALSE(QImage::fromData(picture).isNull());
    standin().setReplySequence("update/icons/H101.png", {QByteArray(), QByteArray("<html>not a picture</html>"), picture});
    standin().setMethodFault("update/icons/H102.png", StandinFault::Fail);

    const auto heroWithIcon = [](const char *uid, const QString &icon) {
        return QJsonObject{{"hi", uid}, {"hn", uid}, {"hk", ""}, {"hil", icon}};
    };
    const QJsonObject delta{
        {"heroinfo", QJsonObject{{"addList", QJsonArray{
            heroWithIcon("H201", iconUrl("H101.png")),
            heroWithIcon("H202", iconUrl("H102.png")),
            heroWithIcon("H203", iconUrl("")),
        }}}}};
    ASSERT_TRUE(m_updater->applyDelta(delta));
    EXPECT_EQ(m_updater->updateImageArray.size(), 3);
    ASSERT_TRUE(waitForIcons());

    // Empty, then not a picture, then the picture: written on the third try.
    EXPECT_EQ(requestCount("update/icons/H101.png"), 3);
    QFile written(iconFile("H101.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), picture);
    // Failing every time: three tries, no file.
    EXPECT_EQ(requestCount("update/icons/H102.png"), 3);
    EXPECT_FALSE(QFileInfo::exists(iconFile("H102.png")));
    // No file name: never fetched.
    EXPECT_EQ(requestCount("update/icons/"), 0);
    EXPECT_EQ(QDir(CommonUtil::localDirectory("updateDBImage")).entryList(QDir::Files), QStringList{"H101.png"});
}

TEST_F(CatalogueUpdateTest, IconsThatNeverAnswerHoldNoThreadAndStopWithTheirUpdater)
{
    // A real time-out (10 s): the stalled icons outlast the test.
    Environment::instance().setHttpTimeoutScale(1.0);
    standin().setMethodFault("update/icons/*", StandinFault::Stall);
    QJsonArray heroes;
    for (int i = 0; i < 40; ++i) {
        const QString uid = QStringLiteral("H3%1").arg(i, 2, 10, QLatin1Char('0'));
        heroes.append(QJsonObject{{"hi", uid}, {"hn", uid}, {"hk", ""}, {"hil", iconUrl(uid + ".png")}});
    }
    ASSERT_TRUE(m_updater->applyDelta(QJsonObject{{"heroinfo", QJsonObject{{"addList", heroes}}}}));
    ASSERT_EQ(m_updater->updateImageArray.size(), 40);

    // A few at a time, the rest waiting in the updater's queue.
    ASSERT_TRUE(waitForRequests("update/icons/H300.png"));
    const auto iconRequests = [this] {
        int n = 0;
        for (const StandinRequest &r : standin().requests(StandinServer::Content))
            n += r.key.startsWith(QLatin1String("update/icons/")) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return iconRequests() == CatalogueUpdater::kIconDownloadsAtOnce; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(iconRequests(), CatalogueUpdater::kIconDownloadsAtOnce);
    EXPECT_EQ(m_updater->iconQueue()->operationCount(), 40);

    // No thread of the global pool waits on the network (the raster painter needs that pool).
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    // The downloads go with their owner, at once, and nothing is written.
    QPointer<DownloadQueue> queue = m_updater->iconQueue();
    delete m_updater;
    m_updater = nullptr;
    EXPECT_TRUE(queue.isNull());
    standin().clearFaults();
    QCoreApplication::processEvents();
    EXPECT_EQ(iconRequests(), CatalogueUpdater::kIconDownloadsAtOnce);
    EXPECT_TRUE(QDir(CommonUtil::localDirectory("updateDBImage")).entryList(QDir::Files).isEmpty());
}

} // namespace
