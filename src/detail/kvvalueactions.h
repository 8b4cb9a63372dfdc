#pragma once

#include "detail/detailquestions.h"
#include "detail/kvfoundelement.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::detail {

// The keys held while a found value is clicked.
struct ValueModifiers
{
    bool add = false; // Shift or Control: add the amount to the tax recorded
    bool tax = false; // Alt: the amount is a tax
};

// What an action did to the shown document.
enum class ActionOutcome {
    changed,   // written and saved
    unchanged, // nothing to write (no value, no contact, the same value)
    locked,    // the document is locked for revision safety
    invalid,   // the value failed its check (IBAN, VAT ID)
    asked,     // waiting for the user's answer; written when confirmed
};

// Writing values taken from the page into the shown document (and its
// contact). Every action honours the document's lock; IBANs and VAT IDs are
// checked, and a contact's different IBAN or VAT ID is replaced only when the
// user confirms. Each action that writes saves the document's context. Main
// thread, on the document of the library's main context.
class KVValueActions
{
public:
    explicit KVValueActions(std::shared_ptr<DetailQuestions> questions);

    // A click on a found value's button.
    ActionOutcome click(tavrel::model::DocumentSchema &doc, const KVFoundElement &element, ValueModifiers keys,
                        const QList<double> &taxRates);
    // A click with text only: taken as the document's IBAN when it is one.
    ActionOutcome clickText(tavrel::model::DocumentSchema &doc, const QString &text);

    // The found-value commands of the context menu.
    ActionOutcome setAmount(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    // With a rate, the tax detail of that rate; without, the bare tax.
    ActionOutcome setTax(tavrel::model::DocumentSchema &doc, const KVFoundElement &element, std::optional<double> rate);
    ActionOutcome setDate(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setPaymentDate(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setIban(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setIbanForContact(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setVatIdForContact(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setTitle(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);
    ActionOutcome setReference(tavrel::model::DocumentSchema &doc, const KVFoundElement &element);

    // The selection commands; the text is collapsed to single spaces first.
    ActionOutcome createContact(tavrel::model::DocumentSchema &doc, const QString &selection);
    ActionOutcome createReference(tavrel::model::DocumentSchema &doc, const QString &selection);
    ActionOutcome createTitle(tavrel::model::DocumentSchema &doc, const QString &selection);
    ActionOutcome createTag(tavrel::model::DocumentSchema &doc, const QString &selection);
    ActionOutcome createNote(tavrel::model::DocumentSchema &doc, const QString &selection);
    // The reason a payment of the document with the selected text carries:
    // none without text or without the document's bank data (no write).
    static std::optional<QString> paymentPurpose(const tavrel::model::DocumentSchema &doc, const QString &selection);

    // Every run of white space and line breaks as one space, ends trimmed.
    static QString collapsedSelection(const QString &text);
    // The tax rate of the configured ones whose share of the gross the tax
    // is (to the cent), else the rate rounded to a tenth; nothing without a
    // gross above the tax.
    static std::optional<double> rateFromGrossWithTax(const tavrel::foundation::Decimal &gross,
                                                      const tavrel::foundation::Decimal &tax,
                                                      const QList<double> &configured);

private:
    enum class ContactField { iban, vatId };
    ActionOutcome writeToContact(tavrel::model::DocumentSchema &doc, ContactField field, const QString &value);
    ActionOutcome taxClick(tavrel::model::DocumentSchema &doc, const tavrel::foundation::Decimal &value, bool add,
                           const QList<double> &taxRates);

    std::shared_ptr<DetailQuestions> m_questions;
};

} // namespace tavrel::detail
