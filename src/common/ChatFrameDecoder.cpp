/*
 * Collects frames and decodes them in rounds on the thread pool, then emits each result on the
 * decoder's own thread. decode() feeds m_waiting. startNext() moves that list into a running round
 * counted by m_decoding. deliver() starts the next round once the count reaches zero.
 */
#include "ChatFrameDecoder.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "BussinessUtil.h"

ChatFrameDecoder::ChatFrameDecoder(QObject *parent) : QObject(parent) {}

ChatFrameDecoder::~ChatFrameDecoder() = default;

void ChatFrameDecoder::decode(const QByteArray &frame)
{
    m_waiting.append(frame);
    if (!m_decoding)
        startNext();
}

void ChatFrameDecoder::startNext()
{
    if (m_waiting.isEmpty())
        return;
    // Emptying m_waiting lets frames that arrive during this round queue for the next one, while
    // pending() still counts both.
    const QList<QByteArray> frames = std::exchange(m_waiting, {});
    m_decoding = int(frames.size());
    if (!m_watcher) {
        m_watcher = new QFutureWatcher<QList<QVariantMap>>(this);
        connect(m_watcher, &QFutureWatcher<QList<QVariantMap>>::finished, this, [this] {
            // Handed back from a call of the decoder's own, not from inside the watcher's
            // signal, so that a receiver may delete the decoder when told of a frame.
            QMetaObject::invokeMethod(
                this, [this, results = m_watcher->result()] { deliver(results); }, Qt::QueuedConnection);
        });
    }
    m_watcher->setFuture(QtConcurrent::run([frames] {
        QList<QVariantMap> results;
        results.reserve(frames.size());
        for (const QByteArray &frame : frames)
            results.append(BussinessUtil::receiveDataParse(frame));
        return results;
    }));
}

void ChatFrameDecoder::deliver(const QList<QVariantMap> &results)
{
    const QPointer<ChatFrameDecoder> alive(this);
    for (const QVariantMap &frame : results) {
        // The count drops before the emit, so pending() read from a slot no longer includes the
        // frame being handed over.
        --m_decoding;
        emit decoded(frame);
        if (!alive)
            return;
    }
    if (!m_decoding)
        startNext();
}
