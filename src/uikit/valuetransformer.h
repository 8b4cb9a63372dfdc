#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "uikit/kitenvironment.h"

namespace tavrel::uikit {

// Turns a stored value into the text a control shows and, for the editable
// ones, typed text back into a stored value. Addressed by name: bindings name
// a transformer, and the application registers its own under their names.
class ValueTransformer
{
public:
    virtual ~ValueTransformer() = default;

    virtual QString name() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // The stored value for a typed one. An invalid QVariant is "no value"
    // (the binding clears its value); nullopt is a refusal: the typed value
    // is not acceptable and the binding keeps what it had.
    virtual std::optional<QVariant> reverseTransformedValue(const QVariant &value) const;
    // Why the last refusal happened, for the control to show.
    virtual QString refusalText() const { return QString(); }

    // Transformers show numbers and dates in this locale (the user's by default).
    void setLocale(const QLocale &locale) { m_locale = locale; }
    const QLocale &locale() const { return m_locale; }
    // What the transformers reading the open library or recognition ask
    // (dates, currencies, the IBAN check); none by default.
    void setServices(const KitServices &services) { m_services = services; }
    const KitServices &services() const { return m_services; }

    // The registry. The kit's own transformers are registered under their
    // names on first use; names registered later replace them.
    static void registerTransformer(const QString &name, std::shared_ptr<ValueTransformer> transformer);
    static std::shared_ptr<ValueTransformer> named(const QString &name);
    // A new instance of a kit transformer with the given services, nullptr
    // for unknown names.
    static std::unique_ptr<ValueTransformer> make(const QString &name, const KitServices &services = {});
    // A new instance's forward transformation, as code outside bindings uses it.
    static QVariant transformed(const QString &name, const QVariant &value, const KitServices &services = {});

private:
    QLocale m_locale;
    KitServices m_services;
};

// Start of the local day of a date or date-time; invalid for other values.
QDateTime dayStart(const QVariant &value);

} // namespace tavrel::uikit
