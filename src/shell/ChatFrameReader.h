#pragma once

#include <QByteArray>
#include <QtGlobal>

// Cuts the chat server's byte stream into whole frames, independent of any socket: bytes go
// in as they arrive, frames come out in order, however the stream was split.
//
// Frames are cut only by BussinessUtil::scanSocketFrame. A frame that is not read (total 4
// to 39, or above the size cap) is dropped, its bytes as they arrive, so memory stays
// bounded and the frames after it are still read. A total below 4 breaks the stream.
class ChatFrameReader
{
public:
    enum class Next {
        Frame,    // *frame holds one whole frame, already removed from the buffer
        NeedMore, // wait for more bytes
        Broken,   // the stream cannot be followed; the caller drops the connection
    };

    void append(const QByteArray &bytes);
    Next next(QByteArray *frame);
    // Forgets everything buffered (a connection starts or ends).
    void clear();

    // The bytes waiting to become a frame.
    qsizetype bufferedBytes() const { return m_buffer.size() - m_pos; }
    QByteArray buffered() const { return m_buffer.mid(m_pos); }
    // Bytes of a skipped frame that have not arrived yet, and how many frames were skipped.
    qint64 skipping() const { return m_skip; }
    int skippedFrames() const { return m_skippedFrames; }

    // Whether decoding the frame costs enough to be done off the main thread: large frames
    // (user lists, voice) and every chat picture, whose decoding costs more than its size says.
    static bool isHeavy(const QByteArray &frame);
    static constexpr qsizetype kHeavyFrameBytes = 16 * 1024;

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0; // frames before this offset have been handed out
    qint64 m_skip = 0;
    int m_skippedFrames = 0;
};
