/*
 * Keeps a flat list of record pointers, filled either by the model's own fetch or by lists its
 * owner hands in, and reports changes to the views as narrowly as it can. Added or exchanged rows
 * go out as insertions and removals, and whatever does not fit that falls back to resetRows().
 * Value changes arrive through the context's observer in valueChanged(), which repaints cells or
 * queues a reload. Values are read late: data() fills a block of faults around the row being
 * drawn. m_recordsGiven decides which source rules, and while it is set reload() does nothing.
 */
#include "uikit/recordtablemodel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "foundation/log.h"
#include "model/records/baseschema.h"
#include "model/context/keydependencies.h"
#include "model/context/managedobjectcontext.h"
#include "uikit/localization.h"
#include "uikit/transformers.h"

namespace tavrel::uikit {

RecordTableModel::RecordTableModel(std::shared_ptr<tavrel::model::ManagedObjectContext> moc, tavrel::model::FetchRequest request,
                                   QList<RecordColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_moc(std::move(moc)), m_request(std::move(request)), m_columns(std::move(columns))
{
    m_request.returnsObjectsAsFaults = true;
    if (m_moc) {
        // The context is shared and may outlive the model, so the callback holds a guarded pointer
        // and does nothing once the model is gone.
        QPointer<RecordTableModel> self(this);
        m_observer = tavrel::model::KeyDependencies::observeValues(m_moc.get(), [self](tavrel::model::BaseSchema *record,
                                                                                const QString &key) {
            if (self)
                self->valueChanged(record, key);
        });
        connect(m_moc.get(), &tavrel::model::ManagedObjectContext::didSave, this,
                [this](const tavrel::model::SaveNotification &note) {
                    // Saves that only update records are left out here, since changed values come
                    // through the observer above.
                    if (!note.inserted.isEmpty() || !note.deleted.isEmpty())
                        scheduleReload();
                });
    }
    reload();
}

RecordTableModel::~RecordTableModel()
{
    if (m_moc && m_observer)
        m_moc->removeValueObserver(m_observer);
}

void RecordTableModel::setFetchRequest(const tavrel::model::FetchRequest &request)
{
    m_request = request;
    m_request.returnsObjectsAsFaults = true;
    // Must be cleared before reload(), which returns at once while an owner's records are shown.
    m_recordsGiven = false;
    reload();
}

void RecordTableModel::setRecords(const QList<tavrel::model::BaseSchema *> &records)
{
    m_recordsGiven = true;
    // Disarms a reload already queued; its timer still fires but finds the flag cleared.
    m_reloadPending = false;
    if (!takeInAddedRows(records))
        resetRows(records);
}

bool RecordTableModel::takeInAddedRows(const QList<tavrel::model::BaseSchema *> &rows)
{
    // A list that kept every row in its order and only gained some (an
    // import's new documents) takes them in as insertions: the view keeps
    // its place and its selection, and lays out only what was added. A few
    // runs at most; anything else is shown anew.
    constexpr int maxRuns = 64;
    if (m_rows.isEmpty() || rows.size() < m_rows.size())
        return false;
    struct Run
    {
        qsizetype first = 0;
        qsizetype count = 0;
    };
    std::vector<Run> runs;
    // Walks the new list with kept pointing at the next old row to be found. With A, B, C shown
    // and A, X, Y, B, C, Z given, the runs are {1, 2} and {5, 1} and kept ends at 3.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (kept < m_rows.size() && rows.at(i) == m_rows.at(kept)) {
            ++kept;
            continue;
        }
        if (!runs.empty() && runs.back().first + runs.back().count == i)
            ++runs.back().count;
        else if (runs.size() == maxRuns)
            return false;
        else
            runs.push_back({i, 1});
    }
    // A removed or moved row leaves kept short: for A, B shown and B, A given it stops at 1. No
    // row has been touched yet, so the caller can still reset.
    if (kept != m_rows.size())
        return false;
    if (runs.empty()) {
        // The same rows: only their values may have changed.
        if (!m_rows.isEmpty() && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
        return true;
    }
    // Run positions count in the new list. They are right at the moment of insertion because runs
    // go in ascending order and the rows before each are already in place.
    for (const Run &run : runs) {
        beginInsertRows(QModelIndex(), int(run.first), int(run.first + run.count) - 1);
        // Opens the gap in one move; the null entries are overwritten before endInsertRows() lets
        // the views read them.
        m_rows.insert(run.first, run.count, nullptr);
        std::copy(rows.begin() + run.first, rows.begin() + run.first + run.count, m_rows.begin() + run.first);
        endInsertRows();
    }
    m_rowOfStale = true;
    return true;
}

void RecordTableModel::takeInRowChanges(const QList<int> &removedRows, const QList<int> &insertedRows,
                                        const QList<tavrel::model::BaseSchema *> &records)
{
    m_recordsGiven = true;
    // The counts and bounds are what is checked here; that the kept rows agree with records is up
    // to the caller.
    m_reloadPending = false;
    // Anything but the shown rows changed so is shown anew.
    if (m_rows.size() - removedRows.size() + insertedRows.size() != records.size()) {
        resetRows(records);
        return;
    }
    // From the back, so that a removal does not shift the rows still to go: taking 1 and 3 from A,
    // B, C, D, E removes D, then B, and leaves A, C, E.
    for (auto it = removedRows.crbegin(); it != removedRows.crend(); ++it) {
        if (*it < 0 || *it >= m_rows.size()) {
            resetRows(records);
            return;
        }
        beginRemoveRows(QModelIndex(), *it, *it);
        m_rows.removeAt(*it);
        endRemoveRows();
    }
    // Forwards, because these are positions in the final list; a row equal to the current size
    // appends.
    for (int row : insertedRows) {
        if (row < 0 || row > m_rows.size() || row >= records.size()) {
            resetRows(records);
            return;
        }
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(row, records.at(row));
        endInsertRows();
    }
    m_rowOfStale = true;
}

int RecordTableModel::rowOf(const tavrel::model::BaseSchema *record) const
{
    // The map is rebuilt in one pass however many rows moved, so later look-ups need no search. An
    // unknown record gives -1, and one listed twice gives its later row.
    if (m_rowOfStale) {
        m_rowOfStale = false;
        m_rowOf.clear();
        m_rowOf.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_rowOf.insert(m_rows.at(i), i);
    }
    return m_rowOf.value(record, -1);
}

void RecordTableModel::resetRows(const QList<tavrel::model::BaseSchema *> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_rowOf.clear();
    m_rowOfStale = true;
    endResetModel();
}

void RecordTableModel::reload()
{
    m_reloadPending = false;
    if (m_recordsGiven)
        return;
    // Stays empty without a context or a store coordinator, which clears the table.
    QList<tavrel::model::BaseSchema *> rows;
    if (m_moc && m_moc->persistentStoreCoordinator())
        rows = m_moc->qzFetchRequest(m_request);
    resetRows(rows);
}

void RecordTableModel::scheduleReload()
{
    if (m_reloadPending || m_recordsGiven)
        return;
    m_reloadPending = true;
    // Waits for the event loop, so a burst of changes ends in one fetch. A direct reload() in the
    // meantime clears the flag and makes this one idle.
    QTimer::singleShot(0, this, [this] {
        if (m_reloadPending)
            reload();
    });
}

void RecordTableModel::valueChanged(tavrel::model::BaseSchema *record, const QString &key)
{
    if (key == u"deleted_") {
        scheduleReload();
        return;
    }
    // A new value under a sort key can move the row, so repainting its cell would not be enough.
    for (const tavrel::model::SortDescriptor &s : m_request.sortDescriptors)
        if (s.key == key) {
            scheduleReload();
            return;
        }
    // The shown columns first: a change of a value no column shows (an
    // import writes many) needs no row.
    const auto shown = std::find_if(m_columns.begin(), m_columns.end(), [&](const RecordColumn &c) { return c.key == key; });
    if (shown == m_columns.end())
        return;
    const int row = rowOf(record);
    if (row < 0)
        return;
    // Several columns may show the same key, so the search goes on after the first match.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).key == key)
            emit dataChanged(index(row, c), index(row, c));
}

tavrel::model::BaseSchema *RecordTableModel::record(int row) const
{
    // An invalid index has row -1 and so gives nullptr here, which data() and setData() rely on.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int RecordTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex &index, int role) const
{
    tavrel::model::BaseSchema *r = record(index.row());
    if (!r || index.column() < 0 || index.column() >= m_columns.size())
        return {};
    // Has to come before the value is read below, as reading would fire the record's own fault.
    // Roles that need no value, such as alignment, cause no query.
    if (r->isFault() && m_moc && (role == Qt::DisplayRole || role == Qt::EditRole))
        fillRowsAround(index.row());
    const RecordColumn &c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant value = r->value(c.key);
        return c.transformer ? textOf(c.transformer->transformedValue(value)) : textOf(value);
    }
    case Qt::EditRole:
        return c.transformer ? c.transformer->transformedValue(r->value(c.key)) : r->value(c.key);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment);
    default:
        return {};
    }
}

