#pragma once

#include <QString>

namespace tavrel::model {

// This device's id: a uid kept in the user default "did", made on first use
// and never changed. It is the uid of the device's settings record in every
// library and is written into transaction headers.
QString qzDeviceId();
// "<login name>@<host name>", with "Unknown Host" when the host has no name.
QString qzDeviceTitle();

} // namespace tavrel::model
