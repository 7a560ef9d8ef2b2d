#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantMap>

template<class T>
class QFutureWatcher;

// Decodes received chat frames (BussinessUtil::receiveDataParse) on the thread pool, so that
// a picture or a long user list never holds up the thread that reads the socket, and hands
// each decoded frame back on the decoder's own thread, in the order the frames came.
//
// The frames waiting when a decode starts are decoded together, one after another; frames
// that come meanwhile wait for the next round. Deleting the decoder drops what has not been
// handed back yet.
class ChatFrameDecoder : public QObject
{
    Q_OBJECT
public:
    explicit ChatFrameDecoder(QObject *parent = nullptr);
    ~ChatFrameDecoder() override;

    // One whole frame, as BussinessUtil::scanSocketFrame cut it from the stream.
    void decode(const QByteArray &frame);
    // Frames given and not handed back yet.
    int pending() const { return int(m_waiting.size()) + m_decoding; }

signals:
    // One decoded frame; empty when its lengths did not fit its bytes.
    void decoded(const QVariantMap &frame);

private:
    void startNext();
    void deliver(const QList<QVariantMap> &results);

    QList<QByteArray> m_waiting;
    int m_decoding = 0;
    QFutureWatcher<QList<QVariantMap>> *m_watcher = nullptr;
};
