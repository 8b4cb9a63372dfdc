#pragma once

#include "web/qzplugin.h"

#include <memory>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::web {

// The library's records for the page: GET_/all answers every live record,
// GET_/updates the records whose uids the screen collected since the last
// such request. Uids taken for an answer that never reached the page go
// back into the collection, so the next request still brings them.
class PluginBridge final : public QzPlugin
{
public:
    explicit PluginBridge(VueBaseCore &context);

    void setupPlugin() override;
    // The screen's library's main context; nothing off the main thread,
    // without a screen or without a library.
    std::shared_ptr<tavrel::model::ManagedObjectContext> getMOC() const;
};

} // namespace tavrel::web
