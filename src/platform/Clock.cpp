#include "Clock.h"

namespace {
QDateTime &fixedMoment()
{
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime &fixed = fixedMoment();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void Clock::set(const QDateTime &moment)
{
    fixedMoment() = moment;
}

void Clock::advance(qint64 msecs)
{
    fixedMoment() = now().addMSecs(msecs);
}

void Clock::reset()
{
    fixedMoment() = QDateTime();
}

bool Clock::isSet()
{
    return fixedMoment().isValid();
}
