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
    contentTooLarge, // the page's content unpacks to more than RenderOptions::maxContentBytes
    drawingTooSlow,  // the drawing ran past RenderOptions::timeLimit and was stopped
    drawingCancelled, // RenderOptions::cancel was set, or cancelAllDrawing() was called
};

} // namespace tavrel::pdf
