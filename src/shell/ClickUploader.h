#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "HttpRequestDelegate.h"
#include "Models.h"

class HttpRequest;

// Sends the click log to the content server as one text ("rs") and, when the server
// confirms an upload, deletes exactly the rows that upload read. Every upload carries the
// rows of its own read (row id, click id and time), so overlapping uploads never delete each
// other's rows and rows written after a read stay for the next upload, even when they were
// given the row id of a row an earlier confirmation deleted.
class ClickUploader : public QObject, public HttpRequestDelegate
{
    Q_OBJECT
public:
    static constexpr int kUploadTag = 1;

    explicit ClickUploader(QObject *parent = nullptr);

    // Reads the log and posts it, unless the network is not reachable (the rows then stay).
    // Returns the request under way, or nullptr when nothing was sent.
    HttpRequest *postUserClickRecord();

    // The upload text for a first-use flag and a log in time order: the flag, then one
    // segment per "close" row ("#<device>_iosjb_<open>_<close>" and "|<id>_<time>" for each
    // click since the previous segment). *sent (optional) receives, for each record, whether
    // the text accounts for it: "FIRST" rows and every row up to the last "close"; rows after
    // it belong to a period that has not ended yet.
    static QString buildUserClickRecord(int firstFlag, const QList<clickRule> &records,
                                        const QString &deviceId, QList<bool> *sent = nullptr);

    void requestFinished(HttpRequest *request) override;
    void requestFailed(HttpRequest *request) override;

private:
    void forgetConfirmedRows(HttpRequest *confirmed, const QList<qint64> &rowids);
};
