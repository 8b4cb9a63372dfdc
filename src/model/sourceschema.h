#pragma once

#include "model/baseschema.h"

namespace tavrel::model {

// Record of an observed folder, bound to one device.
class SourceSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(SourceSchema, source)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_SOURCE_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_SOURCE_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

    // This device's id for new sources; set by the device identity code.
    static void setDeviceIdProvider(std::function<QString()> provider);

protected:
    void awakeFromInsert() override;

private:
    friend class BaseSchema;
    SourceSchema();
};

} // namespace tavrel::model
