#pragma once

#include <QString>

#include <optional>

namespace tavrel::exports {

// A relative path made of safe segments: no empty, "." or ".." segment, no
// separator or character other systems refuse inside one, each segment at
// most maxSegment bytes of UTF-8; a longer one keeps its beginning, its end
// and the extension of the last one, cut in between. Empty when nothing is
// left. Template results and names from other
// installations pass through here before they become paths.
QString cleanRelativePath(const QString &path, int maxSegment = 120);

// folder joined with the cleaned path, or nothing when the result would not
// lie strictly inside folder (also after resolving links already there).
std::optional<QString> pathInsideFolder(const QString &folder, const QString &relativePath);

} // namespace tavrel::exports
