#pragma once

#include "export/columnconfig.h"
#include "export/exporttable.h"
#include "library/librarysession.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::exports {

// The library's one object for handing documents out as tables: the
// export's columns, their titles and each document's row. Main thread.
class KVExport
{
public:
    explicit KVExport(tavrel::library::SessionLink library);

    std::shared_ptr<tavrel::library::LibrarySession> session() const { return m_library.session(); }
    CatalogueContext catalogueContext() const;
    // The stored list merged with the catalogue as the column editor shows
    // it; the catalogue when nothing is stored; empty without a library.
    QList<ColumnConfig> exportColumns() const;
    // One title per visible column; a column without a title keeps its
    // place with an empty header cell, so headers and values stay aligned.
    QStringList columnTitles() const;
    // The visible columns' values in order; nothing without a library.
    std::optional<QList<ExportValue>> rowValues(const tavrel::model::DocumentSchema &doc, bool sign) const;
    // Titles and rows of the documents, read once for all of them.
    ExportTable table(const QList<tavrel::model::DocumentSchema *> &docs, bool sign) const;

private:
    tavrel::library::SessionLink m_library;
};

// The visible columns' values of one document from its values by id.
QList<ExportValue> rowOf(const QList<ColumnConfig> &visible, const QVariantMap &values);

} // namespace tavrel::exports
