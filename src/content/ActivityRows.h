#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "Models.h"
#include "TableView.h"
#include "activityCell.h"

class ActivityPictures;
class ActivityVotes;

// The rows of an activity list, the activity centre's or today's pop-up's: the records in
// activityCell rows, one expanded row (a tap on a row expands or folds it), the support
// votes (ActivityVotes) and the pictures (ActivityPictures) of the list.
//
// A description is cleaned of its markup once, when its record joins the list (a long one off
// the main thread); drawing and measuring a row use that text.
class ActivityRows : public QObject, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // Contents at least this long are cleaned and measured on a worker when they arrive: the
    // row shows without its description, and an expanded row folded, until both are known.
    static constexpr qsizetype kMeasureAwayFrom = 16 * 1024;

    ActivityRows(activityCell::Place place, int selectedRow, QObject *owner);

    // The table showing the rows: its source and delegate, without separators or background.
    void attach(TableView *table);

    const QList<activityRule> &records() const { return m_records; }
    activityRule &record(int row) { return m_records[row]; }
    bool hasRow(int row) const { return row >= 0 && row < m_records.size(); }
    // The description of a row as shown.
    QString description(int row) const { return m_descriptions.value(row); }
    void clear();
    // Appends records and gives them their pictures: the cached ones at once, the others
    // when their downloads arrive.
    void append(const QList<activityRule> &records);

    int selectedRow() const { return m_selectedRow; }
    ActivityVotes *votes() const { return m_votes; }
    ActivityPictures *pictures() const { return m_pictures; }
    // The cell showing a row, or nullptr when the row is not on screen.
    activityCell *cellAt(int row) const;
    // Shows a row's record again in its cell, when it is on screen.
    void showRow(int row);

    // The row's support button: votes once per activity and device.
    void supportActivity(int row);
    // Stops every vote in flight and the pictures.
    void stop();

    // Tests: while held, the worker that cleans and measures long contents starts nothing new,
    // so that what a row shows before its worker delivers can be seen whatever the machine's
    // speed. Not for use outside tests.
    static void holdWorkerForTesting(bool held);

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    int heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

Q_SIGNALS:
    // The row's picture button.
    void pictureTapped(int row);

private:
    // A row's description height: measured on a worker, not yet known (the description too),
    // or measured on demand.
    static constexpr int kMeasuring = -1;
    static constexpr int kOnDemand = -2;

    void pictureArrived(const QString &imageUrl, const QImage &picture);
    void descriptionReady(quint64 generation, int row, const QString &content, const QString &description,
                          int height);
    // Whether the row is shown expanded now: selected, with its height not still on a worker.
    bool expandedNow(int row) const;
    void voteFailed(const QString &actId);

    activityCell::Place m_place;
    QPointer<TableView> m_table;
    ActivityVotes *m_votes = nullptr;
    ActivityPictures *m_pictures = nullptr;
    QList<activityRule> m_records;
    QStringList m_descriptions;
    QList<int> m_heights;
    // Counts clear(): a height measured for rows that are gone is dropped.
    quint64 m_generation = 0;
    int m_selectedRow = -1;
};
