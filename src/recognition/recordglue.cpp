#include "recognition/recordglue.h"

#include "recognition/kvclassifier.h"

#include "model/documentschema.h"
#include "model/settingsrecords.h"
#include "model/settingsschema.h"

namespace recognition {

QString RecordGlue::matchingKey(const model::DocumentSchema &doc)
{
    const QString content = doc.content();
    return KVClassifier::matchingKey(content.isNull() ? std::nullopt : std::optional<QString>(content));
}

FeatureLibrary RecordGlue::featureLibrary(const QString &currency, const model::SettingsSchema *settings)
{
    FeatureLibrary library;
    library.currency = currency;
    if (settings) {
        FeatureLibrary::Settings s;
        s.taxRates = model::qzTaxRatesList(*settings);
        s.preferMDY = settings->sFeatureDateFormatMDY();
        s.featurePages = model::qzFeaturePages(*settings);
        library.settings = s;
    }
    return library;
}

} // namespace recognition
