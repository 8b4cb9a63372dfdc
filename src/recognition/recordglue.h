#pragma once

#include "recognition/javascriptfeaturesapi.h"

namespace tavrel::model {
class DocumentSchema;
class SettingsSchema;
} // namespace tavrel::model

namespace tavrel::recognition {

// Where recognition meets the records: the content key of a document and
// the feature configuration of a library's shared settings.
struct RecordGlue
{
    static QString matchingKey(const tavrel::model::DocumentSchema &doc);
    // settings may be null: a library without a shared settings record.
    static FeatureLibrary featureLibrary(const QString &currency, const tavrel::model::SettingsSchema *settings);
};

} // namespace tavrel::recognition
