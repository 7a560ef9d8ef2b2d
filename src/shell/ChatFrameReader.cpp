/*
 * Buffers incoming bytes and cuts them into frames with BussinessUtil::scanSocketFrame: append()
 * stores what arrives, and next() hands out frames from the read offset m_pos until more bytes are
 * needed. A frame scanned as Skip that has not fully arrived leaves its missing byte count in
 * m_skip, and append() drops that many bytes of later input before buffering anything.
 */
#include "ChatFrameReader.h"

#include <QtEndian>

#include "BussinessUtil.h"

void ChatFrameReader::append(const QByteArray &bytes)
{
    qsizetype from = 0;
    if (m_skip > 0) {
        // Example: with 96000 bytes still owed and a 4000-byte read, all 4000 are dropped and
        // 92000 stay owed.
        const qsizetype dropped = qsizetype(qMin<qint64>(m_skip, bytes.size()));
        m_skip -= dropped;
        from = dropped;
    }
    if (from == bytes.size())
        return;
    // Frames already handed out leave the buffer here, once per read, not once per frame.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    // With nothing buffered and nothing dropped, the incoming array is taken as it is instead of
    // appended.
    if (m_buffer.isEmpty() && from == 0)
        m_buffer = bytes;
    else
        m_buffer.append(bytes.constData() + from, bytes.size() - from);
}

ChatFrameReader::Next ChatFrameReader::next(QByteArray *frame)
{
    // While a skipped frame is still arriving no scan is tried, so NeedMore comes back at once.
    while (m_skip == 0) {
        const QByteArray rest =
            QByteArray::fromRawData(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
        qsizetype length = 0;
        switch (BussinessUtil::scanSocketFrame(rest, &length)) {
        case SocketMessage::Scan::Incomplete:
            return Next::NeedMore;
        case SocketMessage::Scan::Malformed:
            return Next::Broken;
        case SocketMessage::Scan::Complete:
            if (frame)
                *frame = QByteArray(rest.constData(), length);
            m_pos += length;
            if (m_pos == m_buffer.size()) {
                m_buffer.clear();
                m_pos = 0;
            }
            return Next::Frame;
        case SocketMessage::Scan::Skip: {
            const qsizetype here = qMin(length, rest.size());
            m_pos += here;
            // Example: a skipped frame of 100000 bytes with 4000 buffered leaves m_skip at 96000
            // and the loop ends; a skipped frame that is already whole leaves it at 0, and the
            // next frame is scanned.
            m_skip = qint64(length) - here;
            ++m_skippedFrames;
            if (m_pos == m_buffer.size()) {
                m_buffer.clear();
                m_pos = 0;
            }
            break;
        }
        }
    }
    return Next::NeedMore;
}

// The skipped-frame count is not reset.
void ChatFrameReader::clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_skip = 0;
}

bool ChatFrameReader::isHeavy(const QByteArray &frame)
{
    if (frame.size() >= kHeavyFrameBytes)
        return true;
    // command at 4, receiver length at 8, sender length at 16 + r, messageType at 24 + r + s.
    const auto intAt = [&frame](qint64 at, qint32 *out) {
        if (at < 0 || at + 4 > frame.size())
            return false;
        *out = qFromBigEndian<qint32>(frame.constData() + at);
        return true;
    };
    qint32 command = 0, r = 0, s = 0, messageType = 0;
    // Offsets are summed in qint64 and each read is bounds-checked, so negative or huge lengths
    // give false instead of a read past the frame.
    if (!intAt(4, &command) || command != qint32(SocketCommand::ChatMessage) || !intAt(8, &r) || r < 0
        || !intAt(16 + qint64(r), &s) || s < 0 || !intAt(24 + qint64(r) + s, &messageType))
        return false;
    return messageType == 1;
}
