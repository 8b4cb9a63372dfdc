#pragma once

#include "recognition/smartfounddocument.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrel::recognition {

struct OcrError
{
    QString domain;
    int code = 0;
    QString description;
};

// The recognition settings the user chose ("VisionLanguage" and friends).
struct OcrSettings
{
    // How the page is cut into blocks before reading. Automatic finds the
    // columns of a printed page; a phone photo of a receipt is better read
    // as one block, where the automatic layout loses the column of amounts.
    enum class Layout { byImage, automatic, singleBlock };

    QString language = QStringLiteral("en-US");
    // The product's factory setting: the recogniser reads English and German.
    bool guessLanguage = true;
    // The accurate level ("VisionBest", the factory setting): the page is
    // levelled, read again in one block when its amounts do not add up, and
    // the cells of a boxed form whose values the reading dropped are read on
    // their own. The fast level reads the page once, as it comes.
    bool best = true;
    bool languageCorrection = false;
    Layout layout = Layout::byImage;

    static OcrSettings fromUserDefaults();
};

// Text recognition on an image: one found item per word with its box in
// pixels of the image (origin top left) and its line's confidence. Backed by
// Tesseract, one engine per reading slot and language set, so imports
// recognise pages in parallel without sharing an engine.
class qzVisionOCR
{
public:
    using Completion = std::function<void(const std::optional<SmartFoundPage> &, const std::optional<OcrError> &)>;

    // Runs on the caller's thread. The completion runs exactly once, before
    // this returns; the result is true when recognition ran. An image handed
    // over (moved in) is let go once its grey form is made: a colour page at
    // 300 dpi is 35 MB, held for the whole reading by every worker at once.
    static bool perform(QImage image, const Completion &completion);
    static bool perform(QImage image, const Completion &completion, const OcrSettings &settings);

    // A turn at reading pages, held from a page's drawing to the end of its
    // reading. At most readingSlots() pages are read at once in the whole
    // program, each with the engines of its slot: a reading holds an engine
    // (~25 MB) and the page's images (a colour page at 300 dpi is 35 MB), and
    // every import worker reading at once multiplied both. perform takes a
    // turn of its own when its thread holds none; a thread that holds one
    // takes no second. Waits while every slot is in use.
    class Turn
    {
    public:
        Turn();
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        bool m_took = false;
    };
    static int readingSlots();

    // Language codes ("en-US", "de-DE", …) with installed recognition data.
    static QStringList availableLanguages();

    // The engine's language list for a settings value ("en-US" -> "eng").
    static QString engineLanguages(const OcrSettings &settings);

    // The layout a reading starts with: byImage picks single-block for
    // images without a scan or render resolution (camera pictures).
    static OcrSettings::Layout layoutFor(const QImage &image, const OcrSettings &settings);
};

} // namespace tavrel::recognition
