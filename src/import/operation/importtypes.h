#pragma once

#include <QString>

#include <optional>

// Content types are handled as MIME type names; type identifiers of other
// platforms ("com.adobe.pdf", "public.jpeg") are mapped onto them.
namespace tavrel::import::importtypes {

inline constexpr const char *pdf = "application/pdf";
inline constexpr const char *html = "text/html";
inline constexpr const char *xml = "application/xml";
inline constexpr const char *image = "image/";
inline constexpr const char *mail = "message/rfc822";
inline constexpr const char *json = "application/json";

QString normalized(const QString &typeOrIdentifier);
// True when type is base or inherits from it; "image/" matches every image.
bool conforms(const QString &type, const char *base);
// One of the types a local file may be imported as, judged by its name.
bool isSupportedImportFileName(const QString &fileName);
// The type a URL's path extension names, nothing when none is known.
std::optional<QString> typeForExtension(const QString &path);

} // namespace tavrel::import::importtypes
