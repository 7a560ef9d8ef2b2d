/*
 * Serves the activity table: records sit beside two parallel lists of descriptions and heights
 * that always have the same length. A short content gets its description at once; a long one is
 * described and measured on a single serial worker, and the result returns through
 * descriptionReady, which drops it unless the generation, row, state and content still match.
 * Votes and pictures go to their helper objects, whose signals update every matching record and
 * its visible cell. Tapping a row toggles it as the single expanded row, except while it is still
 * measuring. attach must come first for any cell to be shown.
 */
#include "ActivityRows.h"

#include <QSemaphore>
#include <QThreadPool>

#include "SerialPool.h"
#include "TextMeasure.h"

#include "ActivityPictures.h"
#include "ActivityVotes.h"
#include "Button.h"

namespace {

const QString kCellId = QStringLiteral("Cell");

// One measure at a time, on a worker of its own.
QThreadPool &measurers()
{
    // Created once and never freed; being serial, it runs measures strictly in order.
    static QThreadPool *pool = newSerialPool();
    return *pool;
}

} // namespace

void ActivityRows::holdWorkerForTesting(bool held)
{
    // Static, so a hold in one call is released by a later call.
    static QSemaphore release;
    static bool holding = false;
    // A repeated hold or release does nothing, so exactly one blocker is ever queued and released.
    if (held == holding)
        return;
    holding = held;
    // The pool runs one piece at a time: everything started after this waits behind it.
    if (held)
        measurers().start([] { release.acquire(); });
    else
        release.release();
}

ActivityRows::ActivityRows(activityCell::Place place, int selectedRow, QObject *owner)
    : QObject(owner)
    , m_place(place)
    , m_votes(new ActivityVotes(this))
    , m_pictures(new ActivityPictures(this))
    , m_selectedRow(selectedRow)
{
    connect(m_votes, &ActivityVotes::voteFailed, this, &ActivityRows::voteFailed);
    connect(m_pictures, &ActivityPictures::pictureArrived, this, &ActivityRows::pictureArrived);
}

void ActivityRows::attach(TableView *table)
{
    m_table = table;
    if (!m_table)
        return;
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    // The default height; heightForRow gives each row its own.
    m_table->setRowHeight(activityCell::kRowHeight);
    m_table->setSeparatorStyle(TableView::SeparatorNone);
    // The screen's background shows between the rows.
    m_table->setAutoFillBackground(false);
}

void ActivityRows::clear()
{
    m_records.clear();
    m_descriptions.clear();
    m_heights.clear();
    // Measures still pending for the old rows are dropped when they arrive.
    ++m_generation;
}

void ActivityRows::append(const QList<activityRule> &records)
{
    // The first new index, so pictures are loaded only for the records added now.
    const qsizetype first = m_records.size();
    for (const activityRule &activity : records) {
        m_records.append(activity);
        // Below kMeasureAwayFrom the description is made here and the height is left to be
        // computed on demand.
        if (activity.content.size() < kMeasureAwayFrom) {
            m_descriptions.append(activityCell::description(activity));
            m_heights.append(kOnDemand);
            continue;
        }
        // A long content (a server may send megabytes, of any shape) is cleaned of its markup
        // and measured off the main thread; the row shows folded and without a description
        // until both arrive. A measure put in place by tests is taken on the main thread.
        m_descriptions.append(QString());
        m_heights.append(kMeasuring);
        // Captured by index, which a later clear and append may reuse, so descriptionReady checks
        // it again.
        const int row = int(m_records.size() - 1);
        const quint64 generation = m_generation;
        // Decided on the main thread, once per record.
        const bool measureHere = TextMeasure::hasOverride();
        struct Measured
        {
            QString description;
            int height;
        };
        runThenDeliver(
            &measurers(), this,
            [activity, measureHere] {
                const QString description = activityCell::description(activity);
                return Measured{description,
                                measureHere ? kOnDemand
                                            : TextMeasure::fontHeight(description, activityCell::descriptionFont(),
                                                                      activityCell::kDescriptionWidth)};
            },
            // Back on the main thread, where the rows are checked.
            [this, generation, row, content = activity.content](const Measured &measured) {
                descriptionReady(generation, row, content, measured.description, measured.height);
            });
    }
    m_pictures->load(m_records, first);
}

