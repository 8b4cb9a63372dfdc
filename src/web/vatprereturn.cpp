/*
 * Turns a list of documents into the figures of a VAT pre-return and hands them on as a file.
 * run() asks for the disclaimer, lets computeVatPreReturn() add up the amounts, writes the
 * property list and then offers the file to a registered program or shows its folder. A stage that
 * fails ends the run with its own outcome, and no file is written unless the stages before it
 * passed. Sums stay in Decimal and become text only when they enter the line codes.
 */
#include "web/vatprereturn.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "foundation/userdefaults.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <plist/plist.h>

#include <algorithm>

namespace tavrel::web {

using tavrel::foundation::Decimal;

namespace {

// These keys are looked up in the stored user defaults: under another name an acceptance given
// earlier would not be found and the user would be asked again.
const QString kDisclaimerAccepted = QStringLiteral("SteuerAppDisclaimerAccepted");
const QString kDisclaimerDate = QStringLiteral("SteuerAppDisclaimerAcceptedDate");
const QString kDisclaimerTerm = QStringLiteral("SteuerAppDisclaimerAcceptedTerm");

// Stands in for QObject::tr(), as nothing here is a QObject; the context name must match the one
// in the translation files.
QString tr(const char *text)
{
    return QCoreApplication::translate("VatPreReturn", text);
}

// Rounded towards negative infinity to a whole number.
Decimal floorToWhole(const Decimal &value)
{
    // Rounding may leave a negative value above itself: where -2.5 gives -2, the comparison below
    // takes 1 off and the result is -3, while 2.5 stays at 2.
    Decimal whole = value.roundedTo(0, Decimal::Rounding::down);
    if (value < whole)
        whole -= Decimal(1);
    return whole;
}

// Two decimals with a decimal comma: 1234.5 becomes "1234,50".
QString commaText(const Decimal &value)
{
    return value.toFixedString(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The net whose tax at `rate` percent is `tax`.
Decimal netFromTax(const Decimal &tax, int rate)
{
    // A tax of 38 at 19 percent gives 38 * 100 / 19 = 200. Multiplying first leaves the division,
    // which may not come out even, to the end.
    return tax * Decimal(100) / Decimal(rate);
}

// One month gives its number, several months of one quarter give 41 to 44, anything wider gives an
// empty text. February to March has (2-1)/3 = (3-1)/3 = 0 and yields "41"; March to April has 0
// and 1 and yields nothing. Expects first not to be after last.
QString periodOf(const QDate &first, const QDate &last)
{
    if (first.year() != last.year())
        return QString();
    if (first.month() == last.month())
        return QString::number(last.month());
    if ((first.month() - 1) / 3 == (last.month() - 1) / 3)
        return QString::number(41 + (last.month() - 1) / 3);
    return QString();
}

// A document's amounts in the library's currency; nothing when it has
// amounts in another currency and no rate to convert them.
struct Converted
{
    // An empty field means that the document states no such amount, which is kept apart from a
    // stated zero.
    std::optional<Decimal> net;
    std::optional<Decimal> tax;
    std::optional<Decimal> tax19;
    std::optional<Decimal> tax7;
};

// Two kinds of nothing leave here: an empty optional makes the caller refuse the document, while a
// Converted with empty fields lets it pass without adding anything.
std::optional<Converted> converted(const tavrel::model::DocumentSchema &doc)
{
    // A document of a document type has no amounts to add.
    if (!tavrel::model::qzReadIsReceipt(doc))
        return Converted{};
    const std::optional<Decimal> net = tavrel::model::qzReadNet(doc);
    const std::optional<Decimal> tax = tavrel::model::qzReadTax(doc);
    const auto details = tavrel::model::qzTaxDetailsObject(doc);
    const auto detail = [&](const char *key) -> std::optional<Decimal> {
        const auto it = details.find(QString::fromLatin1(key));
        return it == details.end() ? std::nullopt : std::optional<Decimal>(it->second);
    };
    // A document that names no currency is kept in the library's own.
    if (doc.currencyCode().isEmpty() || tavrel::model::qzIsDefaultCurrency(doc) || (!net && !tax && details.empty()))
        return Converted{net, tax, detail("19"), detail("7")};
    const std::optional<Decimal> rate = doc.exchangeRate();
    const std::optional<Decimal> convertedNet = tavrel::model::qzNetNormalized(doc);
    // Written as a negated "greater than zero" so that a rate that is zero, negative or not a
    // number is turned away alike. A net that is stated but could not be converted refuses the
    // document too, instead of dropping out of the sum unnoticed.
    if (!rate || !(rate->toDouble() > 0.0) || (net && !convertedNet))
        return std::nullopt;
    // The net comes converted from the model, the taxes are converted here one by one: 19.00 at a
    // rate of 0.5 becomes 9.50. An amount that is absent stays absent.
    const auto convert = [&](const std::optional<Decimal> &amount) -> std::optional<Decimal> {
        return amount ? std::optional<Decimal>((*amount * *rate).twoDigits()) : std::nullopt;
    };
    return Converted{convertedNet, convert(tax), convert(detail("19")), convert(detail("7"))};
}

// The uid steps in for a blank title, so that the user can still tell which document the alert
// means.
QString nameOf(const tavrel::model::DocumentSchema &doc)
{
    const QString title = doc.title().trimmed();
    return title.isEmpty() ? doc.uid() : title;
}

plist_t plistString(const QString &text)
{
    // libplist copies the text, so the temporary UTF-8 buffer may go at the end of the statement.
    return plist_new_string(text.toUtf8().constData());
}

} // namespace

// Adds up all documents in one pass and derives the line codes afterwards. For income with net
// 350, tax 50 and tax details of 38 at 19 percent and 7 at 7 percent, the bases are 200 and 100,
// so "81" is 200, "86" is 100, "35" the remaining net of 50 and "36" the remaining tax of 5,00.
VatComputation computeVatPreReturn(const QList<const tavrel::model::DocumentSchema *> &documents)
{
    VatComputation result;
    if (documents.isEmpty())
        return result;
    std::optional<QDateTime> first, last;
    Decimal t19(0), t7(0), incomeTax(0), otherTax(0);
    std::optional<Decimal> incomeNet;
    bool hasIncomeTax = false, hasOtherTax = false;
    for (const tavrel::model::DocumentSchema *doc : documents) {
        // The date is taken before the amounts are looked at, so a document without amounts still
        // widens the period.
        const QDateTime date = tavrel::model::significantDate(*doc);
        if (date.isValid()) {
            first = first ? std::min(*first, date) : date;
            last = last ? std::max(*last, date) : date;
        }
        const std::optional<Converted> amounts = converted(*doc);
        if (!amounts) {
            // The loop goes on after a refusal, so that the user learns of all such documents at
            // once and not one per attempt.
            result.refused << nameOf(*doc);
            continue;
        }
        // Credits feed the income sums with net and tax; from other documents only the tax is
        // used.
        if (tavrel::model::qzIsCredit(*doc)) {
            t19 += amounts->tax19.value_or(Decimal(0));
            t7 += amounts->tax7.value_or(Decimal(0));
            if (amounts->net)
                incomeNet = incomeNet.value_or(Decimal(0)) + *amounts->net;
            if (amounts->tax) {
                incomeTax += *amounts->tax;
                hasIncomeTax = true;
            }
        } else if (amounts->tax) {
            otherTax += *amounts->tax;
            hasOtherTax = true;
        }
    }
    // One refused document withholds the whole pre-return, since a partial sum would look
    // complete. Without a single valid date there is no period to state.
    if (!result.refused.isEmpty() || !first || !last)
        return result;
    VatPreReturn pre;
    // The year is that of the latest document. A range from December to January therefore carries
    // the later year, with an empty period.
    pre.year = QString::number(last->date().year());
    pre.period = periodOf(first->date(), last->date());
    Decimal base19(0), base7(0);
    if (!t19.isZero()) {
        // The base is worked back from the tax, not read from the documents, and floored here, so
        // the fraction cut off stays in the remainder computed for "35".
        base19 = floorToWhole(netFromTax(t19, 19));
        pre.lineCodes.insert(QStringLiteral("81"), base19.toString());
    }
    if (!t7.isZero()) {
        base7 = floorToWhole(netFromTax(t7, 7));
        pre.lineCodes.insert(QStringLiteral("86"), base7.toString());
    }
    if (incomeNet && !incomeNet->isZero())
        pre.lineCodes.insert(QStringLiteral("35"), floorToWhole(*incomeNet - base7 - base19).toString());
    if (hasIncomeTax && !incomeTax.isZero())
        pre.lineCodes.insert(QStringLiteral("36"), commaText(incomeTax - t7 - t19));
    // The input tax is stated also when it adds up to zero: there were
    // expense documents.
    if (hasOtherTax)
        pre.lineCodes.insert(QStringLiteral("66"), commaText(otherTax));
    result.preReturn = pre;
    return result;
}

QByteArray vatPreReturnPropertyList(const VatPreReturn &preReturn)
{
    // Setting an item in a dictionary hands its ownership over, so the nodes made here all end up
    // below the root and must not be freed singly.
    plist_t codes = plist_new_dict();
    for (auto it = preReturn.lineCodes.cbegin(); it != preReturn.lineCodes.cend(); ++it)
        plist_dict_set_item(codes, it.key().toUtf8().constData(), plistString(it.value()));
    plist_t ustva = plist_new_dict();
    plist_dict_set_item(ustva, "Berichtigung", plist_new_bool(0));
    plist_dict_set_item(ustva, "Kennziffern", codes);
    plist_dict_set_item(ustva, "Veranlagungsjahr", plistString(preReturn.year));
    plist_dict_set_item(ustva, "Voranmeldungszeitraum", plistString(preReturn.period));
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Ersteller", plist_new_string("Tavrel"));
    plist_dict_set_item(root, "UStVA", ustva);
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Copies the XML, because the buffer belongs to libplist and is released on the next line by
    // the library's own function.
    const QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    plist_free(root);
    return bytes;
}

VatPreReturnHandoff::VatPreReturnHandoff(Services services) : m_services(std::move(services))
{
    // Filled in once here, so that run() can call it without testing for an empty function.
    if (!m_services.hasHandler)
        m_services.hasHandler = &VatPreReturnHandoff::xdgHandlerExists;
}

// Asks first for the type of the file, then for the default program of that type. The file has to
// exist by then, which is why run() calls this after the commit.
bool VatPreReturnHandoff::xdgHandlerExists(const QString &path)
{
    // Fixed arguments, no shell: the path is handed over as one argument.
    const auto query = [](const QStringList &arguments) -> QString {
        QProcess process;
        process.start(QStringLiteral("xdg-mime"), arguments);
        // Blocks the calling thread for up to about five seconds per query. A missing tool, a
        // timeout, a crash and an error code all give an empty text, which counts as no handler.
        if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString type = query({QStringLiteral("query"), QStringLiteral("filetype"), path});
    return !type.isEmpty() && !query({QStringLiteral("query"), QStringLiteral("default"), type}).isEmpty();
}

bool VatPreReturnHandoff::acceptDisclaimer()
{
    auto &defaults = *m_services.defaults;
    if (defaults.boolForKey(kDisclaimerAccepted))
        return true;
    const QString term = tr("Tavrel is trying its best to create reasonable values for the tax report. But it cannot be made "
                            "responsible for the correctness and completeness of data! In any case you have to verify and "
                            "complete the data personally again. For open questions please contact your accountant.");
    if (!tavrel::foundation::qzConfirmChoice(*m_services.alerts, tr("Disclaimer of Liability"), term, tr("Accept"), tr("Decline"))) {
        // A stored false does not settle the matter: only true skips the question, so the next run
        // asks again.
        defaults.setValue(kDisclaimerAccepted, false);
        QZ_LOG_INFO(QStringLiteral("User declined the following term: %1").arg(term));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("User accepted the following term: %1").arg(term));
    defaults.setValue(kDisclaimerAccepted, true);
    // Date and wording are recorded with the first acceptance and stay as they are if the user has
    // to accept again later.
    if (!defaults.hasPersistentValue(kDisclaimerDate)) {
        defaults.setValue(kDisclaimerDate, QDateTime::currentDateTimeUtc());
        defaults.setValue(kDisclaimerTerm, term);
    }
    return true;
}

VatPreReturnHandoff::Outcome VatPreReturnHandoff::run(const QList<const tavrel::model::DocumentSchema *> &documents)
{
    // Emptied first, so that after a run that ends early writtenFile() does not name the file of a
    // previous one.
    m_written.clear();
    if (!acceptDisclaimer())
        return Outcome::declined;
    const VatComputation computed = computeVatPreReturn(documents);
    // Tested before the missing pre-return, because refusals leave that empty as well and would
    // otherwise end as nothingToDo without a word to the user.
    if (!computed.refused.isEmpty()) {
        tavrel::foundation::qzShowAlert(
            *m_services.alerts, tr("VAT-Tax"),
            tr("These documents have no amount in the library's currency yet, so the pre-return would add different "
               "currencies. Add their exchange rates and try again:\n%1")
                .arg(computed.refused.join(QLatin1Char('\n'))));
        return Outcome::refusedDocuments;
    }
    if (!computed.preReturn)
        return Outcome::nothingToDo;
    QString folder = m_services.folder;
    try {
        if (folder.isEmpty())
            folder = tavrel::foundation::qzMakeTemporaryFolder(QStringLiteral("ustva-"));
    } catch (...) {
        // An empty folder marks the failure. The path built from it would point into the current
        // directory, so the condition below tests the folder before it opens the file.
        folder.clear();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("UStVA-%1.steuerimport")
                                                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // QSaveFile puts the data under the final name only on commit(), so a failed write leaves no
    // half-written file for another program to pick up.
    QSaveFile file(path);
    const QByteArray bytes = vatPreReturnPropertyList(*computed.preReturn);
    if (folder.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QZ_LOG_WARNING(QStringLiteral("#tax writing the pre-return failed: ") + file.errorString());
        tavrel::foundation::qzShowAlert(*m_services.alerts, tr("VAT-Tax"),
                                        tr("The VAT pre-return could not be written: %1").arg(file.errorString()));
        return Outcome::writeFailed;
    }
    m_written = path;
    QZ_LOG_DEBUG(QStringLiteral("#tax wrote ") + path);
    const auto &opener = m_services.urlOpener;
    // Falls through to showing the folder both when no program is registered and when opening the
    // file fails.
    if (opener && m_services.hasHandler(path) && opener->open(QUrl::fromLocalFile(path)))
        return Outcome::opened;
    if (opener)
        opener->open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return Outcome::revealed;
}

} // namespace tavrel::web
