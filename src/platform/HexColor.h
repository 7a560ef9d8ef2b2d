#pragma once

#include <QColor>
#include <QString>

// Colours written as hex text, the way drawing code names them: "0x383838", "#383838" or
// "383838" (six digits, RGB), or eight digits with alpha first ("0xff383838"). Anything else
// gives the fallback (black unless given).
class HexColor
{
public:
    static QColor fromText(const QString &text, const QColor &fallback = QColor(Qt::black));
};
