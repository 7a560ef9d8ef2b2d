#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Finds web addresses and phone numbers in a text, as the phone's data detector does.
//
// Grammar (ASCII only; any other character ends a match, so Chinese text around an address
// is never part of it):
//   web    := ( "http://" | "https://" | "www." ) urlchar+
//           | label ( "." label )* "." tld  [ "/" urlchar* ]
//   label  := ( letter | digit | "-" )+          tld := com | cn | net | org | edu | gov | info | io
//   urlchar:= letter | digit | one of  - . _ ~ : / ? # [ ] @ ! $ & ' ( ) * + , ; = %
//   phone  := [ "+" ] digit ( digit | "-" | " " )* digit, 7 to 15 digits in all,
//             with no letter, digit or "." right before or after it.
// A web match loses trailing ".,;:!?)'" characters; it must not follow a letter, digit, "@"
// or ".". Its URL is the text with "http://" in front when it has no scheme. A phone's URL
// is "tel:" and its digits (and a leading "+").
class LinkDetector
{
public:
    enum Type { Link = 1, PhoneNumber = 2 };
    Q_DECLARE_FLAGS(Types, Type)

    struct Match
    {
        int start = 0;
        int length = 0;
        QUrl url;
        Type type = Link;
    };

    // Matches of the wanted types in text order; none overlap.
    static QList<Match> detect(const QString &text, Types types);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(LinkDetector::Types)
