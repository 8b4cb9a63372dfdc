#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <memory>

#include "model/store/fetchrequest.h"
#include "uikit/valuetransformer.h"

namespace tavrel::model {
class BaseSchema;
class ManagedObjectContext;
struct SaveNotification;
} // namespace tavrel::model

namespace tavrel::uikit {

// One column of a record table: the record key it shows, its title, and the
// transformer between the stored value and the text (none: the value's text).
struct RecordColumn
{
    QString key;
    QString title;
    std::shared_ptr<ValueTransformer> transformer;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool editable = false;
};

// The records of a fetch as a table, for the lists. The fetch returns faults,
// so a list of a hundred thousand documents reads only the rows it shows.
// It follows the main context: changed values repaint their cells, saves
// that add or remove records (and changes of the keys it sorts by or the
// soft-delete flag) fetch again. Main thread only.
class RecordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    RecordTableModel(std::shared_ptr<tavrel::model::ManagedObjectContext> moc, tavrel::model::FetchRequest request,
                     QList<RecordColumn> columns, QObject *parent = nullptr);
    ~RecordTableModel() override;

    void setFetchRequest(const tavrel::model::FetchRequest &request);
    // Shows these records, in this order, in place of the fetch: for a list
    // whose owner filters and orders them itself (and arranges them again
    // after saves). Its own fetching stops; values still repaint their cells.
    void setRecords(const QList<tavrel::model::BaseSchema *> &records);
    // The given records changed in place: the rows removedRows (ascending,
    // rows before) are taken out and the rows insertedRows (ascending, rows
    // after) of records put in, each as its own removal and insertion, so
    // that the view keeps its place and lays out only those rows.
    void takeInRowChanges(const QList<int> &removedRows, const QList<int> &insertedRows,
                          const QList<tavrel::model::BaseSchema *> &records);
    const tavrel::model::FetchRequest &fetchRequest() const { return m_request; }
    void reload();
    tavrel::model::BaseSchema *record(int row) const;
    int rowOf(const tavrel::model::BaseSchema *record) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Typed text goes through the column's transformer; a refusal keeps the value.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void resetRows(const QList<tavrel::model::BaseSchema *> &rows);
    // False when rows is not the shown rows with some added.
    bool takeInAddedRows(const QList<tavrel::model::BaseSchema *> &rows);
    void fillRowsAround(int row) const;
    void valueChanged(tavrel::model::BaseSchema *record, const QString &key);
    void scheduleReload();

    std::shared_ptr<tavrel::model::ManagedObjectContext> m_moc;
    tavrel::model::FetchRequest m_request;
    QList<RecordColumn> m_columns;
    QList<tavrel::model::BaseSchema *> m_rows;
    // Made again on the first look-up after rows moved.
    mutable QHash<const tavrel::model::BaseSchema *, int> m_rowOf;
    mutable bool m_rowOfStale = false;
    int m_observer = 0;
    bool m_reloadPending = false;
    bool m_recordsGiven = false;
};

} // namespace tavrel::uikit
