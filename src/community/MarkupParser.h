#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "AttributedString.h"

// Turns chat text with emoticon picture tags into attributed text: each picture takes the
// place of one clear "." placeholder (a 20 x 20 box, ascent 16, descent 4), and `images`
// gets an entry {"fileName", "location"} per picture, location being the placeholder's
// index in the text (UTF-16). One parser serves one text.
//
// Only the bundle's emoticon pictures "msg0.png" ... "msg99.png" are pictures; a tag naming
// anything else is dropped like any other tag.
class MarkupParser
{
public:
    MarkupParser();

    QString font;        // "Arial": font of the text runs, size 24
    QColor color;        // black (not applied)
    QColor strokeColor;  // white (not applied)
    float strokeWidth = 0;
    QList<QVariantMap> images;

    // Tagged text: plain stretches and tags, read with (.*?)(<[^>]+>|\Z); "<img ...>" tags
    // give a picture per src="..." value, every other tag is dropped, and a "<" that opens no
    // complete tag drops the rest of its stretch.
    AttributedString attrStringFromMarkup(const QString &markup);

    // A message as a person typed it: only the emoticon codes become pictures; everything
    // else, "<" and typed tags included, stays text. Gives what replaceCodes() then
    // attrStringFromMarkup() give for a text without "<".
    AttributedString attrStringFromCodedText(const QString &text, const QStringList &codes);

    // Every occurrence of code i (i from 0 to 99, in that order) becomes <img src="msg%d.png">.
    static QString replaceCodes(const QString &text, const QStringList &codes);
    // The bundle's emoticon table "expression": code i belongs to picture "msg%d.png".
    static QStringList expressionCodes();
    static QString pictureName(int index) { return QStringLiteral("msg%1.png").arg(index); }
    // Whether name is exactly "msg0.png" ... "msg99.png".
    static bool isEmoticonPicture(const QString &name);

    // The placeholder's attributes (clear, with the picture's box).
    static TextAttributes placeholderAttributes();

private:
    void appendPicture(AttributedString &text, const QString &fileName);
    TextAttributes runAttributes() const;
};
