#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::uikit {

// An object that knows the open library. The library itself lives in a layer
// above the kit, so the kit sees it as a plain QObject.
class LibraryAware
{
public:
    virtual ~LibraryAware() = default;
    virtual QObject *library() const = 0;
};

// Result of an IBAN check. A check that could not run is no answer at all:
// callers treat it as a refusal, never as a valid IBAN.
enum class IbanCheck { valid, invalid, failed };

// Checks IBANs. The application installs the recognition library's check;
// the kit carries none of its own.
class IbanValidator
{
public:
    virtual ~IbanValidator() = default;
    virtual IbanCheck check(const QString &iban) const = 0;
};

// What the kit's objects need from the layers above it, handed to each object
// that uses it when it is made. Each service is optional; an empty one
// answers as "no library open".
struct KitServices
{
    // The library the application has open, for an object not given one.
    std::function<QObject *()> currentLibrary;
    // The open library's "month before day" setting for typed dates.
    std::function<bool()> monthFirstDates;
    // The open library's currency code.
    std::function<std::optional<QString>()> libraryCurrency;
    // First currency code found in a text (recognition's currency finder).
    std::function<std::optional<QString>(const QString &text, const std::optional<QString> &defaultCurrency)>
        findCurrency;
    // Dates found in a text (recognition's date finder), in text order.
    std::function<QList<QDate>(const QString &text, bool monthFirst)> findDates;
    // Settings records of a library (per device, shared), for the older
    // library-bound screens.
    std::function<QObject *(QObject *library)> localSettings;
    std::function<QObject *(QObject *library)> sharedSettings;
    std::shared_ptr<const IbanValidator> ibanValidator;
};

// The answer of the services' IBAN check; a missing or broken check is
// "failed".
IbanCheck checkIban(const KitServices &services, const QString &iban);

} // namespace tavrel::uikit
