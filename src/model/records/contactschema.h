#pragma once

#include "model/records/baseschema.h"

namespace tavrel::model {

// Record of a contact (supplier or customer) with its payment and bank data.
class ContactSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(ContactSchema, contact)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_CONTACT_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_CONTACT_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

private:
    friend class BaseSchema;
    ContactSchema();
};

} // namespace tavrel::model
