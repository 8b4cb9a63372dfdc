#include "import/convert/grandtotalrecords.h"
#include "import/queue/kvimport.h"

#include "foundation/log.h"

namespace tavrel::import {

// The records never update or flag an existing document (outside records
// always become new ones), so whether duplicates are shown changes nothing.
void KVImport::importFromGrandTotal(const QVariant &entries, bool /*showAllDuplicates*/)
{
    QZ_LOG_INFO(QStringLiteral("Start importing entries from GT"));
    const auto session = std::make_shared<KVImportSession>(modifierKeys());
    emit importsHandedIn();
    const auto records = grandTotalRecords(entries);
    if (!records)
        return;
    ImportBatch batch;
    for (const auto &record : *records)
        batch.records << tavrel::foundation::QzJSONValue(record);
    submit(batch, session);
}

} // namespace tavrel::import
