/*
 * Reduces one batch of library changes to the flags that tell the inspector how much to refresh.
 * The key sets are matched against the batch, and the relock flag is derived from the two results
 * before it, so it has to be set last.
 */
#include "inspector/inspectorrepaint.h"

#include "foundation/librarychanges.h"

namespace tavrel::inspector {

using tavrel::foundation::LibraryChanges;
using tavrel::foundation::RecordKeys;

InspectorRepaint InspectorRepaint::of(const LibraryChanges &changes)
{
    // Attributes whose change calls for a rebuild, each written as type and attribute name. One
    // that is not listed here does not set the flag by itself.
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
    static const RecordKeys mode{"SettingsSchema.sRevisionSafetyMode"};
    static const RecordKeys confirmation{"DocumentSchema.confirmed"};
    InspectorRepaint repaint;
    // An import rebuilds whatever it touched, even when none of the listed attributes changed.
    repaint.rebuild = changes.source == LibraryChanges::Source::import || changes.changes(rows);
    repaint.modeSwitched = changes.changes(mode);
    repaint.confirmationsChanged = changes.uidsChanging(confirmation);
    // Either cause is enough: a changed mode, or at least one document whose confirmation changed.
    repaint.relock = repaint.modeSwitched || !repaint.confirmationsChanged.isEmpty();
    return repaint;
}

} // namespace tavrel::inspector
