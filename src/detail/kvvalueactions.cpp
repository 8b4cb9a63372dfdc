/*
 * Writes a value found on a page, or text selected there, into the document or its contact.
 * click() chooses the action by the element's class; the other commands name their target field
 * themselves. Each writing path checks the lock, checks the value where it has a strict form,
 * writes, and saves through the managed context. The outcome tells the caller what happened, and a
 * contact value that would be replaced is written only after the user's consent.
 */
#include "detail/kvvalueactions.h"

#include "values/iban.h"
#include "values/vatid.h"

#include "foundation/qzdates.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"

#include <functional>
#include <QRegularExpression>

#include <cmath>

namespace tavrel::detail {

using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;
using tavrel::values::checkedIban;
using tavrel::values::checkedVatId;

namespace {

// The common end of the commands that write to the document. A document without a context keeps
// the change in memory and still counts as changed.
ActionOutcome saved(DocumentSchema &doc)
{
    if (tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext())
        moc->qzSaveAndHandleError();
    return ActionOutcome::changed;
}

// Gives null when the element is of another kind, which the callers use as their test.
template <class T>
const T *as(const KVFoundElement &element)
{
    return dynamic_cast<const T *>(&element);
}

} // namespace

KVValueActions::KVValueActions(std::shared_ptr<DetailQuestions> questions) : m_questions(std::move(questions)) {}

// Turns each run of white space, line breaks included, into one space and drops it at both ends:
// "Invoice\n  12 " becomes "Invoice 12". A selection of white space alone becomes empty.
QString KVValueActions::collapsedSelection(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts).join(u' ');
}

// Finds the tax rate in percent that belongs to a gross amount and the tax contained in it. There
// is none unless the net is above zero and the tax is not negative. A configured rate is preferred
// over a computed one.
std::optional<double> KVValueActions::rateFromGrossWithTax(const Decimal &gross, const Decimal &tax,
                                                           const QList<double> &configured)
{
    const Decimal net = gross - tax;
    if (gross.isNaN() || tax.isNaN() || !(net > Decimal()) || tax.isNegative())
        return std::nullopt;
    // An invoice rounds its tax to the cent, so the plain quotient of a
    // 19 % invoice of 10.00 is 19.05; the configured rate whose tax to the
    // cent is this tax is the rate meant.
    for (const double rate : configured) {
        const Decimal r = Decimal::fromDouble(rate);
        // The tax inside a gross amount is gross * r / (100 + r). For 10.00 at 19 that is 1.5966,
        // to the cent 1.60, so a tax of 1.60 gives 19. With small amounts several rates may fit,
        // and the first in the list wins.
        if ((gross * r / (Decimal(100) + r)).twoDigits() == tax.twoDigits())
            return rate;
    }
    // Rounded to one decimal place: gross 110 and tax 10 leave a net of 100, so 10 / 100 * 1000 is
    // 100 and the rate 10.0.
    const double rate = std::round(tax.toDouble() / net.toDouble() * 1000.0) / 10.0;
    return std::isfinite(rate) ? std::optional<double>(rate) : std::nullopt;
}

// The modifier keys matter for amounts only, and the add key only together with the tax key. The
// other kinds go to the setters below, which check the lock themselves.
ActionOutcome KVValueActions::click(DocumentSchema &doc, const KVFoundElement &element, ValueModifiers keys,
                                    const QList<double> &taxRates)
{
    if (const auto *number = as<KVFoundNumber>(element)) {
        if (tavrel::model::qzIsLocked(doc))
            return ActionOutcome::locked;
        if (!number->decimalNumber())
            return ActionOutcome::unchanged;
        if (keys.tax)
            return taxClick(doc, *number->decimalNumber(), keys.add, taxRates);
        doc.setGross(number->decimalNumber());
        return saved(doc);
    }
    if (as<KVFoundDate>(element))
        return setDate(doc, element);
    if (as<KVFoundIBAN>(element))
        return setIban(doc, element);
    if (as<KVFoundVatId>(element))
        return setVatIdForContact(doc, element);
    if (as<KVFoundIdentifier>(element))
        return setTitle(doc, element);
    return ActionOutcome::unchanged;
}

// Takes text that need not come from a found element, and setIban() ends here too. The lock is
// tested before the text, so a locked document answers locked even for text that is no IBAN. What
// is stored is the checked form, not the text as given.
ActionOutcome KVValueActions::clickText(DocumentSchema &doc, const QString &text)
{
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    const std::optional<QString> iban = checkedIban(text);
    if (!iban)
        return ActionOutcome::invalid;
    doc.setIban(*iban);
    return saved(doc);
}

