#pragma once

#include <QString>

#include <optional>

namespace model {

// Uniform type identifiers as the exchange forms carry them ("com.adobe.pdf",
// "public.jpeg"). Each gives nothing when it has no answer.
std::optional<QString> qzTypeIdentifierForMime(const QString &mime);
std::optional<QString> qzMimeForTypeIdentifier(const QString &identifier);
std::optional<QString> qzFileExtensionForTypeIdentifier(const QString &identifier);

} // namespace model
