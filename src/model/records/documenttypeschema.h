#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of a kind of plain document without amounts.
class DocumentTypeSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(DocumentTypeSchema, documentType)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_DOCUMENTTYPE_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_DOCUMENTTYPE_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    DocumentTypeSchema();
};

} // namespace tavrel::model
