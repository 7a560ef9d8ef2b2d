/*
 * Checks that every picture name the bundled game database refers to has a loadable PNG under
 * :/images, and reports all missing names at once instead of stopping at the first.
 */
#include <QFile>
#include <QImage>

#include "DbTestSupport.h"

namespace {

// Every picture the shipped game database names is in the bundle.
TEST(BundlePictures, EveryPictureTheGameDatabaseNamesResolves)
{
    const QString db = Environment::instance().bundleDir() + "/sldata.db";
    ASSERT_TRUE(QFile::exists(db));
    // Skill icons are stored as paths, so the UI/Skill/ prefix is removed and the first four
    // characters are kept as the name. The union drops duplicates, and 0000 is always added to the
    // list.
    const QStringList names = selectColumn(db, R"SQL(
        select uid from heroinfo
        union select icon from goods
        union select substr(replace(Icon,'UI/Skill/',''),1,4) from NormalSkill
        union select substr(replace(Icon,'UI/Skill/',''),1,4) from FunSkill
        union select substr(replace(Icon,'UI/Skill/',''),1,4) from GuanQiaSkill
        union select icon from gameMap
        union select icon from bossInfo
        union select icon from dropItem
        union select hid from gameMapHero
        union select '0000')SQL");
    // Stops a wrong query or database from passing with too few names to prove anything.
    ASSERT_GT(names.size(), 200);
    QStringList missing;
    for (const QString &name : names) {
        const QImage image(":/images/" + name + ".png");
        // An empty name is listed as missing whether or not an image happens to load.
        if (name.isEmpty() || image.isNull())
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

} // namespace
