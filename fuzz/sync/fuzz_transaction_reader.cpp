// Transaction files come from other installations through a sync client:
// any bytes at all must be refused or read, never crash the reader or the
// applier behind it.
#include "sync/changeapplier.h"
#include "support/memoryrecordstore.h"
#include "sync/synctransaction.h"

#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tavrel::sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool lenient : {false, true}) {
        try {
            const auto transaction = tavrel::storage::parseTransactionFile(bytes, !lenient);
            SyncState state;
            state.config.localClientId = QStringLiteral("local");
            MemoryRecordStore store;
            ChangeApplier applier(state, store);
            for (const QJsonValue &line : transaction.lines) {
                const QJsonObject change = line.toObject();
                const QJsonValue v = change.value(QLatin1String("_v"));
                const std::int64_t version = v.isDouble() && std::isfinite(v.toDouble()) ? v.toInteger() : 0;
                QSet<QString> keys;
                applier.applySingleChange(change, change.value(QLatin1String("_id")).toString(), version,
                                          transaction.header.t, QStringLiteral("remote"), keys);
            }
        } catch (const tavrel::storage::QzTransactionException &) {
        }
    }
    return 0;
}
