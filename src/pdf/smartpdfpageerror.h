#pragma once

namespace tavrel::pdf {

// Failures of drawing a page into a bitmap.
enum class SmartPDFPageError {
    none,
    cannotCreateBitmap,      // a pixel size that is empty, not finite or over the cap
    cannotGetPageAndContext, // the page cannot be loaded or drawn
    couldNotOpenPageDictionary,
    couldNotReadResources,
    cannotCopyData,
};

} // namespace tavrel::pdf
