#pragma once

#include "export/columnconfig.h"
#include "export/exporttable.h"
#include "library/librarysession.h"

#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::exports {

class GatherLookup;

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
    // The same with the records named found through a lookup made for
    // those documents (shared by the tables and forms of one step).
    ExportTable table(const QList<tavrel::model::DocumentSchema *> &docs, bool sign, GatherLookup &lookup) const;

private:
    tavrel::library::SessionLink m_library;
};

// The visible columns' values of one document from its values by id;
// dates in the local zone given, each converted through the system's local
// time when it is invalid.
QList<ExportValue> rowOf(const QList<ColumnConfig> &visible, const QVariantMap &values,
                         const QTimeZone &localZone = QTimeZone());

} // namespace tavrel::exports
