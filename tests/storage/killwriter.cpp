// Writer process for the crash test: stores assets and transaction files of
// one client into a sealed library, continuing the chain where an earlier,
// killed run stopped. Usage: storage_killwriter <library> [<count>]
// (without a count it writes until it is killed).
#include "storage/assetinfo.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"

#include "txfixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <thread>

using namespace tavrel::storage;

namespace {

const QString client = QStringLiteral("0123456789abcdefghjkmnpqrt");
const QString password = QStringLiteral("kill test");

class Handle : public QzLibraryHandle
{
public:
    explicit Handle(QString root) : m_root(std::move(root)), m_presenter(std::make_shared<QzSyncPresenter>(m_root)) {}
    std::optional<QString> fileURL() const override { return m_root; }
    std::shared_ptr<QzSyncPresenter> presenter() const override { return m_presenter; }

private:
    QString m_root;
    std::shared_ptr<QzSyncPresenter> m_presenter;
};

QByteArray assetBytes(qint64 index)
{
    // Sizes up to 256 KiB so that a kill often lands inside a write.
    const int size = 1 + int((index * 7919) % (256 * 1024));
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i + index * 31) % 253);
    return data;
}

int run(const QString &root, qint64 count)
{
    auto handle = std::make_shared<Handle>(root);
    QzStorageFileCoordinator storage;
    storage.setLibrary(handle);
    QString previous;
    if (!QFileInfo::exists(root + QStringLiteral("/info.json"))) {
        previous = createInfoFile(QStringLiteral("killtestworkspace"), client, password, storage);
    } else {
        const SyncInfoFile info = readInfoFile(storage);
        if (!info.encryption || !storage.tryUnlock(password, *info.encryption))
            return 3;
        previous = *storage.infoFileChecksum();
    }

    // Find where the chain ends and which assets it already refers to.
    qint64 txIndex = 0;
    qint64 referencedUpTo = -1;
    while (const auto tx = storage.readTransactionFile(client, txIndex)) {
        previous = tx->second;
        for (const QJsonValue &line : parseTransactionFile(tx->first, true).lines)
            if (const auto a = assetInfoFromAssetUrl(line.toObject().value(QStringLiteral("asset")).toString()))
                referencedUpTo = std::max(referencedUpTo, a->index);
        ++txIndex;
    }
    qint64 assetIndex = referencedUpTo + 1;
    const auto writeTx = [&](const QList<QJsonObject> &changes) {
        const QByteArray stored = storage.write(storage.numberedPath(QStringLiteral("transactions"), client, txIndex),
                                                makeTransaction(previous, changes));
        previous = qzChecksumText(stored);
        ++txIndex;
    };
    // An asset stored just before the last kill has no transaction yet.
    QList<QJsonObject> recovered;
    while (storage.read(storage.numberedPath(QStringLiteral("assets"), client, assetIndex), true)) {
        const QByteArray bytes = assetBytes(assetIndex);
        recovered << documentChange(QStringLiteral("doc%1").arg(assetIndex),
                                    makeAssetUrl(client, assetIndex, AssetContent(bytes, QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"))));
        ++assetIndex;
    }
    if (!recovered.isEmpty())
        writeTx(recovered);

    for (qint64 n = 0; count < 0 || n < count; ++n) {
        const QByteArray bytes = assetBytes(assetIndex);
        storage.write(storage.numberedPath(QStringLiteral("assets"), client, assetIndex), bytes);
        const QString url = makeAssetUrl(client, assetIndex, AssetContent(bytes, QStringLiteral("scan.pdf"), QStringLiteral("application/pdf")));
        writeTx({documentChange(QStringLiteral("doc%1").arg(assetIndex), url)});
        ++assetIndex;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const qint64 count = argc > 2 ? std::atoll(argv[2]) : -1;
    // Coordinated writes are refused on the main thread (without an
    // application object every thread counts as main): write on another.
    QCoreApplication app(argc, argv);
    int rc = 1;
    std::thread writer([&] {
        try {
            rc = run(root, count);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "killwriter: %s\n", e.what());
            rc = 1;
        }
    });
    writer.join();
    return rc;
}
