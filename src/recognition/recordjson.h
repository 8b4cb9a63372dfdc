#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace recognition {

// The JSON texts that records store (tag sets, tax details, tax rates) as
// the structures their record forms carry. A damaged text gives an empty
// structure so that a record can always be written.
struct RecordJson
{
    // Tag uid -> true. Also reads the relaxed form (unquoted keys, single
    // quotes, trailing commas, comments) older clients wrote.
    static QMap<QString, bool> tags(const std::optional<QString> &tagsJson);
    // Percent text -> amount.
    static QMap<QString, double> taxDetails(const std::optional<QString> &taxDetailsJson);
    // Key -> {"rate": number}.
    static QMap<QString, double> taxRates(const std::optional<QString> &taxRatesJson);
};

} // namespace recognition
