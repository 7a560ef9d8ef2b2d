#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The binary frames exchanged with the chat server over its TCP connection.
//
// Every integer on the wire is 32 bits, two's complement, most significant byte first.
// A text is a 4-byte byte length followed by that many UTF-8 bytes, no terminator.
//
// A frame (SocketMessage), with r, s, c, t the byte lengths of receiver id, sender id,
// content and time text:
//
//   offset      width  field            decoded key
//   0           4      total length     "MessageTotalLen"  (40 + r + s + c + t, counts itself)
//   4           4      command          "command"          (a SocketCommand)
//   8           4      receiver len r   "receiverLen"
//   12          r      receiver id      "reveiverID"       ("server" or a user id)
//   12+r        4      receiverType     "receiverType"     (0 server, 1 user)
//   16+r        4      sender len s     "senderLen"
//   20+r        s      sender id        "senderID"
//   20+r+s      4      senderType       "senderType"       (always 1)
//   24+r+s      4      messageType      "messageType"      (0 text, 1 picture, 2 voice;
//                                                           14: content not read)
//   28+r+s      4      encodeType       "encodeType"       (always 0)
//   32+r+s      4      content len c    "contentLen"
//   36+r+s      c      content          "content"          (by command)
//   36+r+s+c    4      time len t
//   40+r+s+c    t      time             "time"             (decimal seconds since 1970)
struct SocketMessage
{
    // The smallest frame: empty ids, no content, empty time.
    static constexpr qint32 kMinimumLength = 40;
    // The largest frame the app reads from a peer. Pictures travel scaled down to a chat
    // bubble and voice messages are short, so a larger frame is skipped unread as its bytes
    // arrive, never held whole.
    static constexpr qint32 kMaximumLength = 8 * 1024 * 1024;

    // What the front of a receive buffer holds.
    enum class Scan {
        Incomplete, // fewer than 4 bytes, or fewer bytes than the frame announces: wait
        Complete,   // one whole frame of the given length is at the front
        Skip,       // a frame that is not read (total 4 to 39, or above kMaximumLength):
                    // its given length, counted from the front, is to be dropped, including
                    // bytes that have not arrived yet
        Malformed,  // a total below 4 cannot even cover itself: the stream cannot be followed
    };
};

// The frame numbers ("command").
enum class SocketCommand : qint32 {
    ChatMessage = 3,
    SocketLogin = 8,
    FriendRequest = 12,
    RemoveFriend = 14,
    FriendListQuery = 17,
    FriendList = 18,
    UserSearch = 20,
    UserSearchResult = 21,
    NearbyQuery = 22,
    NearbyResult = 23,
    AcceptFriend = 25,
    ProfileUpdate = 26,
    PostLogin = 29,
    ConnectingNotice = 1000, // local notice of the connection, never on the wire
};

// One entry of a user record: field id, 4-byte value length n, n value bytes.
struct UserField
{
    enum Id : qint32 {
        UserId = 1,
        RegisterTime = 3,
        NickName = 4,
        Sex = 5,       // "F" for female
        Avatar = 6,    // a hero id used as picture name
        Province = 7,
        City = 8,
        PerSign = 9,
        Age = 10,
        Email = 11,
        Phone = 12,
        Word = 14,     // greeting of a friend request, or a message
        Latitude = 15, // decimal degrees (lists only)
        Longitude = 16,
        Number = 17,   // a 4-byte integer, never read
    };

    qint32 id = 0;
    QByteArray value; // UTF-8 text, or the 4 bytes of the integer for field 17

    static UserField text(qint32 id, const QString &text) { return {id, text.toUtf8()}; }
    static UserField number(qint32 id, qint32 value)
    {
        const quint32 v = quint32(value);
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return {id, QByteArray(bytes, 4)};
    }
};

// One user: a 4-byte total length (counting itself), then its fields back to back.
struct UserRecord
{
    QList<UserField> fields;
};

// Several users: a 4-byte total length (counting itself), then the records back to back.
struct UserRecordList
{
    QList<UserRecord> records;
};
