#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of a category: its uid and title.
class CategorySchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(CategorySchema, category)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_CATEGORY_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_CATEGORY_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    CategorySchema();
};

} // namespace tavrel::model
