#pragma once

// A library folder for a benchmark, and documents saved into it on this
// device.
#include "foundation/qzid.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"

#include <QDir>

#include <QString>

namespace bench {

// A new library folder with its info file; answers the info file's checksum,
// which the first transaction file names as its predecessor.
inline QString makeLibraryFolder(const QString &root)
{
    QDir().mkpath(root);
    tavrel::storage::QzStorageSystem store(root);
    store.setFileExtension(".dat");
    tavrel::storage::SyncInfoFile info;
    info.workspaceId = tavrel::foundation::qzNewId();
    info.createClientId = tavrel::foundation::qzNewId();
    return tavrel::storage::writeInfoFile(info, store);
}

// Saved into a library's main context in saves of a thousand, as a user's
// imports leave them.
inline void saveDocuments(tavrel::model::ManagedObjectContext *moc, int count)
{
    for (int i = 0; i < count; ++i) {
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
        doc->setTitle(QStringLiteral("Invoice %1").arg(i));
        if ((i + 1) % 1000 == 0)
            moc->qzSaveAndHandleError();
    }
    moc->qzSaveAndHandleError();
}

} // namespace bench
