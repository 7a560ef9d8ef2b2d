#pragma once

#include <QString>
#include <QStringList>

// Read marks of a paged list (news, activities), kept on the device under one user-defaults
// key as the ids of opened entries, each after a comma (",12,15"; "" for none).
//
// A reply of page 1 rebuilds the stored list from the ids it shows: a stored id still on
// page 1 marks its entry read and is kept once; ids no longer listed go. Entries of later
// pages always show as read. Opening an entry of the first ten rows appends its id (it may
// then stand twice until page 1 is read again); a key that was never written stays absent.
class ReadMarks
{
public:
    // Starts reading one page of the list stored under key.
    ReadMarks(const QString &key, bool firstPage);

    // Whether the entry with this id shows as read.
    bool isRead(const QString &id);
    // Ends the page: page 1 stores the ids it kept.
    void store();

    // An entry with this id was opened.
    static void markOpened(const QString &key, const QString &id);

    // The newest time of the list that the home screen handed over: stored under key, where
    // its red dot compares. No time handed over leaves the stored one as it is, so entries
    // already seen do not bring the dot back.
    static void storeLastTime(const QString &key, const QString &time);

private:
    QString m_key;
    bool m_firstPage;
    QStringList m_stored;
    QStringList m_kept;
};
