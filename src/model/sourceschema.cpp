/*
 * Fills in the device id of a newly inserted source record from a process-wide callback, unless
 * the record already has one.
 */
#include "model/sourceschema.h"

#include <mutex>

#include "model/fetchrequest.h"

namespace tavrel::model {

SourceSchema::SourceSchema() : BaseSchema(EntityDescription::of(EntityKind::source)) {}

FetchRequest SourceSchema::fetchRequest()
{
    return FetchRequest(staticEntityName());
}

namespace {
std::mutex &providerLock()
{
    static std::mutex lock;
    return lock;
}
std::function<QString()> &provider()
{
    static std::function<QString()> p;
    return p;
}
} // namespace

void SourceSchema::setDeviceIdProvider(std::function<QString()> deviceId)
{
    std::lock_guard guard(providerLock());
    provider() = std::move(deviceId);
}

void SourceSchema::awakeFromInsert()
{
    BaseSchema::awakeFromInsert();
    if (!did().isEmpty())
        return;
    // The callback is copied under the lock but called after its release, so it can call
    // setDeviceIdProvider without deadlock; with none set, the id stays empty.
    std::function<QString()> deviceId;
    {
        std::lock_guard guard(providerLock());
        deviceId = provider();
    }
    if (deviceId)
        setPrimitiveRawValue(a_did, deviceId());
}

} // namespace tavrel::model
