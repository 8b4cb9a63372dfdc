#pragma once

#include "recognition/javascriptfeaturesapi.h"

namespace model {
class DocumentSchema;
class SettingsSchema;
} // namespace model

namespace recognition {

// Where recognition meets the records: the content key of a document and
// the feature configuration of a library's shared settings.
struct RecordGlue
{
    static QString matchingKey(const model::DocumentSchema &doc);
    // settings may be null: a library without a shared settings record.
    static FeatureLibrary featureLibrary(const QString &currency, const model::SettingsSchema *settings);
};

} // namespace recognition