void RecordTableModel::fillRowsAround(int row) const
{
    // The rows a view draws together, from the one asked for on, with a few
    // before it for a step back: one query for them, where the record's own
    // fault would read its whole page of the fetch (hundreds of rows for
    // the two dozen a jump of the scroll bar shows).
    constexpr int before = 8;
    constexpr int after = 40;
    // In a table of 1000 rows, row 100 covers 92 to 139 and row 3 covers 0 to 42; last itself is
    // excluded.
    const int first = std::max(0, row - before);
    const int last = std::min(int(m_rows.size()), row + after);
    QList<tavrel::model::BaseSchema *> rows;
    rows.reserve(last - first);
    // Rows already read are skipped, so only the faults in the block are asked for.
    for (int i = first; i < last; ++i)
        if (m_rows.at(i) && m_rows.at(i)->isFault())
            rows.append(m_rows.at(i));
    m_moc->fulfillFaults(rows);
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Translated at each request; a title without a translation shows as it is.
    return localizedText(m_columns.at(section).title);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < m_columns.size() && m_columns.at(index.column()).editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    tavrel::model::BaseSchema *r = record(index.row());
    if (role != Qt::EditRole || !r || index.column() >= m_columns.size())
        return false;
    const RecordColumn &c = m_columns.at(index.column());
    QVariant stored = value;
    // Without a reverse transformation the value goes to the record as given.
    if (c.transformer && c.transformer->allowsReverseTransformation()) {
        const std::optional<QVariant> parsed = c.transformer->reverseTransformedValue(value);
        if (!parsed)
            return false;  // refused: the record keeps its value
        // A null QVariant inside the optional is a result like others and is stored; only nullopt
        // refuses.
        stored = *parsed;
    }
    // No dataChanged here: repainting is left to valueChanged().
    return r->setValue(c.key, stored);
}

} // namespace tavrel::uikit
