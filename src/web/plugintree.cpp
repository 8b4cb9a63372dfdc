/*
 * Turns the page's "selectTreeItem" command into one of two screen signals. The handler decodes
 * the item, looks at the modifier keys and asks filterFor() for a filter when Alt is held; in the
 * other cases it requests the node of the item's id.
 */
#include "web/plugintree.h"

#include "foundation/log.h"
#include "foundation/qzmodifierkeys.h"
#include "model/predicates/corepredicates.h"
#include "model/predicates/predicate.h"
#include "web/bridgepayloads.h"
#include "web/qzmessagebridge.h"
#include "web/vuebasecore.h"

#include <QPointer>

namespace tavrel::web {

PluginTree::PluginTree(VueBaseCore &context) : QzPlugin(context, QStringLiteral("PluginTree")) {}

std::optional<tavrel::model::Predicate> PluginTree::filterFor(const BridgeOnSelectTreeItemInfo &item)
{
    using tavrel::model::Predicate;
    // An item without a type has no filter, so it selects its node even with Alt held.
    if (!item.type)
        return std::nullopt;
    const QString &type = *item.type;
    if (type == QLatin1String("category") || type == QLatin1String("categories"))
        return Predicate::format(QStringLiteral("category == %@"), {item.id});
    if (type == QLatin1String("contact") || type == QLatin1String("contacts"))
        return Predicate::format(QStringLiteral("contact == %@"), {item.id});
    if (type == QLatin1String("tag") || type == QLatin1String("tags"))
        return tavrel::model::qzTagContains(item.id);
    // This filter is the same for whatever id the item carries.
    if (type == QLatin1String("notpaid"))
        return Predicate::format(QStringLiteral("(paymentDate == nil AND doctype == nil)"));
    return std::nullopt;
}

void PluginTree::setupPlugin()
{
    VueBaseCore *screen = context();
    if (!screen || !screen->bridge())
        return;
    // The work needs the screen's signals only, not the plugin.
    QPointer<VueBaseCore> weakScreen(screen);
    screen->bridge()->on(QStringLiteral("selectTreeItem"), [weakScreen](const std::optional<QString> &value) {
        const auto item = decodeBridgePayload<BridgeOnSelectTreeItemInfo>(value);
        QZ_LOG_DEBUG(QStringLiteral("#web selectTreeItem BridgeOnSelectTreeItemInfo(id: \"%1\", type: %2, alt: %3)")
                         .arg(item.id, item.type ? QLatin1Char('"') + *item.type + QLatin1Char('"') : QStringLiteral("nil"),
                              item.alt ? QStringLiteral("true") : QStringLiteral("false")));
        // The bridge may still run this handler when the screen is gone; the guarded pointer is
        // then null.
        if (!weakScreen)
            return;
        // The keys are read when the command arrives, not when the user clicked. Without a key
        // service Alt counts as not held.
        const auto &keys = weakScreen->services().modifierKeys;
        const bool option = keys && keys->option();
        if (option) {
            // With Alt held, a kind that has no filter falls through to the node selection below,
            // so the click is not lost.
            if (const auto filter = filterFor(item)) {
                emit weakScreen->filterSelectionRequested(*filter);
                return;
            }
        }
        emit weakScreen->treeNodeSelectionRequested(item.id);
    });
}

} // namespace tavrel::web
