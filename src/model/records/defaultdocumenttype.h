#pragma once

namespace tavrel::model {

class DocumentTypeSchema;
class ManagedObjectContext;

// The library's built-in document type (fixed uid, so installations agree
// without exchanging anything): found, soft-deleted or not, or inserted
// unsaved with its localized title and the name "document". Callable from
// any thread; null only without a context.
DocumentTypeSchema *qzDefaultDocumentType(ManagedObjectContext *moc);

} // namespace tavrel::model
