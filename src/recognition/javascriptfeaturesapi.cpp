/*
 * Sends recognised document text to the features script and passes on only replies that report
 * success. An import goes from raw bytes through the caller's extractor to a found document, is
 * checked for words, and then reaches the script through parseFeatures; a single page is wrapped
 * in a document and goes through parseFound instead. Both routes build a configuration from the
 * library, which may be null, and share two lookup tables that are converted into the script
 * context once and reused by later calls.
 */
#include "recognition/javascriptfeaturesapi.h"

#include "recognition/kvreceiptparserbank.h"
#include "recognition/kvreceiptparsercurrency.h"
#include "recognition/orvkit.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QThread>


namespace tavrel::recognition {

namespace {

QString localeCurrency()
{
    // A locale without a currency gives an empty code, so the script still gets a usable one.
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

std::optional<QString> encode(const SmartFoundDocument &doc)
{
    return doc.toScriptText();
}

// The currency table the native parser reads by, for the script.
QVariantMap currencySpellings()
{
    // Built on the first call and shared by the whole process; the language makes this
    // initialisation thread-safe. Spellings changed afterwards would not show up here.
    static const QVariantMap table = [] {
        QVariantMap out;
        const QHash<QString, QString> &spellings = KVReceiptParserCurrency::spellings();
        for (auto it = spellings.cbegin(); it != spellings.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }();
    return table;
}

bool holdsWords(const SmartFoundDocument &doc)
{
    // Absent page or item lists count as empty. One item with any non-blank text is enough, while
    // an item holding only spaces is not.
    for (const SmartFoundPage &page : doc.pages.value_or(std::vector<SmartFoundPage>{}))
        for (const SmartFoundItem &item : page.items.value_or(std::vector<SmartFoundItem>{}))
            if (item.text && !item.text->trimmed().isEmpty())
                return true;
    return false;
}

} // namespace

JavascriptFeaturesAPI::JavascriptFeaturesAPI() : JavascriptApi(QStringLiteral("dump02"), QStringLiteral("js-features")) {}

QVariantMap JavascriptFeaturesAPI::featureConfiguration(const FeatureLibrary *library)
{
    QVariantList rates;
    if (library && library->settings) {
        for (double r : library->settings->taxRates)
            rates << r;
    }
    // Without a library the currency comes from the locale; a library lacking settings still
    // supplies its own. The page limit is at least 1, so a setting of 0 becomes 1, and it is null
    // when there are no settings.
    QVariantMap config{
        {QStringLiteral("taxRates"), rates},
        {QStringLiteral("currency"), library ? library->currency : localeCurrency()},
        {QStringLiteral("preferMDY"), library && library->settings ? library->settings->preferMDY : false},
        {QStringLiteral("maxPages"), library && library->settings ? QVariant(std::max(1, library->settings->featurePages))
                                                                  : QVariant::fromValue(nullptr)},
        {QStringLiteral("debug"), tavrel::foundation::qzIsDebug()},
        {QStringLiteral("ibanCountries"), KVReceiptParserBank::countryLayouts()},
        {QStringLiteral("currencies"), currencySpellings()},
    };
    return config;
}

QVariantMap JavascriptFeaturesAPI::withKeptTables(QVariantMap config)
{
    const auto keep = [&](const QString &key, ScriptValue &kept) {
        const auto it = config.find(key);
        // parseFound sends no "currencies", so an absent key is left alone and its table stays
        // unmade until a call needs it.
        if (it == config.end())
            return;
        // The first table seen is the one kept: later calls swap in the same script value and
        // ignore the table in their config. These tables must therefore not depend on the library
        // or the document.
        if (!kept.isValid())
            kept = scriptValue(*it);
        *it = QVariant::fromValue(kept);
    };
    keep(QStringLiteral("ibanCountries"), m_ibanCountries);
    keep(QStringLiteral("currencies"), m_currencies);
    return config;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeatures(const SmartFoundDocument &info, const FeatureLibrary *library)
{
    const auto json = encode(info);
    if (!json) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFeatures: JSON encoding failed. %1 page(s)").arg(info.pages ? info.pages->size() : 0));
        return std::nullopt;
    }
    // Kept in plain form so that the debug log can describe it; the tables are swapped for script
    // values only in the copy handed to the call.
    const QVariantMap config = featureConfiguration(library);
    if (config.value(QStringLiteral("debug")).toBool())
        QZ_LOG_DEBUG(QStringLiteral("#js parseFeatures Config: ") + describeResultForLog(config) +
                     QStringLiteral("; JSON SmartFoundDocument: %1 chars").arg(json->size()));
    const auto result = call(methodName, {*json, withKeptTables(config)});
    QZ_LOG_INFO(QStringLiteral("#js parseFeatures JSON result: ") + (result ? describeResultForLog(*result) : QStringLiteral("null")));
    return result;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeaturesForImport(const QByteArray &data, const FeatureLibrary *library,
                                                                      const DocumentExtractor &extractor)
{
    if (data.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFeaturesForImport: Input data is empty"));
        return std::nullopt;
    }
    // The same lower bound as in the configuration: 0 or -2 becomes 1 and 5 stays 5. Without
    // settings the extractor is asked for 3 pages.
    const int pages = library && library->settings ? std::max(1, library->settings->featurePages) : 3;
    std::optional<SmartFoundDocument> doc;
    // With no extractor the document stays unset and ends in the same failure as an unreadable
    // PDF.
    if (extractor)
        doc = extractor(data, pages);
    if (!doc) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFeaturesForImport: Failed to extract SmartFoundDocument from PDF data"));
        return std::nullopt;
    }
    return parseFeaturesForFoundDocument(*doc, library);
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeaturesForFoundDocument(const SmartFoundDocument &found,
                                                                             const FeatureLibrary *library)
{
    const SmartFoundDocument *doc = &found;
    // Image-only pages carry neither text nor words: they are for text
    // recognition, not a success without values.
    if (doc->text ? doc->text->trimmed().isEmpty() : !holdsWords(*doc)) {
        QZ_LOG_INFO(QStringLiteral("#js parseFeaturesForImport: PDF text is empty after trimming"));
        return std::nullopt;
    }
    // When the document has a text, that text alone decided the check above; the words of single
    // items count only if it is absent.
    const auto result = parseFeatures(*doc, library);
    const QVariant success = result ? result->value(QStringLiteral("success")) : QVariant();
    const QVariant info = result ? result->value(QStringLiteral("info")) : QVariant();
    // Types are tested before values because toBool would also accept a number such as 1 or the
    // string "true". A missing key gives an invalid variant and fails the same tests.
    if (!result || result->isEmpty() || success.metaType().id() != QMetaType::Bool || !success.toBool() ||
        info.metaType().id() != QMetaType::QVariantMap) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFeaturesForImport: parseFeatures returned nil or success is false"));
        return std::nullopt;
    }
    QVariantMap values = info.toMap();
    // Replaces any "text" the script put into its info. A document accepted by its item words
    // alone has no text, so the value is then an empty string.
    values.insert(QStringLiteral("text"), doc->text.value_or(QString()));
    return values;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFound(const SmartFoundDocument &info, const FeatureLibrary *library)
{
    const auto json = encode(info);
    if (!json) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFound: JSON encoding failed %1 page(s)").arg(info.pages ? info.pages->size() : 0));
        return std::nullopt;
    }
    if (json->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#js parseFound: parseFound JSON is empty"));
        return std::nullopt;
    }
    // A smaller configuration than parseFeatures sends: no tax rates, currency or page limit. The
    // country table is the kept one both methods share.
    const QVariantMap config{
        {QStringLiteral("preferMDY"), library && library->settings ? library->settings->preferMDY : false},
        {QStringLiteral("debug"), tavrel::foundation::qzIsDebug()},
        {QStringLiteral("ibanCountries"), KVReceiptParserBank::countryLayouts()},
    };
    return call(methodName2, {*json, withKeptTables(config)});
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeaturesFromPage(const std::optional<SmartFoundPage> &page,
                                                                        const FeatureLibrary *library)
{
    if (!page)
        return std::nullopt;
    SmartFoundDocument doc;
    // Only the page list is set; the document text stays absent.
    doc.pages = std::vector<SmartFoundPage>{*page};
    const auto result = parseFound(doc, library);
    if (!result || result->isEmpty())
        return std::nullopt;
    // As for imports, success must be a real boolean true.
    const QVariant success = result->value(QStringLiteral("success"));
    if (success.metaType().id() != QMetaType::Bool || !success.toBool())
        return std::nullopt;
    // The whole reply is returned, "success" included, whereas the import path returns just the
    // info map with the text added.
    return result;
}

} // namespace tavrel::recognition
