/*
 * Keeps an ordered list of columns and applies edits to it. Loading replaces the list and signals
 * columnsChanged alone; an edit changes m_columns first, then signals, then hands the stored form
 * to onChange, so a listener already reads the new list in both calls. A row outside the list
 * changes nothing and reports nothing.
 */
#include "export/columnsconfigviewmodel.h"

#include <algorithm>

namespace tavrel::exports {

ColumnsConfigViewModel::ColumnsConfigViewModel(std::function<CatalogueContext()> catalogue, QObject *parent)
    : QObject(parent), m_catalogue(std::move(catalogue))
{
}

void ColumnsConfigViewModel::loadColumns(const std::optional<tavrel::foundation::QzJSONValue> &stored)
{
    // Without a catalogue function the default context is used: USD and no tax rates.
    m_columns = mergedColumns(m_catalogue ? m_catalogue() : CatalogueContext{}, stored);
    emit columnsChanged();
}

void ColumnsConfigViewModel::setHidden(int row, bool hidden)
{
    if (row < 0 || row >= m_columns.size() || m_columns[row].hidden == hidden)
        return;
    m_columns[row].hidden = hidden;
    emit columnsChanged();
    notifyChange();
}

void ColumnsConfigViewModel::updateTitle(const QString &id, const QString &title)
{
    for (ColumnConfig &column : m_columns)
        if (column.id == id) {
            if (column.title != title) {
                column.title = title;
                emit columnsChanged();
            }
            notifyChange();
            return;
        }
}

void ColumnsConfigViewModel::move(int from, int to)
{
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size() || from == to)
        return;
    m_columns.move(from, to);
    emit columnsChanged();
    notifyChange();
}

void ColumnsConfigViewModel::moveRows(const QList<int> &rows, int destination)
{
    destination = std::clamp(destination, 0, int(m_columns.size()));
    QList<ColumnConfig> moved;
    QList<ColumnConfig> rest;
    // The destination counted in the list without the moved rows, so each moved row before it
    // lowers it by one. Moving rows 0 and 2 of A B C D to 3 leaves B D and insertAt 1, which gives
    // B A C D.
    int insertAt = destination;
    for (int row = 0; row < m_columns.size(); ++row) {
        if (rows.contains(row)) {
            moved << m_columns[row];
            if (row < destination)
                --insertAt;
        } else {
            rest << m_columns[row];
        }
    }
    if (moved.isEmpty())
        return;
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved[i]);
    m_columns = rest;
    emit columnsChanged();
    notifyChange();
}

void ColumnsConfigViewModel::notifyChange()
{
    if (onChange)
        onChange(columnDictionaries());
}

tavrel::foundation::QzJSONValue ColumnsConfigViewModel::columnDictionaries() const
{
    return exports::columnDictionaries(m_columns);
}

} // namespace tavrel::exports
