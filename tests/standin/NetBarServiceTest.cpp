/*
 * Tests the net café listing, its photos and its votes as the app requests them through
 * get_wangba_lists and internet_cafe_support. page fetches one page with an optional position
 * query, and coordinate reads a latitude or longitude whether it arrives as a number or as text.
 * The tests compare the HTTP answers with the NetBarService part's own café list and vote counts.
 */
#include <QImage>
#include <QJsonArray>
#include <QSet>

#include "GlobalFunctions.h"
#include "NetBarService.h"
#include "StandinTestHttp.h"

namespace {

// The start of the shipped location track.
constexpr double kTrackLat = 30.274150;
constexpr double kTrackLng = 120.155150;

// One café carries its coordinates as strings, so both forms are read.
double coordinate(const QJsonValue &v)
{
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

// position is appended raw, e.g. "longitude=120.155150&latitude=30.274150"; an empty one asks
// without a point.
QJsonArray page(int n, const QString &position = QString())
{
    QString params = QStringLiteral("page=%1").arg(n);
    if (!position.isEmpty())
        params += QLatin1Char('&') + position;
    // A reply without "internetcafe" yields an empty array, which is what the page past the end is
    // expected to give.
    return fetch(method(QStringLiteral("get_wangba_lists"), params)).json().value("internetcafe").toArray();
}

} // namespace

class NetBarServiceTest : public StandinFixture
{
};

TEST_F(NetBarServiceTest, PagesOfTenNearestFirstFromThePointAsked)
{
    // Six fixed decimals, longitude first, matching the query order the list method is given.
    const QString track = QStringLiteral("longitude=%1&latitude=%2").arg(kTrackLng, 0, 'f', 6).arg(kTrackLat, 0, 'f', 6);
    QJsonArray all;
    for (int n = 1; n <= 4; ++n) {
        const QJsonArray p = page(n, track);
        // 23 cafés split into pages of ten: 10, 10, 3, then an empty fourth page.
        EXPECT_EQ(p.size(), n == 1 || n == 2 ? 10 : n == 3 ? 3 : 0) << n;
        for (const QJsonValue &v : p)
            all.append(v);
    }
    ASSERT_EQ(all.size(), 23);

    double last = -1;
    QSet<QString> ids;
    QStringList names;
    int withTextCoordinates = 0;
    int numericIds = 0;
    for (const QJsonValue &v : all) {
        const QJsonObject cafe = v.toObject();
        const double d = gps2m(kTrackLat, kTrackLng, coordinate(cafe.value("latitude")), coordinate(cafe.value("longitude")));
        EXPECT_GE(d, last) << "nearest first";
        EXPECT_GE(d, 140);
        EXPECT_LE(d, 6000);
        last = d;
        // Adding a bool counts 1 for each café whose latitude is text.
        withTextCoordinates += cafe.value("latitude").isString();
        numericIds += cafe.value("id").isDouble();
        // Ids are turned into text so the one numeric id and the string ids share one set.
        ids.insert(cafe.value("id").isDouble() ? QString::number(cafe.value("id").toInt()) : cafe.value("id").toString());
        names << cafe.value("name").toString();
        EXPECT_EQ(cafe.value("province").toString(), QStringLiteral("浙江省"));
        EXPECT_EQ(cafe.value("city").toString(), QStringLiteral("杭州市"));
        EXPECT_LE(cafe.value("imageurl").toArray().size(), 5);
    }
    EXPECT_EQ(ids.size(), 23);
    EXPECT_EQ(withTextCoordinates, 1);
    EXPECT_EQ(numericIds, 1);
    // removeDuplicates returns how many entries it removed, so exactly one name appears twice.
    EXPECT_EQ(names.removeDuplicates(), 1) << "two branches of one chain share a name";

    // Without a point, the fixture's order.
    const QJsonArray unordered = page(1, QStringLiteral("longitude=&latitude="));
    ASSERT_EQ(unordered.size(), 10);
    EXPECT_EQ(unordered.first().toObject().value("id"),
              standin().part<NetBarService>()->cafes().first().toObject().value("id"));
}

TEST_F(NetBarServiceTest, PhotosArePicturesOfTheContentServer)
{
    int jpeg = 0;
    int png = 0;
    QSet<double> aspects;
    for (const QJsonValue &v : standin().part<NetBarService>()->cafes()) {
        for (const QJsonValue &u : v.toObject().value("imageurl").toArray()) {
            const QString address = u.toString();
            ASSERT_TRUE(address.startsWith(Endpoints::contentServer() + "/images/")) << address.toStdString();
            const Fetched f = fetch(address);
            ASSERT_EQ(f.status, 200) << address.toStdString();
            const QImage picture = QImage::fromData(f.body);
            ASSERT_FALSE(picture.isNull()) << address.toStdString();
            // Aspect ratios are rounded to two decimals so close shapes merge; 1024×768 gives
            // qRound(133.33) / 100 = 1.33.
            aspects.insert(qRound(100.0 * picture.width() / picture.height()) / 100.0);
            (address.endsWith(".jpg") ? jpeg : png) += 1;
        }
    }
    EXPECT_GT(jpeg, 0);
    EXPECT_GT(png, 0);
    EXPECT_GE(aspects.size(), 3) << "photos of several shapes";
}

TEST_F(NetBarServiceTest, VotesCountInMemoryAndShowInTheList)
{
    const QJsonObject first = standin().part<NetBarService>()->cafes().first().toObject();
    // The id is read as text whether it is stored as a number or a string, as the vote method
    // receives it.
    const QString id = first.value("id").isDouble() ? QString::number(first.value("id").toInt()) : first.value("id").toString();
    const int before = first.value("vote").toInt();
    EXPECT_EQ(fetch(method("internet_cafe_support", "id=" + id)).json().value("vote").toInt(), before + 1);
    EXPECT_EQ(fetch(method("internet_cafe_support", "id=" + id)).json().value("vote").toInt(), before + 2);
    // votesReceived counts only votes cast in this run, 2 here, apart from the fixture's stored
    // total.
    EXPECT_EQ(standin().part<NetBarService>()->votesReceived(id), 2);
    // The first page without a point keeps the fixture's order, so its first entry is the café
    // just voted for.
    EXPECT_EQ(page(1).first().toObject().value("vote").toInt(), before + 2);

    // The café with a numeric id is found by its text too.
    EXPECT_TRUE(fetch(method("internet_cafe_support", "id=1005")).json().value("vote").isDouble());

    // An unknown id, an empty id and no id at all all get code 0 with the same message and no vote
    // field.
    for (const QString &unknown : {QStringLiteral("id=9999"), QStringLiteral("id="), QString()}) {
        const QJsonObject reply = fetch(method("internet_cafe_support", unknown)).json();
        EXPECT_EQ(reply.value("code").toInt(-1), 0) << unknown.toStdString();
        EXPECT_EQ(reply.value("msg").toString(), QStringLiteral("网吧不存在"));
        EXPECT_FALSE(reply.contains("vote"));
    }
}
