/*
 * Looks up the built-in document type by its fixed uid and inserts it on a miss, both in one block
 * run through the context.
 */
#include "model/records/defaultdocumenttype.h"

#include "model/records/documentkind.h"
#include "model/records/documenttypeschema.h"
#include "model/context/managedobjectcontext.h"

#include "foundation/qzstrings.h"

namespace tavrel::model {

DocumentTypeSchema *qzDefaultDocumentType(ManagedObjectContext *moc)
{
    if (!moc)
        return nullptr;
    return moc->performAndWaitResult([moc]() -> DocumentTypeSchema * {
        // Soft-deleted records count as found: otherwise a library whose type was deleted would
        // get a second record with the same uid.
        if (auto *found = DocumentTypeSchema::qzGetRecordIncludingDeleted(moc, qzDefaultDocumentTypeUid()))
            return found;
        auto *type = DocumentTypeSchema::qzInsert(
            moc, qzDefaultDocumentTypeUid(), tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("documenttype.default")));
        if (type)
            type->setName(QStringLiteral("document"));
        return type;
    });
}

} // namespace tavrel::model
