#include "inspector/inspectorrepaint.h"

#include "foundation/librarychanges.h"

namespace tavrel::inspector {

using tavrel::foundation::LibraryChanges;
using tavrel::foundation::RecordKeys;

InspectorRepaint InspectorRepaint::of(const LibraryChanges &changes)
{
    static const RecordKeys rows{"DocumentSchema.doctype",
                                 "DocumentSchema.archived",
                                 "DocumentSchema.deleted_",
                                 "ContactSchema.deleted_",
                                 "CategorySchema.deleted_",
                                 "TagSchema.deleted_",
                                 "SettingsSchema.sShowContact",
                                 "SettingsSchema.sShowCategory",
                                 "SettingsSchema.sShowTag",
                                 "SettingsSchema.sImportDateRecent",
                                 "SettingsSchema.sPaymentDateSignificant",
                                 "SettingsSchema.sJournalViewPerYear",
                                 "SettingsSchema.sFinancialYearDay",
                                 "SettingsSchema.sFinancialYearMonth"};
    static const RecordKeys lock{"SettingsSchema.sRevisionSafetyMode", "DocumentSchema.confirmed"};
    InspectorRepaint repaint;
    repaint.rebuild = changes.source == LibraryChanges::Source::import || changes.changes(rows);
    repaint.relock = changes.changes(lock);
    return repaint;
}

} // namespace tavrel::inspector
