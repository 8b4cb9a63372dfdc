/*
 * Runs the installed IBAN check and turns a missing validator or a thrown exception into
 * IbanCheck::failed, so callers handle one result type and no exceptions.
 */
#include "uikit/kitenvironment.h"

#include <exception>

#include "foundation/log.h"

namespace tavrel::uikit {

IbanCheck checkIban(const KitServices &services, const QString &iban)
{
    // The copy keeps the validator alive during the call.
    const auto validator = services.ibanValidator;
    if (!validator) {
        QZ_LOG_WARNING(QStringLiteral("#uikit No IBAN check installed; the IBAN is refused"));
        return IbanCheck::failed;
    }
    try {
        return validator->check(iban);
    } catch (const std::exception &e) {
        QZ_LOG_WARNING(QStringLiteral("#uikit IBAN check failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        QZ_LOG_WARNING(QStringLiteral("#uikit IBAN check failed"));
    }
    return IbanCheck::failed;
}

} // namespace tavrel::uikit
