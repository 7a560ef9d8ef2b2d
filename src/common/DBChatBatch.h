#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Models.h"

class ManagedObjectContext;

// Received chat messages stored many at a time (a backlog after login): the chat store's and
// the conversations' operations of DBOperator, each in one transaction for a whole batch.
namespace DBChatBatch {

// Stores messages of account loginId (empty: the signed-in account) in one transaction, in
// order; true only when all were saved (on failure none is, and none is left pending). A
// null context stores nothing. When saved, `cids` gets each message's store id, in order.
bool insertChatRecords(const QList<chatRecordRule> &records, ManagedObjectContext *context,
                       const QString &loginId = QString(), QStringList *cids = nullptr);

// Received messages in arrival order, each as (friendID, content, time): every one counts as
// unread, and the last of each friend becomes that conversation's last message; one
// transaction, on the conversations of account loginId (empty: the signed-in account). The
// same as DBOperator::updateUnReadNum(0, ...) for each message of the signed-in account.
bool addUnReadMessages(const QList<unReadRule> &messages, const QString &loginId = QString());

} // namespace DBChatBatch
