#pragma once

#include "recognition/smartfounddocument.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace recognition {

struct OcrError
{
    QString domain;
    int code = 0;
    QString description;
};

// The recognition settings the user chose ("VisionLanguage" and friends).
struct OcrSettings
{
    QString language = QStringLiteral("en-US");
    bool guessLanguage = false;
    bool best = false;
    bool languageCorrection = false;

    static OcrSettings fromUserDefaults();
};

// Text recognition on an image: one found item per word with its box in
// pixels of the image (origin top left) and its line's confidence. Backed by
// Tesseract, one engine per thread and language set, so imports recognise
// pages in parallel without sharing an engine.
class qzVisionOCR
{
public:
    using Completion = std::function<void(const std::optional<SmartFoundPage> &, const std::optional<OcrError> &)>;

    // Runs on the caller's thread. The completion runs exactly once, before
    // this returns; the result is true when recognition ran.
    static bool perform(const QImage &image, const Completion &completion);
    static bool perform(const QImage &image, const Completion &completion, const OcrSettings &settings);

    // Language codes ("en-US", "de-DE", …) with installed recognition data.
    static QStringList availableLanguages();

    // The engine's language list for a settings value ("en-US" -> "eng").
    static QString engineLanguages(const OcrSettings &settings);
};

} // namespace recognition
