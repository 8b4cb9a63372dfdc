/*
 * Copies what recognition needs out of the document and settings records into its own types,
 * keeping no state between calls.
 */
#include "recognition/recordglue.h"

#include "recognition/kvclassifier.h"

#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

namespace tavrel::recognition {

QString RecordGlue::matchingKey(const tavrel::model::DocumentSchema &doc)
{
    const QString content = doc.content();
    // Null and empty differ here: a null QString becomes nullopt, while "" is still passed on as a
    // present value.
    return KVClassifier::matchingKey(content.isNull() ? std::nullopt : std::optional<QString>(content));
}

FeatureLibrary RecordGlue::featureLibrary(const QString &currency, const tavrel::model::SettingsSchema *settings)
{
    FeatureLibrary library;
    library.currency = currency;
    // With a null pointer only the currency is filled in, and library.settings stays as
    // default-constructed.
    if (settings) {
        FeatureLibrary::Settings s;
        s.taxRates = tavrel::model::qzTaxRatesList(*settings);
        s.preferMDY = settings->sFeatureDateFormatMDY();
        s.featurePages = tavrel::model::qzFeaturePages(*settings);
        library.settings = s;
    }
    return library;
}

} // namespace tavrel::recognition
