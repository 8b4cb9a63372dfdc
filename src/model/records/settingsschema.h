#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of the library's shared settings, one record per library.
class SettingsSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(SettingsSchema, settings)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_SETTINGS_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_SETTINGS_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    SettingsSchema();
};

} // namespace tavrel::model
