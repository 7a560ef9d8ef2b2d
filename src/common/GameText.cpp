/*
 * Renders game database texts for the guide. Each public function first cuts its input with
 * bounded, then strips the formatting codes ("|r", "|n", hidden spans, and ten-character codes
 * through TextCleaning) and fills "<name>" tokens through replaceTokens. The token callbacks read
 * values from the row's columns by lower-case name. Per-level columns hold "#"-separated values,
 * which joinPieces, levelPart and the learn texts render with formatValue by the kind that the
 * row's TypeX column names.
 */
#include "GameText.h"

#include "TextCleaning.h"

#include <QStringList>

#include <functional>

namespace {

// The field as the guide reads it: cut at kMaxFieldLength characters, before a character that
// the cut would split.
QString bounded(const QString &field)
{
    if (field.size() <= GameText::kMaxFieldLength)
        return field;
    qsizetype cut = GameText::kMaxFieldLength;
    // The character at cut exists because the field is longer than cut. Cutting between a
    // surrogate pair would split one character, so the cut moves one earlier.
    if (field.at(cut - 1).isHighSurrogate() && field.at(cut).isLowSurrogate())
        --cut;
    return field.left(cut);
}

std::optional<QString> columnOf(const GameTextRow &row, const QString &name)
{
    // Row keys are lower-case, so "Value1" finds "value1". An absent column gives nullopt, while
    // NULL gives "".
    const auto it = row.constFind(name.toLower());
    if (it == row.constEnd())
        return std::nullopt;
    return bounded(it.value());
}

bool isTimeName(const QString &name)
{
    // The match is case-sensitive and anywhere in the name, so "SkillCoolDown2" counts.
    return name.contains(QLatin1String("CoolDown")) || name.contains(QLatin1String("CastTime"))
        || name.contains(QLatin1String("EffectTime"));
}

// The text after the first "#", or nothing when there is no "#".
std::optional<QString> afterFirstHash(const QString &text)
{
    const qsizetype i = text.indexOf(QLatin1Char('#'));
    if (i < 0)
        return std::nullopt;
    return text.mid(i + 1);
}

// Per-level pieces "/v1/v2…", a piece appended unless the text so far equals it; the
// result without its leading "/".
QString joinPieces(const QStringList &numbers, GameText::Kind kind)
{
    QString joined;
    for (const QString &number : numbers) {
        const QString piece = QLatin1Char('/') + GameText::formatValue(kind, number);
        // A piece is skipped only when everything joined so far equals it. Numbers "5","5","6"
        // give "/5", then the second "/5" is skipped, then "/5/6", and the result is "5/6".
        if (joined != piece)
            joined += piece;
    }
    return joined.isEmpty() ? QString(QLatin1String("")) : joined.mid(1);
}

GameText::Kind slotKind(const GameTextRow &row, const QString &inner)
{
    // The slot number is the token's last character: "Value2" reads column "Type2". A missing Type
    // column gives Plain.
    const auto type = columnOf(row, QStringLiteral("Type") + inner.right(1));
    return type ? GameText::kindOf(*type) : GameText::Kind::Plain;
}

} // namespace

GameText::Kind GameText::kindOf(const QString &typeText)
{
    // Percent is tested first, so a type text holding both "概率" and "时间" is Percent.
    if (typeText.contains(QStringLiteral("百分比")) || typeText.contains(QStringLiteral("概率")))
        return Kind::Percent;
    if (typeText.contains(QStringLiteral("时间")))
        return Kind::Time;
    return Kind::Plain;
}

float GameText::leadingFloat(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    auto digits = [&]() {
        const qsizetype from = i;
        while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    qsizetype count = digits();
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        count += digits();
    }
    // At least one digit is needed on either side of the point: ".", "-" and "e5" give 0.
    if (count == 0)
        return 0;
    qsizetype end = i;
    // An exponent counts only when digits follow it: "1.5e" reads 1.5 and "2e3x" reads 2000.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        if (digits() > 0)
            end = i;
    }
    // The slice holds only a sign, digits, a point and an exponent, so Latin-1 conversion loses
    // nothing.
    return float(text.mid(start, end - start).toLatin1().toDouble());
}

