#pragma once

#include "recognition/javascriptapi.h"
#include "recognition/smartfounddocument.h"

#include <QList>

#include <functional>

namespace tavrel::recognition {

// What the feature script needs of the open library. Absent settings mean
// the library has no shared settings record.
struct FeatureLibrary
{
    struct Settings
    {
        QList<double> taxRates; // ascending
        bool preferMDY = false;
        int featurePages = 3;   // at least 1
    };
    QString currency;
    std::optional<Settings> settings;
};

// Native side of the feature-extraction script: found content in, document
// values out. Make one per use; it owns its script context.
class JavascriptFeaturesAPI : public JavascriptApi
{
public:
    // Opens PDF bytes and extracts the word form of the first pages; the PDF
    // layer's glue makes one, the caller hands it in.
    using DocumentExtractor = std::function<std::optional<SmartFoundDocument>(const QByteArray &pdf, int maxPages)>;

    JavascriptFeaturesAPI();

    const QString methodName = QStringLiteral("swiftParseFeatures");
    const QString methodName2 = QStringLiteral("swiftParseFound");

    virtual std::optional<QVariantMap> parseFeatures(const SmartFoundDocument &info, const FeatureLibrary *library);
    virtual std::optional<QVariantMap> parseFeaturesForImport(const QByteArray &data, const FeatureLibrary *library,
                                                              const DocumentExtractor &extractor);
    // The same for found content at hand (a page just recognised): the
    // values with "text", nothing without words or without success.
    virtual std::optional<QVariantMap> parseFeaturesForFoundDocument(const SmartFoundDocument &found,
                                                                     const FeatureLibrary *library);
    virtual std::optional<QVariantMap> parseFound(const SmartFoundDocument &info, const FeatureLibrary *library);
    // The word form of one page, extracted by the caller.
    virtual std::optional<QVariantMap> parseFeaturesFromPage(const std::optional<SmartFoundPage> &page,
                                                             const FeatureLibrary *library);

    static QVariantMap featureConfiguration(const FeatureLibrary *library);

private:
    // The configuration with its fixed tables (account layouts, currency
    // spellings) as values of this context, made at the first call: they
    // are the bulk of each call's arguments and never change.
    QVariantMap withKeptTables(QVariantMap config);

    ScriptValue m_ibanCountries;
    ScriptValue m_currencies;
};

} // namespace tavrel::recognition
