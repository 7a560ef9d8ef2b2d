/*
 * Pins the JSON getters and the GPS distance helpers. The getters are fed one parsed reply holding
 * every JSON shape, plus values that are not objects. The distances are compared against one
 * degree of arc on a 6378137 m sphere.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "GlobalFunctions.h"

namespace {

const QJsonObject kReply = QJsonDocument::fromJson(R"({
    "num": 12, "text": "12", "neg": -3.7, "dec": 3.7, "yes": true, "null": null, "empty": "",
    "abc": "abc", "mixed": " 12abc", "textDec": "3.7", "big": 1e12, "bigText": "-99999999999",
    "list": [], "obj": {"a": 1}
})").object();

TEST(GlobalFunctions, GettersFoldEveryShapeIntoOneAnswer)
{
    // Only a string value yields text, and any other shape gives "" rather than null. Numbers
    // truncate toward zero, so -3.7 gives -3, and true gives 1. Strings are read by their leading
    // number, so " 12abc" gives 12 and "abc" gives 0. Out-of-range values clamp to the int limits,
    // and null, arrays, objects and missing keys give -1.
    const struct { const char *key; QString string; int integer; } cases[] = {
        {"num", "", 12},        {"text", "12", 12},     {"neg", "", -3},
        {"dec", "", 3},         {"yes", "", 1},         {"null", "", -1},
        {"empty", "", 0},       {"abc", "abc", 0},      {"mixed", " 12abc", 12},
        {"textDec", "3.7", 3},  {"big", "", 2147483647}, {"bigText", "-99999999999", -2147483647 - 1},
        {"list", "", -1},       {"obj", "", -1},        {"missing", "", -1},
    };
    for (const auto &c : cases) {
        const QString s = getStringFromDict(kReply, c.key);
        EXPECT_EQ(s, c.string) << c.key;
        EXPECT_FALSE(s.isNull()) << c.key;
        EXPECT_EQ(getIntFromDict(kReply, c.key), c.integer) << c.key;
    }
    EXPECT_TRUE(getObjectFromDict(kReply, "null").isUndefined());
    EXPECT_TRUE(getObjectFromDict(kReply, "missing").isUndefined());
    EXPECT_EQ(getObjectFromDict(kReply, "list"), QJsonValue(QJsonArray()));
    EXPECT_EQ(getObjectFromDict(kReply, "obj").toObject().value("a").toInt(), 1);

    // No object at all: an empty reference, -1, an empty reference.
    for (const QJsonValue &none : {QJsonValue(), QJsonValue(QJsonArray{1}), QJsonValue("text")}) {
        // With no object to read from, the string getter gives a null string rather than an empty
        // one.
        EXPECT_TRUE(getStringFromDict(none, "num").isNull());
        EXPECT_EQ(getIntFromDict(none, "num"), -1);
        EXPECT_TRUE(getObjectFromDict(none, "num").isUndefined());
    }
}

TEST(GlobalFunctions, Distances)
{
    // One degree of arc at radius 6378137 m, rounded to four decimals, as gps2m rounds its result.
    const double degree = std::round(3.141592653589793 / 180 * 6378137 * 10000) / 10000;
    EXPECT_DOUBLE_EQ(gps2m(0, 0, 0, 1), degree);
    EXPECT_DOUBLE_EQ(gps2m(0, 1, 0, 0), degree);
    EXPECT_DOUBLE_EQ(gps2m(31.2, 121.5, 31.2, 121.5), 0);

    // Each list is split on "|" and paired entry by entry, and the nearest pair, truncated to
    // whole metres, is returned. An empty list gives 1000000. In "0|0|0" against "3|1|2", the pair
    // with 1 is nearest.
    EXPECT_EQ(closestGps2m("", "121.5", 31.2, 121.5), 1000000);
    EXPECT_EQ(closestGps2m("0", "", 0, 0), 1000000);
    EXPECT_EQ(closestGps2m("0", "1", 0, 0), std::trunc(degree));
    EXPECT_EQ(closestGps2m("0|0|0", "3|1|2", 0, 0), std::trunc(degree));
    // Entries without a partner are left out; an entry that is not a number reads as 0.
    EXPECT_EQ(closestGps2m("0|0|0", "3|2", 0, 0), std::trunc(2 * degree));
    EXPECT_EQ(closestGps2m("0|0", "3|2|0", 0, 0), std::trunc(2 * degree));
    // "x" and "abc" both read as 0, so that pair lies on the reference point and the distance is
    // 0.
    EXPECT_EQ(closestGps2m("0|x", "3|abc", 0, 0), 0);
}

} // namespace
