/*
 * Holds the fixed highlight colours and picks one for a found element by its class; IBAN and VAT
 * ID share one colour.
 */
#include "detail/kvfoundelement.h"

namespace tavrel::detail::foundcolor {

QColor iban() { return QColor::fromRgbF(1.0f, 0.0f, 1.0f, 1.0f); }
QColor vatId() { return QColor::fromRgbF(1.0f, 0.0f, 1.0f, 1.0f); }
QColor tax() { return QColor::fromRgbF(0.5f, 0.0f, 0.5f, 1.0f); }
QColor date() { return QColor::fromRgbF(0.0f, 1.0f, 0.0f, 1.0f); }
QColor amount() { return QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f); }
QColor ident() { return QColor::fromRgbF(1.0f, 1.0f, 0.0f, 1.0f); }
QColor credit() { return QColor::fromRgbF(0.4223f, 0.8185f, 0.0f, 1.0f); }
QColor debit() { return QColor::fromRgbF(0.7743f, 0.0f, 0.0529f, 1.0f); }

// The amount colour is the fallback, for KVFoundNumber and for a kind without a branch here. The
// tax, credit and debit colours are never chosen by this function.
QColor of(const KVFoundElement &element)
{
    if (dynamic_cast<const KVFoundIBAN *>(&element))
        return iban();
    if (dynamic_cast<const KVFoundVatId *>(&element))
        return vatId();
    if (dynamic_cast<const KVFoundDate *>(&element))
        return date();
    if (dynamic_cast<const KVFoundIdentifier *>(&element))
        return ident();
    return amount();
}

} // namespace tavrel::detail::foundcolor
