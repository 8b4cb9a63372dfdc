#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of the settings of one device; its uid is the device id.
class LocalSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(LocalSchema, local)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_LOCAL_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_LOCAL_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    LocalSchema();
};

} // namespace tavrel::model
