// What a player sees by default: the game database that ships with the app and the
// stand-in's default fixtures read like real game data, and every page they link to is there.
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include "DBOperator.h"
#include "FixtureStore.h"
#include "StandinTestHttp.h"

namespace {

class SampleDataTest : public StandinFixture
{
protected:
    // Markup that shows as such in a label or a navigation title.
    static bool looksLikeMarkup(const QString &text)
    {
        static const QRegularExpression markup(QStringLiteral("&(#[0-9]+|[a-zA-Z]+);|<[a-zA-Z/!]"));
        return markup.match(text).hasMatch();
    }

    // The game web site's address in the shipped database is the stand-in's default port;
    // here it runs on a free one.
    QString onThisStandin(const QString &link)
    {
        QUrl url(link);
        const QUrl base(standin().baseUrl(url.port() == 18082 ? StandinServer::GameWeb : StandinServer::Content));
        url.setPort(base.port());
        return url.toString();
    }

    // Each default fixture's rows as the app reads them.
    QList<QJsonObject> fixtureRows(const QString &fixture, const QString &listKey)
    {
        QList<QJsonObject> rows;
        const QJsonDocument doc = QJsonDocument::fromJson(standin().fixtures()->text(fixture));
        const QJsonValue list = doc.isArray() ? QJsonValue(doc.array()) : doc.object().value(listKey);
        for (const QJsonValue &v : list.toArray())
            rows.append(v.toObject());
        return rows;
    }
};

TEST_F(SampleDataTest, TextsAPlayerReadsHoldNoMarkup)
{
    QStringList texts;
    for (const heroRaiderRule &a : DBOperator::searchStrategy(QString()))
        texts << a.title;
    ASSERT_GE(texts.size(), 8);
    for (const heroRule &h : DBOperator::searchHero(QString()))
        texts << h.name << h.title;
    for (const goodRule &g : DBOperator::searchGood(QString()))
        texts << g.name;
    const struct
    {
        const char *fixture;
        const char *list;
    } lists[] = {
        {"content/get_news_lists.json", "information"},
        {"content/get_actives_show_in_homepage.json", "activities"},
        {"content/get_active_the_day.json", "activities"},
        {"content/update/index.json", ""},
    };
    for (const auto &l : lists) {
        const QList<QJsonObject> rows = fixtureRows(QString::fromLatin1(l.fixture), QString::fromLatin1(l.list));
        EXPECT_FALSE(rows.isEmpty()) << l.fixture;
        for (const QJsonObject &row : rows)
            for (const char *key : {"title", "content", "type", "tips"}) {
                // An activity's content is HTML by design: the screens show it through filterHTML.
                if (QLatin1String(l.list) == QLatin1String("activities") && QLatin1String(key) == QLatin1String("content"))
                    continue;
                texts << row.value(QLatin1String(key)).toString();
            }
    }
    for (const QString &text : texts)
        EXPECT_FALSE(looksLikeMarkup(text)) << text.toStdString();

    // The hostile texts come only when a test asks for them.
    standin().fixtures()->setOverlay(QStringLiteral("hostile"));
    const QList<QJsonObject> hostile = fixtureRows(QStringLiteral("content/get_news_lists.json"), QStringLiteral("information"));
    ASSERT_FALSE(hostile.isEmpty());
    EXPECT_TRUE(looksLikeMarkup(hostile.first().value(QStringLiteral("title")).toString()));
    EXPECT_GE(fixtureRows(QStringLiteral("content/update/index.json"), {}).first().value(QStringLiteral("tips")).toString().size(), 5000);
    EXPECT_TRUE(standin().fixtures()->exists(QStringLiteral("content/get_active_the_day.json"))) << "the rest as usual";
    standin().fixtures()->setOverlay({});
}

TEST_F(SampleDataTest, EveryArticleLinkOpensAChinesePageWithATitle)
{
    QStringList links;
    for (const heroRaiderRule &a : DBOperator::searchStrategy(QString()))
        if (!a.link.isEmpty())
            links << onThisStandin(a.link);
    EXPECT_GE(links.size(), 7);
    for (const QString &delta : {QStringLiteral("delta_201401.json"), QStringLiteral("delta_201402.json")}) {
        const QJsonObject d =
            QJsonDocument::fromJson(standin().fixtures()->text(QStringLiteral("content/update/") + delta)).object();
        for (const QJsonValue &v : d.value(QStringLiteral("heroRaiders")).toObject().value(QStringLiteral("addList")).toArray())
            if (!v.toObject().value(QStringLiteral("hl")).toString().isEmpty())
                links << v.toObject().value(QStringLiteral("hl")).toString();
        for (const QJsonValue &v : d.value(QStringLiteral("heroRaiders")).toObject().value(QStringLiteral("updateList")).toArray())
            if (!v.toObject().value(QStringLiteral("hl")).toString().isEmpty())
                links << v.toObject().value(QStringLiteral("hl")).toString();
    }
    static const QRegularExpression title(QStringLiteral("<title>[^<]*\\p{Han}[^<]*</title>"));
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{"));
    for (const QString &link : links) {
        const Fetched page = fetch(link);
        EXPECT_EQ(page.status, 200) << link.toStdString();
        const QString html = QString::fromUtf8(page.body);
        EXPECT_TRUE(title.match(html).hasMatch()) << link.toStdString();
        EXPECT_FALSE(placeholder.match(html).hasMatch()) << link.toStdString();
    }
    EXPECT_EQ(fetch(url(StandinServer::GameWeb) + QStringLiteral("/raiders/R999.html")).status, 404);
    EXPECT_EQ(fetch(url(StandinServer::GameWeb) + QStringLiteral("/raiders/..%2Findex.html")).status, 404);
}

} // namespace
