#include "MarkupParser.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {
constexpr int kCodeCount = 100;
constexpr qreal kRunFontSize = 24;
} // namespace

MarkupParser::MarkupParser()
    : font(QStringLiteral("Arial")), color(Qt::black), strokeColor(Qt::white)
{
    images.reserve(kCodeCount);
}

TextAttributes MarkupParser::placeholderAttributes()
{
    TextAttributes a;
    a.foreground = QColor(Qt::transparent);
    a.inlineObject = TextInlineObject{20, 16, 4};
    return a;
}

TextAttributes MarkupParser::runAttributes() const
{
    QFont f(font);
    f.setPixelSize(int(kRunFontSize));
    TextAttributes a;
    a.font = f;
    return a;
}

bool MarkupParser::isEmoticonPicture(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^msg(?:[0-9]|[1-9][0-9])\\.png$"));
    return pattern.match(name).hasMatch();
}

void MarkupParser::appendPicture(AttributedString &text, const QString &fileName)
{
    images.append(QVariantMap{{QStringLiteral("fileName"), fileName}, {QStringLiteral("location"), text.length()}});
    text.append(QStringLiteral("."), placeholderAttributes());
}

AttributedString MarkupParser::attrStringFromMarkup(const QString &markup)
{
    static const QRegularExpression stretch(QStringLiteral("(.*?)(<[^>]+>|\\Z)"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression src(QStringLiteral("(?<=src=\")[^\"]+"));
    AttributedString out;
    const TextAttributes runs = runAttributes();
    // Matches follow one another; after an empty match the search moves on by one character,
    // so a final line break (which \Z stops before) ends up in no match.
    qsizetype pos = 0;
    while (pos <= markup.size()) {
        const QRegularExpressionMatch m = stretch.match(markup, pos);
        if (!m.hasMatch())
            break;
        const QStringList pieces = m.captured(0).split(QLatin1Char('<'));
        out.append(pieces.value(0), runs);
        const QString tag = pieces.value(1);
        if (tag.startsWith(QLatin1String("img"))) {
            QRegularExpressionMatchIterator it = src.globalMatch(tag);
            while (it.hasNext()) {
                const QString name = it.next().captured(0);
                if (isEmoticonPicture(name))
                    appendPicture(out, name);
            }
        }
        pos = m.capturedLength(0) == 0 ? m.capturedEnd(0) + 1 : m.capturedEnd(0);
    }
    return out;
}

AttributedString MarkupParser::attrStringFromCodedText(const QString &text, const QStringList &codes)
{
    QHash<QString, int> byCode;
    int longest = 0;
    for (int i = 0; i < qMin(int(codes.size()), kCodeCount); ++i) {
        if (codes[i].isEmpty() || byCode.contains(codes[i]))
            continue;
        byCode.insert(codes[i], i);
        longest = qMax(longest, int(codes[i].size()));
    }
    AttributedString out;
    const TextAttributes runs = runAttributes();
    QString plain;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        int found = -1;
        int foundLength = 0;
        if (text[i] == u'[') {
            // Codes are bracketed, so the only candidate ends at the first "]" within reach.
            const qsizetype reach = QStringView(text).mid(i, longest).indexOf(QLatin1Char(']'));
            const int close = reach < 0 ? -1 : i + int(reach);
            if (close > i) {
                found = byCode.value(text.mid(i, close - i + 1), -1);
                foundLength = close - i + 1;
            }
        }
        if (found < 0) {
            plain.append(text[i]);
            ++i;
            continue;
        }
        out.append(plain, runs);
        plain.clear();
        appendPicture(out, pictureName(found));
        i += foundLength;
    }
    out.append(plain, runs);
    return out;
}

QString MarkupParser::replaceCodes(const QString &text, const QStringList &codes)
{
    QString out = text;
    for (int i = 0; i < qMin(int(codes.size()), kCodeCount); ++i) {
        if (!codes[i].isEmpty() && out.contains(codes[i]))
            out.replace(codes[i], QStringLiteral("<img src=\"msg%1.png\">").arg(i));
    }
    return out;
}

QStringList MarkupParser::expressionCodes()
{
    static const QStringList codes = [] {
        QStringList list;
        QFile file(QStringLiteral(":/data/expression.plist"));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("string"))
                list << xml.readElementText();
        }
        return list;
    }();
    return codes;
}
