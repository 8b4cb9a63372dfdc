/*
 * Applies what is typed or picked in the inspector to a document and reports the outcome as an
 * EditResult. Each edit function first asks the lock, then reads its input, and calls the model's
 * setters only once that input is usable, so a refused edit leaves the document untouched. Amounts
 * pass through readTypedAmount and days through readTypedDay; both return nothing for blank and
 * for unreadable text, which the callers tell apart where blank means clearing. footerState
 * changes nothing: it picks the footer's action from the document's state and the settings.
 */
#include "inspector/inspectoredits.h"

#include "foundation/qzdates.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsschema.h"
#include "values/iban.h"

#include <QRegularExpression>

namespace tavrel::inspector {

using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;

namespace {

bool locked(const DocumentSchema &doc)
{
    return tavrel::model::qzIsLocked(doc);
}

} // namespace

EditResult editText(DocumentSchema &doc, TextField field, const QString &text)
{
    if (locked(doc))
        return EditResult::locked;
    // Empty text is passed on as a null string, so a cleared field holds no value. Spaces are kept
    // for title, reference and notes.
    const QString value = text.isEmpty() ? QString() : text;
    switch (field) {
    case TextField::title:
        doc.setTitle(value);
        break;
    case TextField::reference:
        // The reference the confirm action fills and every export reads;
        // the record's own `reference` attribute is what "Set Reference"
        // takes from a text selection in the page.
        doc.setName(value);
        break;
    case TextField::notes:
        doc.setNotes(value);
        break;
    case TextField::iban: {
        // Only compacted: an IBAN that fails the check is kept as typed, and
        // the credit transfer refuses it.
        const QString compact = tavrel::values::compactIban(value);
        // Compacting can leave nothing of a text that was not empty, so the null rule is applied a
        // second time here.
        doc.setIban(compact.isEmpty() ? QString() : compact);
        break;
    }
    }
    return EditResult::done;
}

// Strips spaces and one currency mark at either end, then tries the short form that reads alike in
// every locale, and only then the locale's own separators. The result keeps all typed decimals;
// rounding is left to the callers.
std::optional<Decimal> readTypedAmount(const QString &text, const QLocale &locale, bool *empty)
{
    // Spaces go first, inner ones included, so that the currency pattern finds "EUR 12" as "EUR12"
    // and a group written with a no-break space closes up.
    QString typed = text.trimmed();
    typed.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
    // A currency written before or after the number ("EUR 12", "12 €") is
    // no part of it; any other letter makes the text no amount.
    typed.remove(QRegularExpression(QStringLiteral("^(?:[A-Z]{3}|[€$£¥₣])|(?:[A-Z]{3}|[€$£¥₣])$")));
    // The original text is asked too: "EUR" alone leaves nothing after stripping, yet it is not
    // empty input and must not clear a stored amount.
    if (empty)
        *empty = typed.isEmpty() && text.trimmed().isEmpty();
    if (typed.isEmpty())
        return std::nullopt;
    const QChar point = locale.decimalPoint().at(0);
    // A locale without a group separator gets the null character, which matches nothing a user
    // types.
    const QChar group = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    // A single separator followed by one or two digits is the decimal one,
    // whatever the locale: "12.5" typed in German is twelve and a half.
    static const QRegularExpression plain(QStringLiteral("^[-+]?\\d+([.,]\\d{1,2})?$"));
    if (plain.match(typed).hasMatch()) {
        typed.replace(QLatin1Char(','), QLatin1Char('.'));
        return Decimal::fromString(typed);
    }
    // Three digits after a lone separator end up here, so the locale decides: "1.234" becomes 1234
    // in German but stays 1.234 in English. German "1.234,50" loses its point, then the comma
    // turns into one: "1234.50".
    QString normal;
    for (const QChar c : typed) {
        if (c == group)
            continue;
        normal += c == point ? QChar(u'.') : c;
    }
    // Whatever is still not a digit, a leading sign or one inner point makes the text unreadable:
    // left-over letters, a second decimal point, or ".5" without a leading digit.
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
    if (!number.match(normal).hasMatch())
        return std::nullopt;
    return Decimal::fromString(normal);
}

EditResult editGross(DocumentSchema &doc, const QString &text, const QLocale &locale)
{
    if (locked(doc))
        return EditResult::locked;
    bool empty = false;
    const std::optional<Decimal> amount = readTypedAmount(text, locale, &empty);
    // No amount has two meanings here: blank text goes on and clears the gross, anything else
    // stops before the document is touched.
    if (!amount && !empty)
        return EditResult::unreadable;
    tavrel::model::qzSetGross(doc, amount ? std::optional<Decimal>(amount->twoDigits()) : std::nullopt);
    return EditResult::done;
}

// Works backwards from the typed result to the rate: with a gross of 100, typing 92.50 stores that
// amount and a rate of 0.925.
EditResult editConvertedAmount(DocumentSchema &doc, const QString &text, const QLocale &locale)
{
    if (locked(doc))
        return EditResult::locked;
    const std::optional<Decimal> amount = readTypedAmount(text, locale);
    const std::optional<Decimal> gross = doc.gross();
    // Blank text counts as unreadable here and clears nothing. A missing or zero gross is refused
    // because the division below needs it.
    if (!amount || !gross || gross->isZero())
        return EditResult::unreadable;
    doc.setAmount(amount->twoDigits());
    doc.setExchangeRate(*amount / *gross);
    // The rate now comes from the typed amount and not from a published day, so the rate's date is
    // emptied.
    doc.setExchangeRateDate(QDateTime());
    return EditResult::done;
}

EditResult editTaxValue(DocumentSchema &doc, double rate, const QString &text, const QLocale &locale)
{
    if (locked(doc))
        return EditResult::locked;
    bool empty = false;
    const std::optional<Decimal> amount = readTypedAmount(text, locale, &empty);
    if (!amount && !empty)
        return EditResult::unreadable;
    tavrel::model::qzSetTaxDetail(doc, rate, amount ? std::optional<Decimal>(amount->twoDigits()) : std::nullopt);
    // Must follow the write above, so that the sum is taken with the new value for this rate.
    tavrel::model::qzTaxUpdateSum(doc);
    return EditResult::done;
}

EditResult editTaxFromGross(DocumentSchema &doc, double rate)
{
    if (locked(doc))
        return EditResult::locked;
    const std::optional<Decimal> gross = doc.gross();
    // Without a usable gross or with a rate of zero or less there is no tax to take out, and the
    // existing tax values stay.
    if (!gross || gross->isNaN() || rate <= 0)
        return EditResult::unreadable;
    // The gross already includes the tax, hence the division by 100 + rate: 119 at 19 percent
    // gives 119 × 19 ÷ 119 = 19.00. Rounding comes last, on the finished quotient.
    const Decimal percent = Decimal::fromDouble(rate);
    tavrel::model::setTaxForRate(doc, (*gross * percent / (Decimal(100) + percent)).twoDigits(), rate);
    return EditResult::done;
}

EditResult editCurrency(DocumentSchema &doc, const QString &code)
{
    if (locked(doc))
        return EditResult::locked;
    // A code of nothing but spaces is handed on as no currency at all.
    tavrel::model::qzSetCurrencyCode(doc, code.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(code.trimmed()));
    return EditResult::done;
}

std::optional<QDate> readTypedDay(const QString &text, const QLocale &locale)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    // The order decides ambiguous days, since the first format that fits wins. Where the locale's
    // short form is day first, "03/04/2024" is the 3rd of April before the month-first formats are
    // tried.
    QStringList formats{locale.dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd")};
    if (locale.language() == QLocale::German)
        formats << QStringLiteral("d.M.yyyy") << QStringLiteral("d.M.yy") << QStringLiteral("dd.MM.yy");
    else
        formats << QStringLiteral("M/d/yyyy") << QStringLiteral("M/d/yy") << QStringLiteral("d.M.yyyy");
    for (const QString &format : formats) {
        QDate day = locale.toDate(typed, format);
        if (!day.isValid())
            continue;
        // Two-digit years mean this century.
        if (day.year() < 1970 && !format.contains(QStringLiteral("yyyy")))
            day = day.addYears(100);
        return day;
    }
    return std::nullopt;
}

EditResult editDay(DocumentSchema &doc, const std::optional<QDate> &day)
{
    if (locked(doc))
        return EditResult::locked;
    tavrel::model::setDayDate(doc, day ? tavrel::foundation::qzDayAtNoon(*day) : QDateTime());
    return EditResult::done;
}

EditResult editDayText(DocumentSchema &doc, const QString &text, const QLocale &locale)
{
    if (locked(doc))
        return EditResult::locked;
    // Blank has to be sorted out before parsing, because readTypedDay answers blank and unreadable
    // text the same way and only blank may clear the day.
    if (text.trimmed().isEmpty())
        return editDay(doc, std::nullopt);
    const std::optional<QDate> day = readTypedDay(text, locale);
    if (!day)
        return EditResult::unreadable;
    return editDay(doc, day);
}

EditResult editPaymentDay(DocumentSchema &doc, const std::optional<QDate> &day)
{
    if (locked(doc))
        return EditResult::locked;
    tavrel::model::qzSetPaymentDate(doc, day ? tavrel::foundation::qzDayAtNoon(*day) : QDateTime());
    return EditResult::done;
}

EditResult editKind(DocumentSchema &doc, const QString &kindId)
{
    if (locked(doc))
        return EditResult::locked;
    tavrel::model::qzSetDocType(doc, kindId);
    return EditResult::done;
}

namespace {

// The contact and the category are picked alike: by title, made when
// missing, cleared by an empty title.
EditResult assignRecord(DocumentSchema &doc, const QString &title,
                        void (*clear)(DocumentSchema &, const std::optional<QString> &),
                        void (*assign)(DocumentSchema &, const QString &))
{
    if (locked(doc))
        return EditResult::locked;
    if (title.trimmed().isEmpty())
        clear(doc, std::nullopt);
    else
        assign(doc, title.trimmed());
    return EditResult::done;
}

// Gives qzAssignContact the exact signature that assignRecord expects of its clear parameter;
// qzAssignCategory is passed there directly.
void clearContact(DocumentSchema &doc, const std::optional<QString> &uid)
{
    tavrel::model::qzAssignContact(doc, uid);
}

} // namespace

EditResult editContact(DocumentSchema &doc, const QString &title)
{
    return assignRecord(doc, title, clearContact, tavrel::model::qzAssignContactWithTitle);
}

EditResult editCategory(DocumentSchema &doc, const QString &title)
{
    return assignRecord(doc, title, tavrel::model::qzAssignCategory, tavrel::model::qzAssignCategoryWithTitle);
}

EditResult editTags(DocumentSchema &doc, const QStringList &titles)
{
    if (locked(doc))
        return EditResult::locked;
    // Asked before anything is written, so the refusal leaves the present tags in place.
    if (!tavrel::model::LibraryContext::of(doc.managedObjectContext()))
        return EditResult::noLibrary;
    // Blank titles are dropped so that no tag is looked up or made for them. If none is left, the
    // empty list is still handed on.
    QStringList kept;
    for (const QString &title : titles)
        if (!title.trimmed().isEmpty())
            kept << title.trimmed();
    tavrel::model::qzSetTags(doc, kept);
    return EditResult::done;
}

// The tests run from strongest to weakest: busy hides every other action, then come the confirmed
// states, then the unconfirmed ones. A title is set only for unlock, finalize and confirm.
FooterState footerState(const DocumentSchema &doc, const tavrel::model::SettingsSchema *settings, bool optionDown)
{
    FooterState state;
    // Missing settings count as mode 0. In that mode a confirmed document offers unlock only while
    // it is locked; in any other mode a confirmed one always does.
    const int mode = settings ? settings->sRevisionSafetyMode() : 0;
    if (doc.busy()) {
        state.kind = FooterState::Kind::busy;
    } else if (doc.confirmed() && (mode != 0 || locked(doc))) {
        state.kind = FooterState::Kind::unlock;
        state.title = QStringLiteral("gobd.unlockButton");
    } else if (doc.confirmed()) {
        state.kind = FooterState::Kind::confirmed;
    } else if (mode != 0) {
        state.kind = FooterState::Kind::finalize;
        state.title = QStringLiteral("gobd.finalize");
    } else {
        state.kind = FooterState::Kind::confirm;
        state.paidOnConfirm = optionDown && settings && settings->sShowPayment() && tavrel::model::qzReadIsReceipt(doc);
        state.title = state.paidOnConfirm ? QStringLiteral("Confirm and Paid") : QStringLiteral("Confirm and Next");
    }
    return state;
}

} // namespace tavrel::inspector
