#pragma once

#include "pdf/pdfannotation.h"
#include "pdf/smartimage.h"
#include "pdf/smartpdfsqueezemode.h"
#include "pdf/textlayer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::pdf {

class SmartPDFPage;

// What the page-edit manager keeps beside each page: the page as it first
// came in and what has been decided for it since. A rebuild always starts
// again from the original page or image.
struct SmartPDFPageMeta
{
    QString id = newId();
    bool fresh = true;
    std::shared_ptr<SmartPDFPage> originalPage;
    bool originalPageHasText = false;
    int originalPageRotation = 0;
    std::optional<std::vector<PdfAnnotation>> originalAnnotations;
    std::optional<SmartImage> originalImage;
    std::optional<TextLayer> foundPage;
    SmartPDFSqueezeMode::Ptr squeeze;
    int rotation = 0;
    int textRotation = 0;
    std::optional<QString> watermarkText;
    std::optional<SmartImage> thumbnailImage;

    // A new UUID, upper-case 8-4-4-4-12.
    static QString newId();

    // Takes text and rotation from the original page once.
    void refreshFromOriginalPage();
    // originalPageRotation + rotation, stored and returned (no remainder).
    int combineTextRotation();
};

// Whether the caller runs on the main thread (of the application object).
bool qzIsMainQueue();
// Runs the block at once on the main thread, else on the main thread while
// the caller waits. Never call it from a thread the main thread waits for.
void qzMainQueueSync(const std::function<void()> &block);

} // namespace tavrel::pdf
