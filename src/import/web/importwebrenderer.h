#pragma once

namespace tavrel::import {

// Makes the import render web pages, HTML files and mail bodies with the
// off-screen browser page. Called once by the application at start-up, after
// its application object exists.
void installWebContentRenderer();

} // namespace tavrel::import
