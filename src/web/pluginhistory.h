#pragma once

#include "web/qzplugin.h"

namespace tavrel::web {

// GET_/history?id=<uid>: the change history of a document (see
// loadRawHistory) as compact JSON. The history screen adds it to its
// standard plugins.
class PluginHistory final : public QzPlugin
{
public:
    explicit PluginHistory(VueBaseCore &context);

    void setupPlugin() override;
};

} // namespace tavrel::web
