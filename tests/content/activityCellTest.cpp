#include <QFont>

#include <gtest/gtest.h>

#include "TableView.h"
#include "TextMeasure.h"
#include "activityCell.h"

namespace {

// The table asks a row's height and then binds its cell, again on every reload and every
// time the row scrolls back in: the description, which may be megabytes, is measured once.
TEST(ActivityCellTest, MeasuresADescriptionOncePerText)
{
    QHash<QString, int> measured;
    struct Restore
    {
        ~Restore() { TextMeasure::setOverride({}); }
    } restore;
    TextMeasure::setOverride([&measured](const QString &text, const QFont &, int) {
        ++measured[text.left(12)];
        return int(text.size() / 10);
    });
    activityRule activity;
    activity.title = QStringLiteral("长坂坡活动");
    activity.content = QStringLiteral("本周末长坂坡活动开启，参与即可获得赵云碎片。").repeated(40);
    const QString description = activityCell::description(activity);
    const int h = activityCell::descriptionHeight(description);
    ASSERT_GT(h, activityCell::kDescriptionFold);

    activityCell cell;
    for (int reload = 0; reload < 3; ++reload) {
        for (const activityCell::Place place : {activityCell::Place::Centre, activityCell::Place::TodayPopup}) {
            EXPECT_EQ(activityCell::rowHeight(description, true), h + 60);
            cell.bind(activity, description, 0, true, place);
            EXPECT_EQ(cell.actDesLabel()->height(), h);
        }
    }
    EXPECT_EQ(measured.value(description.left(12)), 1);

    // Another text is measured for itself.
    const QString other = description + QStringLiteral("详情请见官网公告。");
    EXPECT_EQ(activityCell::rowHeight(other, true), int(other.size() / 10) + 60);
    cell.bind(activity, other, 0, true, activityCell::Place::Centre);
    EXPECT_EQ(cell.actDesLabel()->height(), int(other.size() / 10));
}

} // namespace
