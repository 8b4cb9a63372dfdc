/*
 * Asks each window's repaint rules about one change set and flattens the answers into an ordered
 * list of names and values. Flags become entries with an empty value, while records, renamed tree
 * cells and table rows carry what they concern. The order of the statements is the order of the
 * result, so moving a block changes what a caller sees.
 */
#include "support/viewcommands.h"

#include "detail/pdfrepaint.h"
#include "documents/listrepaint.h"
#include "inspector/inspectorrepaint.h"
#include "library/libraryupkeep.h"
#include "sidebar/treerepaint.h"

namespace testsupport {

std::vector<std::pair<QString, QVariant>> viewCommandsOf(const tavrel::foundation::LibraryChanges &changes)
{
    const auto tree = tavrel::sidebar::TreeRepaint::of(changes);
    const auto inspector = tavrel::inspector::InspectorRepaint::of(changes);
    const auto upkeep = tavrel::library::LibraryUpkeep::of(changes);
    std::vector<std::pair<QString, QVariant>> out;
    if (!changes.isEmpty())
        out.emplace_back(QStringLiteral("qz_didUpdateRecords"), changes.uids());
    // The rows are walked in this order, and a flag that is off leaves no entry at all.
    const std::pair<bool, const char *> flags[] = {
        {tree.rebuild, "qz_shouldUpdateTree"},
        {tree.recount, "qz_shouldUpdateBadge"},
        {tavrel::detail::PdfRepaint::of(changes).redraw, "qz_shouldUpdatePDFView"},
        {upkeep.countDocuments, "qz_shouldCheckDocumentCount"},
        // The tree and the inspector are built anew on the same changes.
        {tree.rebuildNow && inspector.rebuild, "qz_shouldUpdateView"},
        {inspector.relock, "qz_didChangeRevisionSafetyMode"},
        {upkeep.readCurrenciesUsed, "qz_didChangeCurrencyUsed"},
    };
    for (const auto &[on, name] : flags)
        if (on)
            out.emplace_back(QLatin1String(name), QVariant());
    for (const QString &uid : tree.retitled)
        out.emplace_back(QStringLiteral("qz_shouldUpdateTreeCell"), uid);
    // All changed rows share one entry, whereas each renamed tree cell above gets its own.
    if (const QStringList rows = tavrel::documents::ListRepaint::of(changes).changedRows; !rows.isEmpty())
        out.emplace_back(QStringLiteral("qz_shouldUpdateTableCell"), rows);
    return out;
}

} // namespace testsupport
