#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "ChatFrames.h"
#include "Models.h"

// Process-wide slots, the content server's GET address, game picture paths and the app's
// date texts. Class operations only; the slots are used on the main thread.
class BussinessUtil
{
public:
    BussinessUtil() = delete;

    // The chat socket object of the running connection, or null. The slot keeps the object
    // alive; whoever fills it decides how it is deleted (deleteLater for a live socket).
    static QSharedPointer<QObject> returnTheSocket();
    static void setTheSocket(QSharedPointer<QObject> socket);

    // The hero filter: "全部英雄" or "column|value" such as "country|魏".
    static void setHeroType(const QString &type);
    static QString getHeroType();

    // Whether the network can be reached; false until the first reachability report.
    static void setInternetReachable(bool reachable);
    static bool internetReachable();

    // The avatar picked in the hero list for the profile editor.
    static void setImageName(const QString &name);
    static QString returnImageName();

    // The content server's GET address for a method and a list of ready "key=value" texts.
    // The value of each parameter (after its first "=") is percent-encoded on its own, so
    // "&", "=", "+", "#" or "%" inside a value stay part of that value.
    static QString getFormatDataURLWithName(const QString &name, const QStringList &params);

    // File of a game picture: a copy downloaded by the catalogue update wins over the
    // bundle's own picture; empty when neither exists.
    static QString imagePathByName(const QString &name);
    // That picture, or the bundle's picture named placeholder when it is missing or unreadable.
    static QPixmap imageByName(const QString &name, const QString &placeholder);

    // "yyyy-MM-dd HH:mm:ss" in the device's time zone.
    static QString currentTime();
    static QString stringFromDate(const QDateTime &date);
    // Parses text with a date format; an invalid date when the text is shorter than the
    // format or does not match it.
    static QDateTime dateFromString(const QString &text, const QString &format);

    // ---- Chat frames (implemented in BussinessUtilChat.cpp) ---------------------------
    // Encoding and decoding of the chat server's frames (ChatFrames.h), the pinyin sort
    // key of user names and the names of chat picture and voice files. No state is kept.

    // The integer as 4 bytes, most significant first.
    static QByteArray intToNSData(qint32 value);
    // The first 4 bytes read as a big-endian signed integer; 0 when fewer than 4 bytes.
    static qint32 byte4NsdataToint(const QByteArray &bytes);
    // The text as a length-prefixed UTF-8 field.
    static QByteArray lenANDcontentData(const QString &text);
    // A whole frame, stamped with the present time in whole seconds. A null or empty
    // content gives a content length of 0.
    static QByteArray getWriteSOcketData(qint32 command, const QString &receiver, qint32 recType,
                                         const QString &sender, qint32 senderType, qint32 messType,
                                         qint32 encode, const QByteArray &contentData = {});
    // A user record / a list of user records as sent on the wire.
    static QByteArray userRecordData(const UserRecord &record);
    static QByteArray userRecordListData(const UserRecordList &list);

    // Looks at the front of a receive buffer. On Complete, *frameLength is the length of
    // the frame to cut off and hand to receiveDataParse(); on Skip, the length of a frame to
    // drop unread (it may reach past the bytes at hand). On Malformed the stream cannot be
    // read any further.
    static SocketMessage::Scan scanSocketFrame(const QByteArray &buffer, qsizetype *frameLength = nullptr);
    // Decodes the bytes of one frame into its dictionary ("command", "senderID", "content",
    // ...; "content" is absent when there is none). A frame whose lengths do not fit its
    // bytes gives an empty dictionary. Received pictures and voice messages are written
    // into the chat folders and their content is the file name / the file path.
    // Decoding a picture or a long user list takes a while: the main thread hands frames to
    // a ChatFrameDecoder instead of calling this.
    static QVariantMap receiveDataParse(const QByteArray &data);
    // The users of a user-record list; nothing when the bytes are not a well-formed list.
    static std::optional<QList<friendRule>> parseQueryUser(const QByteArray &data);
    // The user of one user record; nothing when the bytes are not a well-formed record.
    static std::optional<friendRule> parseAddFriendInfo(const QByteArray &data);
    // Sort key of a user name: characters outside Latin-1 are replaced by their pinyin.
    static QString pingying(const QString &name);
    // "chat<yyyyMMddHHmmss>.png", not yet taken in the "chatImage" folder (created here).
    static QString chatImageName();
    // Full path "<chatVoice folder>/chat<yyyyMMddHHmmss>.caf", not yet taken (folder
    // created here).
    static QString chatVoiceName();
    // Most users accepted from one list; a longer list is treated as malformed.
    static constexpr int kMaxUsersPerList = 10000;
    // Most pixels of a received chat picture; a larger one is not decoded.
    static constexpr qint64 kMaxChatPicturePixels = 16000000;
    // ---- End of chat frames ---------------------------------------------------------------

private:
    // Percent-escape of one URL piece in UTF-8. Non-ASCII bytes, controls and
    // ` "%<>\^`{|}` become %XX; with valuePart, "&", "=", "+" and "#" as well.
    static QString escapeForURL(const QString &text, bool valuePart);
};
