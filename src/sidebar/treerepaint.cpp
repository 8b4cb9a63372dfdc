/*
 * Sorts a saved change set into the refreshes it calls for, by testing it against fixed lists of
 * schema keys. The answers are found independently of each other, so one change can ask for
 * several. The list of badge keys also serves countsKey(), so an edit and its later save are
 * judged alike.
 */
#include "sidebar/treerepaint.h"

#include "foundation/librarychanges.h"

namespace tavrel::sidebar {

using tavrel::foundation::LibraryChanges;
using tavrel::foundation::RecordKeys;

namespace {

// The document values the badges count by.
const RecordKeys &counted()
{
    // DocumentSchema.star and DocumentSchema.asset stand in no other list here: without their
    // entries a change of them alone would ask for no refresh.
    static const RecordKeys keys{"DocumentSchema.confirmed", "DocumentSchema.paymentDate", "DocumentSchema.star",
                                 "DocumentSchema.asset",     "DocumentSchema.importGroupDate",
                                 "DocumentSchema.archived",  "DocumentSchema.deleted_"};
    return keys;
}

} // namespace

// Takes the bare key, such as star; the schema is supplied here, so keys of other schemas must not
// be passed.
bool TreeRepaint::countsKey(const QString &documentKey)
{
    static const QString documents = QStringLiteral("DocumentSchema");
    return counted().contains(documents, documentKey);
}

// DocumentSchema.archived is in three lists, so changing it sets rebuild, rebuildNow and recount;
// DocumentSchema.date sets rebuild alone.
TreeRepaint TreeRepaint::of(const LibraryChanges &changes)
{
    static const RecordKeys nodes{
        "DocumentSchema.date",          "DocumentSchema.paymentDate",       "DocumentSchema.archived",
        "DocumentSchema.deleted_",      "ContactSchema.archived",           "ContactSchema.deleted_",
        "CategorySchema.archived",      "CategorySchema.deleted_",          "TagSchema.archived",
        "TagSchema.deleted_",           "DocumentTypeSchema.title",         "DocumentTypeSchema.archived",
        "DocumentTypeSchema.deleted_",  "SettingsSchema.sImportDateRecent", "LocalSchema.lShowArchived"};
    // Every switch the tree factory reads is here: the Not Paid node comes
    // with sShowPayment as the sections come with theirs.
    static const RecordKeys layout{
        "DocumentSchema.doctype",          "DocumentSchema.archived",
        "DocumentSchema.deleted_",         "ContactSchema.deleted_",
        "CategorySchema.deleted_",         "TagSchema.deleted_",
        "SettingsSchema.sShowPayment",     "SettingsSchema.sShowContact",
        "SettingsSchema.sShowCategory",    "SettingsSchema.sShowTag",
        "SettingsSchema.sImportDateRecent",
        "SettingsSchema.sPaymentDateSignificant", "SettingsSchema.sJournalViewPerYear",
        "SettingsSchema.sFinancialYearDay",       "SettingsSchema.sFinancialYearMonth"};
    static const RecordKeys titles{"ContactSchema.title", "CategorySchema.title", "TagSchema.title"};
    TreeRepaint repaint;
    // A removed record of any kind may have been a node.
    repaint.rebuild = changes.has(LibraryChanges::Kind::deleted) || changes.changes(nodes);
    // A set saved by the import counts as a new layout whatever keys it holds.
    repaint.rebuildNow = changes.source == LibraryChanges::Source::import || changes.changes(layout);
    repaint.recount = changes.changes(counted());
    // Document type titles are absent from this list: they are among the nodes' keys and lead to a
    // rebuild instead.
    repaint.retitled = changes.uidsChanging(titles);
    return repaint;
}

} // namespace tavrel::sidebar
