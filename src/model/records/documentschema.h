#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of one document of the library with its values.
class DocumentSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(DocumentSchema, document)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_DOCUMENT_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_DOCUMENT_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    DocumentSchema();
};

} // namespace tavrel::model
