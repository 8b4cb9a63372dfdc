#pragma once

#include <QLatin1String>

// The strings of the import that others rely on, as they must stand: log
// lines support and tests read, keys other parts of the program look up,
// values stored in records and names written into the user's folders.
// Prose (warnings, comments, messages nobody parses) stays beside its code.
namespace tavrel::import::contract {

// --- log lines of an import operation
inline constexpr QLatin1String logLibraryMissing{"KVImportOperation: Library is nil"};
inline constexpr QLatin1String logNoLibrary{"#import Library is nil, cannot perform import"};
inline constexpr QLatin1String logNoMainContext{"#import Library moc is nil, cannot perform import"};
inline constexpr QLatin1String logErrorDuringImport{"Error during import: "};
inline constexpr QLatin1String logOperationFinished{"#import Import operation finished"};
// "#import " <the operation's name, or "unknown"> " is a duplicate, skipping import."
inline constexpr QLatin1String logTopic{"#import "};
inline constexpr QLatin1String logUnnamed{"unknown"};
inline constexpr QLatin1String logIsDuplicate{" is a duplicate, skipping import."};
inline constexpr QLatin1String logNoDocumentUid{"#import Error during import: could not retrieve docUID"};
// --- log line of a batch
inline constexpr QLatin1String logBatchDrained{"All import operations have finished."};

// --- the batch's entry of a failed file: <title, or this> ": " <message>
inline constexpr QLatin1String untitledEntry{"Unknown"};
inline constexpr QLatin1String entrySeparator{": "};

// --- the user info of the notification of an imported document
inline constexpr QLatin1String keyDocumentUid{"docUID"};
inline constexpr QLatin1String keySession{"session"};

// --- localisation keys
inline constexpr QLatin1String duplicateTitleKey{"duplicate.title"};
inline constexpr QLatin1String duplicateMessageKey{"duplicate.message"};
inline constexpr QLatin1String failedEntriesKey{"%n entries failed to import."};

// The status code of a document an import found again.
inline constexpr int statusFoundAgain = 333;
// The tag of a document made from an e-invoice.
inline constexpr QLatin1String eInvoiceTag{"e-invoice"};
// Where an imported source goes beside itself when the trash refuses it.
inline constexpr QLatin1String trashFolderName{".TavrelTrash"};
// The desktop's tags and comment of a file (freedesktop attributes).
inline constexpr const char *tagsAttribute = "user.xdg.tags";
inline constexpr const char *commentAttribute = "user.xdg.comment";
// The name of a library's import queue.
inline constexpr QLatin1String queueName{"de.brannock.tavrel.importQueue"};

} // namespace tavrel::import::contract
