#pragma once

#include "foundation/decimal.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <optional>

namespace tavrel::detail {

// A value the feature script found on a page. The kinds are told apart by
// their class; an element never changes once made, and the detail pane
// compares elements by identity (the one under the pointer is "current").
class KVFoundElement
{
public:
    virtual ~KVFoundElement() = default;
    const std::optional<QString> &string() const { return m_string; }

protected:
    explicit KVFoundElement(std::optional<QString> string) : m_string(std::move(string)) {}

private:
    std::optional<QString> m_string;
};

class KVFoundIdentifier final : public KVFoundElement
{
public:
    explicit KVFoundIdentifier(const QString &text) : KVFoundElement(text) {}
};

class KVFoundIBAN final : public KVFoundElement
{
public:
    explicit KVFoundIBAN(const QString &text) : KVFoundElement(text) {}
};

class KVFoundVatId final : public KVFoundElement
{
public:
    explicit KVFoundVatId(const QString &text) : KVFoundElement(text) {}
};

class KVFoundDate final : public KVFoundElement
{
public:
    explicit KVFoundDate(const QDate &date) : KVFoundElement(std::nullopt), m_date(date) {}
    const std::optional<QDate> &date() const { return m_date; }

private:
    std::optional<QDate> m_date;
};

class KVFoundNumber final : public KVFoundElement
{
public:
    explicit KVFoundNumber(const tavrel::foundation::Decimal &number) : KVFoundElement(std::nullopt), m_number(number) {}
    const std::optional<tavrel::foundation::Decimal> &decimalNumber() const { return m_number; }

private:
    std::optional<tavrel::foundation::Decimal> m_number;
};

// The fixed highlight colours of the found values, in the order of their use.
namespace foundcolor {
QColor iban();
QColor vatId();
QColor tax();
QColor date();
QColor amount();
QColor ident();
QColor credit();
QColor debit();
// The colour of an element's buttons (amounts in the amount colour).
QColor of(const KVFoundElement &element);
} // namespace foundcolor

} // namespace tavrel::detail
