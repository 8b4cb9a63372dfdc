#pragma once

#include "export/columnconfig.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace tavrel::exports {

// One column list as the column editor edits it: order, visibility and
// titles. Every edit reports the whole list, in its stored form, to
// onChange. Main thread.
class ColumnsConfigViewModel : public QObject
{
    Q_OBJECT

public:
    explicit ColumnsConfigViewModel(std::function<CatalogueContext()> catalogue, QObject *parent = nullptr);

    const QList<ColumnConfig> &columns() const { return m_columns; }
    // The stored list merged with the catalogue; onChange is not called.
    void loadColumns(const std::optional<tavrel::foundation::QzJSONValue> &stored);
    void setHidden(int row, bool hidden);
    // Any text is taken, the empty title included; the list is reported
    // also when the title stays as it was.
    void updateTitle(const QString &id, const QString &title);
    void move(int from, int to);
    // The entries at the rows given move in one step, keeping their order,
    // to stand before the entry that was at `destination` (the list's size
    // puts them at the end).
    void moveRows(const QList<int> &rows, int destination);
    void notifyChange();
    tavrel::foundation::QzJSONValue columnDictionaries() const;

    std::function<void(const tavrel::foundation::QzJSONValue &)> onChange;

signals:
    void columnsChanged();

private:
    std::function<CatalogueContext()> m_catalogue;
    QList<ColumnConfig> m_columns;
};

} // namespace tavrel::exports
