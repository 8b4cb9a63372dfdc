#pragma once

#include "web/qzplugin.h"

#include <optional>

namespace tavrel::model {
class Predicate;
}

namespace tavrel::web {

struct BridgeOnSelectTreeItemInfo;

// The page's way to show a library item: "selectTreeItem" selects the
// sidebar node of that uid, or, with Alt held, keeps the node and filters
// the list by the category, contact, tag or the unpaid documents. The screen
// announces either through its typed signals; the library window turns
// them into the selection.
class PluginTree final : public QzPlugin
{
public:
    explicit PluginTree(VueBaseCore &context);

    void setupPlugin() override;

    // The filter of an item kind the page names ("category", "tags",
    // "notpaid" ...), or nothing for a kind that selects its node.
    static std::optional<tavrel::model::Predicate> filterFor(const BridgeOnSelectTreeItemInfo &item);
};

} // namespace tavrel::web