activityCell *ActivityRows::cellAt(int row) const
{
    // Null when no table is attached.
    return m_table ? qobject_cast<activityCell *>(m_table->cellForRow(IndexPath::forRow(row, 0))) : nullptr;
}

void ActivityRows::showRow(int row)
{
    if (activityCell *cell = hasRow(row) ? cellAt(row) : nullptr)
        cell->bind(m_records.at(row), m_descriptions.at(row), row, expandedNow(row), m_place, m_heights.at(row));
}

bool ActivityRows::expandedNow(int row) const
{
    // A selected row still measuring stays folded, because its height is not known yet.
    return row == m_selectedRow && m_heights.at(row) != kMeasuring;
}

void ActivityRows::descriptionReady(quint64 generation, int row, const QString &content, const QString &description,
                                    int height)
{
    // Dropped if a clear came in between, the row is gone, its result is already in, or the row
    // now holds other content; only content sharing the same data counts as the same, so an equal
    // copy is rejected too.
    if (generation != m_generation || !hasRow(row) || m_heights.at(row) != kMeasuring
        || !m_records.at(row).content.data_ptr().isSharedWith(content.data_ptr()))
        return;
    m_descriptions[row] = description;
    m_heights[row] = height;
    if (!m_table)
        return;
    // The selected row grows from folded to expanded, so the whole table reloads; any other row is
    // only rebound.
    if (row == m_selectedRow)
        m_table->reloadData();
    else
        showRow(row);
}

void ActivityRows::supportActivity(int row)
{
    // A refused vote changes nothing on screen.
    if (!hasRow(row) || !m_votes->vote(m_records[row], row))
        return;
    if (activityCell *cell = cellAt(row))
        cell->showVote(m_records.at(row));
}

void ActivityRows::stop()
{
    m_votes->cancelAll();
    m_pictures->stop();
}

void ActivityRows::voteFailed(const QString &actId)
{
    // Every record with that id is taken back, not only the first.
    for (int row = 0; row < m_records.size(); ++row) {
        activityRule &activity = m_records[row];
        if (activity.actId != actId)
            continue;
        ActivityVotes::takeBack(activity);
        if (activityCell *cell = cellAt(row))
            cell->showVote(activity);
    }
}

void ActivityRows::pictureArrived(const QString &imageUrl, const QImage &picture)
{
    // Every record with the address gets the picture, as does its cell when one is visible.
    for (int row = 0; row < m_records.size(); ++row) {
        activityRule &activity = m_records[row];
        if (activity.imageUrl != imageUrl)
            continue;
        activity.actImage = picture;
        if (activityCell *cell = cellAt(row))
            cell->showPicture(picture);
    }
}

int ActivityRows::numberOfRows(TableView *, int)
{
    return int(m_records.size());
}

int ActivityRows::heightForRow(TableView *, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    // An unknown row gets the default height.
    return hasRow(row) ? activityCell::rowHeight(m_descriptions.at(row), expandedNow(row), m_heights.at(row))
                       : activityCell::kRowHeight;
}

TableViewCell *ActivityRows::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<activityCell *>(tableView->dequeueReusableCell(kCellId));
    if (!cell) {
        cell = new activityCell(kCellId);
        // Connected once per new cell; the row comes from the button's tag at tap time, so reuse
        // is handled.
        connect(cell->supportBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { supportActivity(sender->tag()); });
        connect(cell->actImageBtn(), &Button::touchUpInside, this,
                [this](Button *sender) { Q_EMIT pictureTapped(sender->tag()); });
    }
    const int row = indexPath.row;
    if (hasRow(row))
        cell->bind(m_records.at(row), m_descriptions.at(row), row, expandedNow(row), m_place, m_heights.at(row));
    return cell;
}

void ActivityRows::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath, false);
    // A tap on the selected row folds it: with 2 selected, a tap on 2 gives -1 and a tap on 5
    // gives 5.
    m_selectedRow = m_selectedRow == indexPath.row ? -1 : indexPath.row;
    // Every height is asked again, so the previously expanded row folds.
    tableView->reloadData();
}
