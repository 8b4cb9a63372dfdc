#include "import/kvimportsession.h"

#include "foundation/qzid.h"
#include "foundation/qzmodifierkeys.h"

namespace tavrel::import {

KVImportSession::KVImportSession()
    : m_id(tavrel::foundation::qzNewId())
    , m_date(QDateTime::currentDateTimeUtc())
{
    // Shift or Command held while the batch is formed asks for the other
    // handling of mail messages.
    isAltMode = tavrel::foundation::qzIsShiftKeyPressed() || tavrel::foundation::qzIsCommandKeyPressed();
}

QStringList KVImportSession::errorMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_errorMessages;
}

void KVImportSession::addErrorMessage(const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_errorMessages.append(message);
}

} // namespace tavrel::import
