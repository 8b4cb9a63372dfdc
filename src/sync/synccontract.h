#pragma once

#include <QLatin1String>

// The names every installation and every version of the program reads in the
// shared folder's transaction files and in each installation's status file:
// renaming one makes the lines or the state written before unreadable. Prose
// (log lines nobody parses, messages) stays beside its code.
namespace tavrel::sync::contract {

// The control keys of a change line; every other key is a field of the record.
inline constexpr QLatin1String idKey{"_id"};
inline constexpr QLatin1String versionKey{"_v"};
inline constexpr QLatin1String typeKey{"_type"};
inline constexpr QLatin1String deletedKey{"_deleted"};
// Earlier versions marked the removal line of a record removed for good with
// it; read in stored files, never written (see removalLine()).
inline constexpr QLatin1String purgedKey{"_purged"};

// The type ids of change lines ("_type"), one per kind of record.
namespace type {
inline constexpr QLatin1String category{"category"};
inline constexpr QLatin1String document{"doc"};
inline constexpr QLatin1String documentType{"doctype"};
inline constexpr QLatin1String contact{"contact"};
inline constexpr QLatin1String source{"source"};
inline constexpr QLatin1String local{"local"};
inline constexpr QLatin1String tag{"tag"};
inline constexpr QLatin1String settings{"settings"};
// Kinds older installations wrote and this one only reads: a document's tax
// value as a line of its own, and a bank account, which is skipped.
inline constexpr QLatin1String taxValue{"taxvalue"};
inline constexpr QLatin1String bank{"bank"};
} // namespace type

// The suffix an installation's folder or store is renamed with when it is set
// aside, followed by the time in milliseconds.
inline constexpr QLatin1String replacedSuffix{".replaced-"};

// The keys of the status file each installation keeps of its sync state.
namespace status {
inline constexpr QLatin1String apiVersion{"apiVersion"};
inline constexpr QLatin1String clientToDeviceId{"clientToDeviceId"};
inline constexpr QLatin1String databaseVersion{"databaseVersion"};
inline constexpr QLatin1String entryTransactionHistory{"entryTransactionHistory"};
inline constexpr QLatin1String initialSyncComplete{"initialSyncComplete"};
inline constexpr QLatin1String lastSync{"lastSync"};
inline constexpr QLatin1String libraryUrl{"libraryUrl"};
inline constexpr QLatin1String localAssetIndex{"localAssetIndex"};
inline constexpr QLatin1String localClientId{"localClientId"};
inline constexpr QLatin1String localIndex{"localIndex"};
inline constexpr QLatin1String localPreviousHash{"localPreviousHash"};
inline constexpr QLatin1String ownPurges{"ownPurges"};
inline constexpr QLatin1String pendingChanges{"pendingChanges"};
inline constexpr QLatin1String purgedUids{"purgedUids"};
inline constexpr QLatin1String remoteClientHash{"remoteClientHash"};
inline constexpr QLatin1String remoteClientIndex{"remoteClientIndex"};
// A pending change: a remote line held back until its record can take it.
inline constexpr QLatin1String uid{"uid"};
inline constexpr QLatin1String change{"change"};
inline constexpr QLatin1String vtRemote{"vtRemote"};
inline constexpr QLatin1String transactionTimestamp{"transactionTimestamp"};
inline constexpr QLatin1String transactionIndex{"transactionIndex"};
inline constexpr QLatin1String remoteClientId{"remoteClientId"};
} // namespace status

} // namespace tavrel::sync::contract
