/*
 * Strips one "0x" or "#" prefix, parses the rest as hex and, for eight digits, takes the top byte
 * as alpha: "#80FF0000" gives RGB FF0000 with alpha 128. Wrong lengths or non-hex digits give the
 * fallback.
 */
#include "HexColor.h"

QColor HexColor::fromText(const QString &text, const QColor &fallback)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    else if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return fallback;
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok)
        return fallback;
    QColor color = QColor::fromRgb(QRgb(value & 0xffffff));
    if (digits.size() == 8)
        color.setAlpha(int(value >> 24));
    return color;
}
