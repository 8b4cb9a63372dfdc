#pragma once

#include "web/qzplugin.h"

namespace tavrel::web {

// File services for the page. GET_/import fetches a web address (http(s)
// only, under the import's address check: never this computer nor, from a
// page, the networks around it); POST_/export saves the request's body
// where the user says in a save panel; GET_/file reads the one file the user
// picks in an open panel. The page never names a local file itself. Every
// request is answered, also when a panel is closed without a choice.
class PluginFiles final : public QzPlugin
{
public:
    explicit PluginFiles(VueBaseCore &context);

    void setupPlugin() override;
};

} // namespace tavrel::web