// Works out the rate from the document's gross, so the gross should be set before the tax is
// clicked. With add, the value is added to the present tax: 7.00 and a click on 1.90 make 8.90.
// Without a gross, zero is used, no rate can be found, and the tax is stored without one.
ActionOutcome KVValueActions::taxClick(DocumentSchema &doc, const Decimal &value, bool add, const QList<double> &taxRates)
{
    const Decimal tax = add ? doc.tax().value_or(Decimal()) + value : value;
    const Decimal gross = doc.gross().value_or(Decimal());
    const std::optional<double> rate = rateFromGrossWithTax(gross, tax, taxRates);
    // The computed rate can also land on a configured one: gross 119.00 and tax 19.03 miss 19.00
    // to the cent, but the quotient rounds to 19.0 and so counts as configured.
    const bool configured = rate && std::any_of(taxRates.begin(), taxRates.end(), [&](double r) { return r == *rate; });
    if (configured) {
        tavrel::model::setTaxForRate(doc, tax, *rate);
    } else {
        // A rate that is not configured is not recorded; the earlier tax values are removed before
        // the plain tax is written.
        tavrel::model::removeAllTaxValues(doc);
        doc.setTax(tax);
    }
    return saved(doc);
}

ActionOutcome KVValueActions::setAmount(DocumentSchema &doc, const KVFoundElement &element)
{
    const auto *number = as<KVFoundNumber>(element);
    if (!number)
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    doc.setGross(number->decimalNumber());
    return saved(doc);
}

// Here the caller names the rate and nothing is derived from the gross. A missing rate stores the
// tax as a single sum.
ActionOutcome KVValueActions::setTax(DocumentSchema &doc, const KVFoundElement &element, std::optional<double> rate)
{
    const auto *number = as<KVFoundNumber>(element);
    if (!number || !number->decimalNumber())
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    if (rate) {
        tavrel::model::qzSetTaxDetail(doc, *rate, number->decimalNumber());
        // The sum is brought up to date after the detail is written, so that it takes in the new
        // amount.
        tavrel::model::qzTaxUpdateSum(doc);
    } else {
        tavrel::model::removeAllTaxValues(doc);
        doc.setTax(number->decimalNumber());
    }
    return saved(doc);
}

ActionOutcome KVValueActions::setDate(DocumentSchema &doc, const KVFoundElement &element)
{
    const auto *date = as<KVFoundDate>(element);
    if (!date)
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    // An element without a day passes an invalid QDateTime in place of a date.
    tavrel::model::setDayDate(doc, date->date() ? tavrel::foundation::qzDayAtNoon(*date->date()) : QDateTime());
    return saved(doc);
}

ActionOutcome KVValueActions::setPaymentDate(DocumentSchema &doc, const KVFoundElement &element)
{
    const auto *date = as<KVFoundDate>(element);
    if (!date)
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    tavrel::model::qzSetPaymentDate(doc, date->date() ? tavrel::foundation::qzDayAtNoon(*date->date()) : QDateTime());
    return saved(doc);
}

ActionOutcome KVValueActions::setIban(DocumentSchema &doc, const KVFoundElement &element)
{
    if (!as<KVFoundIBAN>(element) || !element.string())
        return ActionOutcome::unchanged;
    return clickText(doc, *element.string());
}

// Unlike setIban(), this leaves the document's own IBAN alone and writes to its contact.
ActionOutcome KVValueActions::setIbanForContact(DocumentSchema &doc, const KVFoundElement &element)
{
    if (!as<KVFoundIBAN>(element) || !element.string())
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    const std::optional<QString> iban = checkedIban(*element.string());
    if (!iban)
        return ActionOutcome::invalid;
    return writeToContact(doc, ContactField::iban, *iban);
}

ActionOutcome KVValueActions::setVatIdForContact(DocumentSchema &doc, const KVFoundElement &element)
{
    if (!as<KVFoundVatId>(element) || !element.string())
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    const std::optional<QString> id = checkedVatId(*element.string());
    if (!id)
        return ActionOutcome::invalid;
    return writeToContact(doc, ContactField::vatId, *id);
}

