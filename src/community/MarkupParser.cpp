#include "MarkupParser.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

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

namespace {

// Whether code unit i of text is half of a surrogate pair that has no other half.
bool isLoneSurrogate(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// Each value of src="…" in a tag, from left to right: the characters after src=" up to the
// next quote or the end, at least one.
QStringList sourceValues(QStringView tag)
{
    static const QString key = QStringLiteral("src=\"");
    QStringList values;
    qsizetype from = 0;
    qsizetype searchFrom = 0;
    while (true) {
        const qsizetype at = tag.indexOf(key, searchFrom);
        if (at < 0)
            break;
        const qsizetype start = at + key.size();
        searchFrom = at + 1;
        if (start < from || start >= tag.size() || tag[start] == u'"')
            continue;
        qsizetype end = tag.indexOf(u'"', start);
        if (end < 0)
            end = tag.size();
        values << tag.mid(start, end - start).toString();
        from = end;
    }
    return values;
}

} // namespace

AttributedString MarkupParser::attrStringFromMarkup(const QString &markup)
{
    // Stretches as (.*?)(<[^>]+>|\Z) reads them, in one pass: a stretch ends at the first
    // complete tag ("<", at least one character other than ">", then the first ">" after it),
    // else at the end or before a final line break, which is then left out. Matching stops
    // where the rest of the text is not valid UTF-16.
    AttributedString out;
    const TextAttributes runs = runAttributes();
    const qsizetype n = markup.size();
    std::vector<qsizetype> nextClose(size_t(n) + 1, -1);   // the first ">" at or after i
    qsizetype lastLone = -1;
    for (qsizetype i = n - 1; i >= 0; --i) {
        nextClose[size_t(i)] = markup[i] == u'>' ? i : nextClose[size_t(i) + 1];
        if (lastLone < 0 && isLoneSurrogate(markup, i))
            lastLone = i;
    }
    qsizetype pos = 0;
    while (pos <= n && pos > lastLone) {
        qsizetype end = n;
        for (qsizetype i = pos; i < n; ++i) {
            if (markup[i] == u'<' && i + 1 < n && nextClose[size_t(i) + 1] > i + 1) {
                end = nextClose[size_t(i) + 1] + 1;
                break;
            }
            if (i == n - 1 && markup[i] == u'\n') {
                end = i;
                break;
            }
        }
        const QStringView stretch = QStringView(markup).mid(pos, end - pos);
        const qsizetype open = stretch.indexOf(u'<');
        out.append((open < 0 ? stretch : stretch.left(open)).toString(), runs);
        if (open >= 0) {
            QStringView tag = stretch.mid(open + 1);
            const qsizetype nextOpen = tag.indexOf(u'<');
            if (nextOpen >= 0)
                tag = tag.left(nextOpen);
            if (tag.startsWith(QLatin1String("img"))) {
                for (const QString &name : sourceValues(tag)) {
                    if (isEmoticonPicture(name))
                        appendPicture(out, name);
                }
            }
        }
        pos = end == pos ? end + 1 : end;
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
