#pragma once

#include <memory>

namespace tavrel::import {

class WebContentRenderer;

// Renders web pages, HTML files and mail bodies with the off-screen browser
// page. Made once by the application, after its application object exists.
std::shared_ptr<const WebContentRenderer> makeWebContentRenderer();

} // namespace tavrel::import