// Expects a value already checked by the caller. An empty field is filled at once, an equal value
// is left alone, and a different one needs the user's consent.
ActionOutcome KVValueActions::writeToContact(DocumentSchema &doc, ContactField field, const QString &value)
{
    tavrel::model::ContactSchema *contact = tavrel::model::qzContact(doc);
    if (!contact)
        return ActionOutcome::unchanged;
    const QString current = field == ContactField::iban ? contact->iban() : contact->vatId();
    // The stored value may be written differently and still mean the same, so its checked form is
    // compared too; otherwise the user would be asked to replace a value with itself.
    const auto normalised = field == ContactField::iban ? checkedIban(current) : checkedVatId(current);
    if (current == value || normalised == value)
        return ActionOutcome::unchanged;
    // Captures field and value by copy, since it may run after this call has returned. It saves
    // through the contact's own context.
    const auto write = [field, value](tavrel::model::ContactSchema &c) {
        if (field == ContactField::iban)
            c.setIban(value);
        else
            c.setVatId(value);
        if (tavrel::model::ManagedObjectContext *moc = c.managedObjectContext())
            moc->qzSaveAndHandleError();
    };
    if (current.trimmed().isEmpty() || !m_questions) {
        if (!current.trimmed().isEmpty())
            return ActionOutcome::unchanged; // nobody to ask: a different value stays
        write(*contact);
        return ActionOutcome::changed;
    }
    // The contact is looked up again when the answer comes: the question may
    // outlive the record pointer (a sync may have replaced it meanwhile).
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc =
        contact->managedObjectContext() ? contact->managedObjectContext()->shared_from_this() : nullptr;
    const QString contactUid = contact->uid();
    // Held weakly, so an open question does not keep the context alive; if it is gone by then, a
    // confirmed answer writes nothing.
    const std::weak_ptr<tavrel::model::ManagedObjectContext> weakMoc = moc;
    m_questions->confirmContactReplacement(
        DetailQuestions::ContactReplacement{field == ContactField::iban ? QStringLiteral("IBAN") : QStringLiteral("VAT ID"),
                                            contact->title(), current, value},
        [weakMoc, contactUid, write](bool confirmed) {
            const auto context = weakMoc.lock();
            if (!confirmed || !context)
                return;
            if (auto *c = tavrel::model::ContactSchema::qzGetRecord(context.get(), contactUid))
                write(*c);
        });
    return ActionOutcome::asked;
}

ActionOutcome KVValueActions::setTitle(DocumentSchema &doc, const KVFoundElement &element)
{
    if (!as<KVFoundIdentifier>(element))
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    // An element without text empties the title.
    doc.setTitle(element.string().value_or(QString()));
    return saved(doc);
}

ActionOutcome KVValueActions::setReference(DocumentSchema &doc, const KVFoundElement &element)
{
    if (!as<KVFoundIdentifier>(element))
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    doc.setReference(element.string().value_or(QString()));
    return saved(doc);
}

namespace {

// The selection commands share their opening: a text to write and an
// unlocked document; then the write and the save.
ActionOutcome writeSelection(DocumentSchema &doc, const QString &selection,
                             const std::function<void(DocumentSchema &, const QString &)> &write)
{
    // Emptiness is tested on the collapsed text and before the lock, so a blank selection gives
    // unchanged even on a locked document.
    const QString text = KVValueActions::collapsedSelection(selection);
    if (text.isEmpty())
        return ActionOutcome::unchanged;
    if (tavrel::model::qzIsLocked(doc))
        return ActionOutcome::locked;
    write(doc, text);
    return saved(doc);
}

} // namespace

ActionOutcome KVValueActions::createContact(DocumentSchema &doc, const QString &selection)
{
    return writeSelection(doc, selection, [](DocumentSchema &d, const QString &text) { tavrel::model::qzAssignContactWithTitle(d, text); });
}

ActionOutcome KVValueActions::createReference(DocumentSchema &doc, const QString &selection)
{
    return writeSelection(doc, selection, [](DocumentSchema &d, const QString &text) { d.setName(text); });
}

ActionOutcome KVValueActions::createTitle(DocumentSchema &doc, const QString &selection)
{
    return writeSelection(doc, selection, [](DocumentSchema &d, const QString &text) { d.setTitle(text); });
}

ActionOutcome KVValueActions::createTag(DocumentSchema &doc, const QString &selection)
{
    return writeSelection(doc, selection, [](DocumentSchema &d, const QString &text) { tavrel::model::qzAddTags(d, {text}); });
}

// Adds to the notes and never replaces them: "paid" and "by card" become "paid by card", while
// notes ending in a line break get no extra space.
ActionOutcome KVValueActions::createNote(DocumentSchema &doc, const QString &selection)
{
    return writeSelection(doc, selection, [](DocumentSchema &d, const QString &text) {
        const QString notes = d.notes();
        // A note added to notes already there is a word of its own.
        const bool separate = !notes.isEmpty() && !notes.back().isSpace();
        d.setNotes(notes + (separate ? QStringLiteral(" ") : QString()) + text);
    });
}

// Only returns the text and writes nothing, so the lock plays no part. There is no purpose for a
// blank selection or a document without bank payment data.
std::optional<QString> KVValueActions::paymentPurpose(const DocumentSchema &doc, const QString &selection)
{
    const QString text = collapsedSelection(selection);
    if (text.isEmpty() || !tavrel::model::hasBankPaymentData(doc))
        return std::nullopt;
    return text;
}

} // namespace tavrel::detail
