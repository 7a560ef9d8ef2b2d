/*
 * Makes one left-to-right pass over a text. At each position it tries a web address first and then
 * a phone number, and on a match jumps past it, so matches come out in order and never overlap.
 * The helpers classify only ASCII characters, so any other character ends a run.
 */
#include "LinkDetector.h"

#include <QStringList>

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAlnum(QChar c) { return isAsciiLetter(c) || isDigit(c); }
bool isLabelChar(QChar c) { return isAlnum(c) || c == u'-'; }
bool isUrlChar(QChar c)
{
    static const QString extra = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return isAlnum(c) || (c.unicode() < 128 && extra.contains(c));
}
bool startsWithAt(const QString &text, int i, QStringView prefix)
{
    return QStringView(text).mid(i).startsWith(prefix, Qt::CaseInsensitive);
}

// End of the URL characters from i, less trailing punctuation.
int urlEnd(const QString &text, int i)
{
    int e = i;
    while (e < text.size() && isUrlChar(text[e]))
        ++e;
    static const QString trailing = QStringLiteral(".,;:!?)'");
    // Trims only back to i. For example, "a.com)." from i gives "a.com".
    while (e > i && trailing.contains(text[e - 1]))
        --e;
    return e;
}

// A bare domain with a known top-level name starting at i: its end, or -1.
int domainEnd(const QString &text, int i)
{
    static const QStringList tlds = {QStringLiteral("com"), QStringLiteral("cn"), QStringLiteral("net"),
                                     QStringLiteral("org"), QStringLiteral("edu"), QStringLiteral("gov"),
                                     QStringLiteral("info"), QStringLiteral("io")};
    int e = i;
    int labels = 0;
    int lastLabelStart = i;
    for (;;) {
        const int s = e;
        while (e < text.size() && isLabelChar(text[e]))
            ++e;
        if (e == s)
            return -1;
        ++labels;
        lastLabelStart = s;
        // A dot joins labels only when a label character follows, so "example.com." ends before
        // its last dot.
        if (e < text.size() && text[e] == u'.' && e + 1 < text.size() && isLabelChar(text[e + 1])) {
            ++e;
            continue;
        }
        break;
    }
    // For example, "mail.example.org" has three labels and a known last one; "a.b" and a lone
    // "com" give -1.
    if (labels < 2 || !tlds.contains(text.mid(lastLabelStart, e - lastLabelStart).toLower()))
        return -1;
    if (e < text.size() && text[e] == u'/')
        e = qMax(e, urlEnd(text, e));
    return e;
}

} // namespace

QList<LinkDetector::Match> LinkDetector::detect(const QString &text, Types types)
{
    QList<Match> out;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const bool boundary = i == 0 || !(isAlnum(before) || before == u'@' || before == u'.');
        if (types.testFlag(Link) && boundary && isAlnum(text[i])) {
            int end = -1;
            if (startsWithAt(text, i, u"http://") || startsWithAt(text, i, u"https://")) {
                // Finds the "://" of the scheme just tested, so schemeEnd is i+7 or i+8. Nothing
                // after it means no link.
                const int schemeEnd = text.indexOf(QLatin1String("://"), i) + 3;
                end = urlEnd(text, schemeEnd);
                if (end == schemeEnd)
                    end = -1;
            } else if (startsWithAt(text, i, u"www.")) {
                end = urlEnd(text, i + 4);
                if (end == i + 4)
                    end = -1;
            } else {
                end = domainEnd(text, i);
            }
            // When no link starts here, the same position is still tried as a phone number.
            if (end > i) {
                const QString found = text.mid(i, end - i);
                const bool hasScheme = found.contains(QLatin1String("://"));
                out.append({i, end - i, QUrl(hasScheme ? found : QStringLiteral("http://") + found), Link});
                i = end;
                continue;
            }
        }
        if (types.testFlag(PhoneNumber) && (isDigit(text[i]) || (text[i] == u'+' && i + 1 < n && isDigit(text[i + 1])))
            && !(i > 0 && (isAlnum(before) || before == u'.' || before == u'+'))) {
            int e = text[i] == u'+' ? i + 1 : i;
            int digits = 0;
            int lastDigitEnd = e;
            // A '-' or ' ' is taken only when a digit follows it. So "555 1234" is one run, but
            // "555  1234" stops before the double space.
            while (e < n && (isDigit(text[e]) || text[e] == u'-' || text[e] == u' ')) {
                if (isDigit(text[e])) {
                    ++digits;
                    lastDigitEnd = e + 1;
                } else if (e + 1 >= n || !(isDigit(text[e + 1]))) {
                    break; // a separator must stand between digits
                }
                ++e;
            }
            const bool clearAfter = lastDigitEnd >= n || !(isAsciiLetter(text[lastDigitEnd]) || text[lastDigitEnd] == u'.');
            // For example, "+86 138-0013-8000" has 13 digits and gives "tel:+8613800138000". A run
            // that is too short or too long, or is followed by a letter or '.', is not a number.
            if (digits >= 7 && digits <= 15 && clearAfter) {
                QString number;
                for (int k = i; k < lastDigitEnd; ++k) {
                    if (isDigit(text[k]) || text[k] == u'+')
                        number.append(text[k]);
                }
                out.append({i, lastDigitEnd - i, QUrl(QStringLiteral("tel:") + number), PhoneNumber});
                i = lastDigitEnd;
                continue;
            }
            // Skip the whole run of digits, so a long number is not matched from its middle.
            i = qMax(i + 1, lastDigitEnd);
            continue;
        }
        ++i;
    }
    return out;
}
