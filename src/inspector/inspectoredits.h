#pragma once

#include "foundation/decimal.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::model {
class DocumentSchema;
class SettingsSchema;
}

namespace tavrel::inspector {

// What the inspector's rows write into the shown document. Every edit asks
// the document lock first: a locked document is never changed, whichever
// row or action asks. Typed text that cannot be read changes nothing (the
// row keeps showing what was typed and marks its field). The caller saves.
enum class EditResult { done, locked, unreadable, noLibrary };

enum class TextField { title, reference, notes, iban };
EditResult editText(tavrel::model::DocumentSchema &doc, TextField field, const QString &text);

// Amounts as the user types them in locale: "1.234,50" in German, "1,234.50"
// in English; a plain "1234.5" is read in both. Empty text clears.
std::optional<tavrel::foundation::Decimal> readTypedAmount(const QString &text, const QLocale &locale, bool *empty = nullptr);
EditResult editGross(tavrel::model::DocumentSchema &doc, const QString &text, const QLocale &locale);
// A typed converted amount becomes the rate (without a rate day).
EditResult editConvertedAmount(tavrel::model::DocumentSchema &doc, const QString &text, const QLocale &locale);
EditResult editTaxValue(tavrel::model::DocumentSchema &doc, double rate, const QString &text, const QLocale &locale);
// The rate button: the tax the gross contains at that rate (gross × rate ÷
// (100 + rate), in cents) becomes the document's only tax value.
EditResult editTaxFromGross(tavrel::model::DocumentSchema &doc, double rate);
EditResult editCurrency(tavrel::model::DocumentSchema &doc, const QString &code);

// Days as typed in locale's short form (also "d.M.yy", ISO "yyyy-MM-dd");
// a typo leaves the document's day as it is.
std::optional<QDate> readTypedDay(const QString &text, const QLocale &locale);
// The one setter of the document's day, for typed days and the calendar
// alike: it also starts the exchange-rate update.
EditResult editDay(tavrel::model::DocumentSchema &doc, const std::optional<QDate> &day);
EditResult editDayText(tavrel::model::DocumentSchema &doc, const QString &text, const QLocale &locale);
EditResult editPaymentDay(tavrel::model::DocumentSchema &doc, const std::optional<QDate> &day);

// "credit", "debit" or a document type's uid.
EditResult editKind(tavrel::model::DocumentSchema &doc, const QString &kindId);
// By title; a missing record is made. Empty text clears.
EditResult editContact(tavrel::model::DocumentSchema &doc, const QString &title);
EditResult editCategory(tavrel::model::DocumentSchema &doc, const QString &title);
// Tag titles; missing tags are made. Without the document's library nothing
// changes: the tags the document has are kept.
EditResult editTags(tavrel::model::DocumentSchema &doc, const QStringList &titles);

// The footer's action for the shown document.
struct FooterState
{
    enum class Kind { busy, confirm, finalize, unlock, confirmed };
    Kind kind = Kind::confirm;
    QString title;        // the button's text (English source, translated by the caller)
    bool paidOnConfirm = false;  // confirming marks the document paid
};
// Confirming pays only where the button says "Confirm and Paid": a receipt,
// in a library showing payments, with Option held, outside revision safety.
FooterState footerState(const tavrel::model::DocumentSchema &doc, const tavrel::model::SettingsSchema *settings,
                        bool optionDown);

} // namespace tavrel::inspector
