#pragma once

#include <QString>

// The stable identifier of this device: 32 lower-case hexadecimal digits, made once from
// secure random bytes and kept in <home>/Library/DeviceIdentifier (owner only), so it stays
// the same across launches with the same home folder. It holds none of the characters the
// app uses as separators ("_", "#", "|"). Safe to call from worker threads.
class DeviceIdentifier
{
public:
    static QString value();
};
