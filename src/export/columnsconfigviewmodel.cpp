#include "export/columnsconfigviewmodel.h"

namespace tavrel::exports {

ColumnsConfigViewModel::ColumnsConfigViewModel(std::function<CatalogueContext()> catalogue, QObject *parent)
    : QObject(parent), m_catalogue(std::move(catalogue))
{
}

void ColumnsConfigViewModel::loadColumns(const std::optional<tavrel::foundation::QzJSONValue> &stored)
{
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
    const QString trimmed = title.trimmed();
    for (ColumnConfig &column : m_columns)
        if (column.id == id && !trimmed.isEmpty() && column.title != trimmed) {
            column.title = trimmed;
            emit columnsChanged();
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
