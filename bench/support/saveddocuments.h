#pragma once

// Documents saved on this device into a library's main context, in saves of
// a thousand, as a user's imports leave them.
#include "model/documentschema.h"
#include "model/documentvalues.h"
#include "model/managedobjectcontext.h"

#include <QString>

namespace bench {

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
