/*
 * Copies facts from a page's original into its meta, adds up the text rotation, and hands
 * main-thread checks and calls on to the foundation helpers.
 */
#include "pdf/smartpdfpagemeta.h"

#include "pdf/smartpdfpage.h"

#include "foundation/mainthread.h"

#include <QUuid>

namespace tavrel::pdf {

QString SmartPDFPageMeta::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void SmartPDFPageMeta::refreshFromOriginalPage()
{
    if (fresh && originalPage) {
        originalPageHasText = !originalPage->string().trimmed().isEmpty();
        originalPageRotation = originalPage->rotation();
    }
    fresh = false;
}

int SmartPDFPageMeta::combineTextRotation()
{
    // Run refreshFromOriginalPage() first, or a turned original does not count; 270 + 180 is kept
    // as 450.
    textRotation = originalPageRotation + rotation;
    return textRotation;
}

bool qzIsMainQueue()
{
    return tavrel::foundation::qzIsMainThread();
}

void qzMainQueueSync(const std::function<void()> &block)
{
    tavrel::foundation::qzRunOnMainSync([&] { block(); });
}

} // namespace tavrel::pdf
