// The home screen's part of the catalogue update: the check made at every appearance but
// the first of a run, and the replies it brings.
#include "FirstViewController.h"

#include "HttpRequest.h"
#include "UserDefaults.h"

namespace {
const QString kCheckFlagToday = QStringLiteral("checkFlagToday");
const QString kLastCheckUpdateTime = QStringLiteral("lastcheckupdateTime");
// The time sent before any update was applied.
const QString kFirstUpdateTime = QStringLiteral("1387352218");
} // namespace

void FirstViewController::checkUpdate()
{
    // Barred until the guide is completed for this version, and for the rest of a day on
    // which the user answered an offer.
    if (checkUpdateflag)
        return;
    if (UserDefaults::standard().stringValue(kCheckFlagToday) == theUPdateTime)
        return;
    QString time = UserDefaults::standard().stringValue(kLastCheckUpdateTime);
    if (time.isEmpty())
        time = kFirstUpdateTime;
    sendRequest(QStringLiteral("check_is_update"), {QStringLiteral("time=%1").arg(time)}, TagCheckUpdate);
}
