#pragma once

#include <QHash>
#include <QString>

#include <functional>

// The formatting codes and placeholders of the game database's texts, rendered the way
// the game guide shows them. Pure text work: DBOperator reads the rows and hands their
// columns over as a GameTextRow.
//
// The guide renders these texts on the screen that shows them. So that no field of any length
// or shape holds that screen up, the texts, row columns, names and values that the functions
// below render or clean are cut at kMaxFieldLength characters (before a character the cut would
// split) before any work is done on them. The game's real texts stay far below that.

// Columns of one row by lower-case name. A column the row lacks is absent; NULL is "".
using GameTextRow = QHash<QString, QString>;

class GameText
{
public:
    GameText() = delete;

    // The characters of a field that the functions below read (see above).
    static constexpr qsizetype kMaxFieldLength = 16 * 1024;

    enum class Kind { Plain, Percent, Time };
    // The kind a slot's TypeX text names.
    static Kind kindOf(const QString &typeText);
    // The leading numeric part of a text as a 32-bit float; 0 without one.
    static float leadingFloat(const QString &text);
    // One value formatted by kind: "12.5%" (× 100), "8.00" (÷ 1000) or the text itself (cut
    // at the bound).
    static QString formatValue(Kind kind, const QString &numberText);

    // A hero skill's description (column Descrition) with codes removed and tokens
    // filled from the row; the level text is not appended.
    static QString skillDescription(const QString &text, const GameTextRow &row);
    // A hero skill's learning text (column LearnDesc), one "【等级L】" section per level.
    static QString skillLearnText(const QString &text, const GameTextRow &row);
    // A boss skill's description and learning text.
    static QString bossDescription(const QString &text, const GameTextRow &row);
    static QString bossLearnText(const QString &text, const GameTextRow &row);
    // "UI/Skill/2301.blp" -> "2301"; "" when fewer than four characters remain.
    static QString skillIcon(const QString &iconColumn);
    // One per-level column as shown in the level text ("8000/7000/6000 ", "75").
    static QString levelPart(const QString &field);
    // "冷却时间：…\n魔法消耗：…\n施法距离：…" from the three per-level columns.
    static QString levelText(const QString &coolDown, const QString &manaSpend, const QString &skillDistance);

    // Item names: the detail form keeps line codes out of ten-character codes only;
    // the list form also removes "|n". A code ending exactly at the end stays.
    static QString itemNameDetail(const QString &name);
    static QString itemNameList(const QString &name);

    // Fills "<name>" tokens in one pass from left to right: each token is replaced by
    // replacementFor(token, name), asked once per distinct token; return the token itself to
    // keep it. Inserted values are never scanned again. A "<" without a later ">" ends the
    // scan and the rest of the text stays as it is. Once the result holds kMaxRenderedLength
    // characters, the rest of the text is kept as it stands, so values that are large and
    // often repeated cannot make the text grow without bound.
    using TokenReplacement = std::function<QString(const QString &token, const QString &name)>;
    static constexpr qsizetype kMaxRenderedLength = 1 << 20;
    static QString replaceTokens(const QString &text, const TokenReplacement &replacementFor);

    // Removes ten-character codes ("|" and the nine characters after it), each with every
    // later occurrence of the same code. With keepCodeAtEnd a code that ends exactly at
    // the end of the text stays; scanning stops at the first "|" too close to the end.
    static QString removeTenCharCodes(const QString &text, bool keepCodeAtEnd);

    // Removes each "|p" … "|e" span (both codes included) with every later occurrence of the
    // same span; a "|p" without a later "|e" keeps the rest of the text.
    static QString removeHiddenSpans(const QString &text);

    // Replaces every item token ("<" id ">") by itemName(id), in one pass from the start: the
    // text that a name brings in is never scanned again, so a name holding a token shows as
    // it is. A "<" without a later ">" ends the work, and the rest stays as written. Each id
    // is looked up once.
    static QString replaceItemTokens(const QString &field, const std::function<QString(const QString &id)> &itemName);
};
