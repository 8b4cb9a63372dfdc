#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of a tag: its uid and title.
class TagSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(TagSchema, tag)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_TAG_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_TAG_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    TagSchema();
};

} // namespace tavrel::model
