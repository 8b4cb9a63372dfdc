#pragma once

#include <QLatin1String>
#include <QStringView>

// The names a library folder is laid out with, as every installation and
// every version of the program reads them: changing one loses the files of
// every library written before. Prose (messages, log lines nobody parses)
// stays beside its code.
namespace tavrel::storage::contract {

// The info file and its byte-identical copy, at the root, never sealed.
inline constexpr QLatin1String infoFile{"info.json"};
inline constexpr QLatin1String infoFileCopy{".info.json"};
// The warning text beside them, never sealed.
inline constexpr QStringView readmeFile{u"\u26A0\uFE0F README.txt"};
// The folders of the numbered files, one folder per installation in each.
inline constexpr QLatin1String transactionsFolder{"transactions"};
inline constexpr QLatin1String assetsFolder{"assets"};
// The extension of every numbered file this program writes; libraries whose
// info file says apiVersion 2 or less have none.
inline constexpr QLatin1String numberedFileExtension{".dat"};
// The info file's workspaceType of a library of this program.
inline constexpr QLatin1String workspaceType{"tavrel2"};

} // namespace tavrel::storage::contract
