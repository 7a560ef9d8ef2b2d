#pragma once

#include <QString>

// The account server's answer to the login check, read by searching its text (it is not
// JSON): result:1 with ip:"ADDRESS", port:DIGITS, and token:"TOKEN" as the last member.
// Every search stays inside the text; a piece that is cut off leaves the reply without an
// address.
struct LoginCheckReply
{
    enum class Result {
        Refused,   // the character after the first "result:" is not "1" (or there is none)
        NoAddress, // "1", but no complete address, port and token
        Accepted,
    };
    Result result = Result::Refused;
    QString ip;
    QString port;
    QString token;

    static LoginCheckReply parse(const QString &body);
};