QString GameText::formatValue(Kind kind, const QString &numberText)
{
    switch (kind) {
    case Kind::Percent:
        // "0.125" gives "12.5%". The product is taken in float before widening.
        return QString::asprintf("%.1f%%", double(leadingFloat(numberText) * 100.0f));
    case Kind::Time:
        // "8000" gives "8.00".
        return QString::asprintf("%.2f", double(leadingFloat(numberText)) / 1000.0);
    case Kind::Plain:
        break;
    }
    return bounded(numberText);
}

QString GameText::replaceTokens(const QString &text, const TokenReplacement &replacementFor)
{
    // The result is built beside the text, so each character of the text is looked at once
    // and an inserted value is never looked at again.
    QHash<QString, QString> done;
    QString out;
    qsizetype pos = 0;
    // Once the output reaches the bound, the loop stops and the rest of the text, tokens included,
    // is appended unchanged.
    while (out.size() < kMaxRenderedLength) {
        const qsizetype start = text.indexOf(QLatin1Char('<'), pos);
        if (start < 0)
            break;
        // A token runs from a "<" to the next ">", so "a<b<c>" yields the token "<b<c>" with the
        // name "b<c".
        const qsizetype end = text.indexOf(QLatin1Char('>'), start + 1);
        if (end < 0)
            break;
        const QString token = text.mid(start, end - start + 1);
        auto it = done.constFind(token);
        if (it == done.constEnd())
            it = done.insert(token, replacementFor(token, token.mid(1, token.size() - 2)));
        out += QStringView(text).mid(pos, start - pos);
        out += it.value();
        pos = end + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

QString GameText::removeTenCharCodes(const QString &text, bool keepCodeAtEnd)
{
    return TextCleaning::removeTenCharCodes(bounded(text), keepCodeAtEnd);
}

QString GameText::removeHiddenSpans(const QString &text)
{
    return TextCleaning::removeHiddenSpans(bounded(text));
}

QString GameText::replaceItemTokens(const QString &field, const std::function<QString(const QString &id)> &itemName)
{
    const QString text = bounded(field);
    QString out;
    out.reserve(text.size());
    QHash<QString, QString> names;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        const QString id = text.mid(open + 1, close - open - 1);
        auto it = names.constFind(id);
        // Without an itemName function, every token becomes empty. This function has no output
        // bound.
        if (it == names.constEnd())
            it = names.insert(id, itemName ? itemName(id) : QString());
        out += QStringView(text).mid(pos, open - pos);
        out += *it;
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

QString GameText::skillDescription(const QString &input, const GameTextRow &row)
{
    QString text = bounded(input);
    text.remove(QLatin1String("|r"));
    // "|n" becomes a newline before the ten-character codes are removed, so its "|" cannot be
    // taken as the start of such a code.
    text.replace(QLatin1String("|n"), QLatin1String("\n"));
    text = removeHiddenSpans(text);
    text = removeTenCharCodes(text, false);
    text = replaceTokens(text, [&](const QString &, const QString &inner) -> QString {
        if (inner.contains(QLatin1String("Value"))) {
            QString values = columnOf(row, inner).value_or(QString());
            values.remove(QLatin1Char(' '));
            values.remove(QLatin1Char('\n'));
            // A trailing space is padded on so that the last part also has a character to drop.
            // "1#50 2#75" becomes "1#502#75 ", which splits into "1", "502" and "75 ". The "1" is
            // too short to keep, and the others become "50" and "75", so the result is "50/75".
            // Every kept part loses its last character, which is the next level's digit or the
            // padding.
            values += QLatin1Char(' ');
            QStringList numbers;
            for (const QString &part : values.split(QLatin1Char('#'))) {
                if (part.size() >= 2)
                    numbers << part.left(part.size() - 1);
            }
            return joinPieces(numbers, slotKind(row, inner));
        }
        QString column = columnOf(row, inner).value_or(QString());
        column.remove(QLatin1Char(' '));
        // Other tokens take the text after the first "#" with spaces removed. A column without "#"
        // gives "".
        const auto rest = afterFirstHash(column);
        if (!rest)
            return QStringLiteral("");
        if (isTimeName(inner))
            return QString::asprintf("%.2f", double(leadingFloat(*rest)) / 1000.0);
        return *rest;
    });
    // The replace loops until no double break remains, since one pass leaves "\n\n" behind from
    // "\n\n\n".
    while (text.contains(QLatin1String("\n\n")))
        text.replace(QLatin1String("\n\n"), QLatin1String("\n"));
    return text;
}

QString GameText::skillLearnText(const QString &input, const GameTextRow &row)
{
    QString text = bounded(input);
    // Repeated "|n" collapse before conversion, so blank lines never come from doubled codes.
    while (text.contains(QLatin1String("|n|n")))
        text.replace(QLatin1String("|n|n"), QLatin1String("|n"));
    text.replace(QLatin1String("|n"), QLatin1String("\n"));
    // A text without tokens is returned without any level sections.
    if (!text.contains(QLatin1Char('<')))
        return text;

    // The per-level values of each column a token names, split once for all levels.
    QHash<QString, std::optional<QStringList>> levels;
    const auto levelsOf = [&](const QString &inner) -> const std::optional<QStringList> & {
        const QString name = inner.toLower();
        auto it = levels.find(name);
        if (it == levels.end()) {
            std::optional<QStringList> parts;
            QString values = columnOf(row, inner).value_or(QString());
            if (!values.isEmpty()) {
                values.remove(QLatin1Char('\n'));
                values.remove(QLatin1Char(' '));
                parts = values.split(QLatin1Char('#'));
            }
            it = levels.insert(name, parts);
        }
        return it.value();
    };

    QString result;
    // There are always four level sections, whatever the column holds.
    for (int level = 1; level <= 4; ++level) {
        // Every token of the level in one pass over the text: a value put in for one token
        // is never searched for the next.
        const QString levelText = replaceTokens(text, [&](const QString &token, const QString &inner) -> QString {
            const std::optional<QStringList> &parts = levelsOf(inner);
            // An absent or empty column caches nullopt, so the token stays in every level.
            if (!parts)
                return token;   // no such column, or an empty one: the token stays
            QString number;
            if (parts->size() > 1) {
                // The level picks a part, clamped to the last one. In "1#502#75", which splits
                // into "1", "502" and "75", level 1 reads "502", which is chopped to "50" because
                // every part but the last ends in the next level's digit. Levels 2 to 4 read "75".
                // A column without "#" gives an empty number, which a Percent slot formats as
                // "0.0%".
                const qsizetype index = level < parts->size() ? level : parts->size() - 1;
                number = parts->at(index);
                if (index != parts->size() - 1)
                    number.chop(1);
            }
            if (inner.contains(QLatin1String("Value")))
                return formatValue(slotKind(row, inner), number);
            if (isTimeName(inner))
                return formatValue(Kind::Time, number);
            return number;
        });
        result += QStringLiteral("\n【等级") + QString::number(level) + QStringLiteral("】") + levelText;
    }
    return result;
}

QString GameText::bossDescription(const QString &input, const GameTextRow &row)
{
    if (input == QLatin1String("-"))
        return QStringLiteral("");
    QString text = bounded(input);
    text.remove(QLatin1String("|r"));
    text.replace(QLatin1String("|n"), QLatin1String("\n"));
    text = removeTenCharCodes(text, false);
    return replaceTokens(text, [&](const QString &, const QString &inner) -> QString {
        if (inner.contains(QLatin1String("Value"))) {
            QStringList numbers;
            // Each line contributes its text after the first "#". Lines without "#" are skipped.
            for (const QString &line : columnOf(row, inner).value_or(QString()).split(QLatin1Char('\n'))) {
                if (const auto rest = afterFirstHash(line))
                    numbers << *rest;
            }
            return joinPieces(numbers, slotKind(row, inner));
        }
        // Any token containing "CoolDown" reads the column CoolDown itself, and "%f" prints six
        // decimals: "#3000" gives "3.000000".
        if (inner.contains(QLatin1String("CoolDown"))) {
            const auto rest = afterFirstHash(columnOf(row, QStringLiteral("CoolDown")).value_or(QString()));
            return rest ? QString::asprintf("%f", double(leadingFloat(*rest)) / 1000.0) : QStringLiteral("");
        }
        return afterFirstHash(columnOf(row, inner).value_or(QString())).value_or(QStringLiteral(""));
    });
}

QString GameText::bossLearnText(const QString &input, const GameTextRow &row)
{
    if (input == QLatin1String("-"))
        return QStringLiteral("");
    QString text = bounded(input);
    text.replace(QLatin1String("|n"), QLatin1String("\n"));
    if (text.contains(QLatin1String("<Value"))) {
        for (const QString &tag : TextCleaning::takeValueTags(text)) {
            // Only a token whose column holds levels is filled.
            const QString inner = tag.mid(1, tag.size() - 2);
            const std::optional<QString> values = columnOf(row, inner);
            if (!values || !values->contains(QLatin1Char('#')))
                continue;
            // Only the first level is shown. In "1#0.25\n2#0.3" the first line's part between its
            // first and second "#" is "0.25", which a Percent slot renders as "25.0%". replace
            // fills every occurrence of the tag.
            const QString firstLine = values->section(QLatin1Char('\n'), 0, 0);
            text.replace(tag, formatValue(slotKind(row, inner), firstLine.section(QLatin1Char('#'), 1, 1)));
        }
    }
    return QStringLiteral("\n") + text;
}

QString GameText::skillIcon(const QString &iconColumn)
{
    QString icon = iconColumn;
    icon.remove(QLatin1String("UI/Skill/"));
    // "UI/Skill/" is removed wherever it occurs, then the first four characters are kept.
    return icon.size() > 3 ? icon.left(4) : QString(QLatin1String(""));
}

QString GameText::levelPart(const QString &field)
{
    const QString column = bounded(field);
    if (column.isEmpty())
        return QStringLiteral("");
    // Without "2#" the column is single-level: "1#75" gives "75".
    if (!column.contains(QLatin1String("2#"))) {
        QString text = column;
        return text.remove(QLatin1String("1#"));
    }
    // One pass: spaces and line breaks go, and each "#" together with the level digit
    // before it becomes the separator "/" (a "#" with nothing before it becomes "/" alone).
    QString text;
    text.reserve(column.size() + 1);
    for (const QChar c : column) {
        if (c == QLatin1Char('\n') || c == QLatin1Char(' '))
            continue;
        if (c == QLatin1Char('#') && !text.isEmpty())
            text.back() = QLatin1Char('/');
        else if (c == QLatin1Char('#'))
            text += QLatin1Char('/');
        else
            text += c;
    }
    // "1#8000 2#7000 3#6000" builds "/8000/7000/6000". The added space and the dropped leading "/"
    // give "8000/7000/6000 ".
    text += QLatin1Char(' ');
    return text.mid(1);
}

QString GameText::levelText(const QString &coolDown, const QString &manaSpend, const QString &skillDistance)
{
    // Only the leading number of the joined cooldown is read, so "8000/7000/6000 " shows "8.00",
    // the first level.
    const QString cd = levelPart(coolDown);
    return QStringLiteral("冷却时间：%1\n魔法消耗：%2\n施法距离：%3")
        .arg(QString::asprintf("%.2f", double(leadingFloat(cd)) / 1000.0), levelPart(manaSpend),
             levelPart(skillDistance));
}

QString GameText::itemNameDetail(const QString &name)
{
    QString text = removeTenCharCodes(name, true);
    // "|r" goes after the codes are removed, and "|n" stays.
    return text.remove(QLatin1String("|r"));
}

QString GameText::itemNameList(const QString &name)
{
    QString text = bounded(name);
    text.remove(QLatin1String("|r"));
    // "|r" and "|n" are removed before the codes, so neither is taken as the start of a
    // ten-character code.
    text.remove(QLatin1String("|n"));
    return removeTenCharCodes(text, true);
}
