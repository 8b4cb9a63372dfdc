/*
 * Checks the SEPA credit transfer file: which documents may be paid, how their values are cleaned
 * and cut, and whether the XML holds what a bank expects. SepaLibrary provides a store with a
 * valid debtor, documents made from a set of fields, and a fixed clock, so the same input gives
 * comparable messages. The message is then examined in three ways: through its lists of transfers
 * and refusals, through the element paths of its XML, and by having xmllint and aqbanking-cli read
 * the written file. The external programs are used only where they are installed.
 */
#include <gtest/gtest.h>

#include "barestore.h"
#include "inspector/sepacredittransfer.h"

#include "common/logcapture.h"
#include "foundation/qzid.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <functional>
#include <optional>

using tavrel::foundation::Decimal;
using tavrel::inspector::SepaMessage;
using tavrel::inspector::SepaPayment;
using tavrel::model::DocumentSchema;

namespace {

// Written with blanks, as people type it; the file must hold it without them.
const QString kDebtorIban = QStringLiteral("DE89 3704 0044 0532 0130 00");
// Fixed, because the time ends up in the message as its creation time and its day as the day of
// execution.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30, 5));

// The defaults describe a receipt that can be paid. A test changes just the field it is about, so
// a refusal can be traced to that one change.
struct DocFields
{
    QString title = QStringLiteral("Invoice");
    // No value stands for a document without an amount, which is not the same as an amount of
    // zero.
    std::optional<QString> gross = QStringLiteral("119.00");
    QString currency = QStringLiteral("EUR");
    QString iban = QStringLiteral("DE02120300000000202051");
    QString contact = QStringLiteral("Hosting GmbH");
    // Matters when the document has no IBAN of its own: the contact's is then used for the
    // transfer.
    QString contactIban;
    bool credit = false;
    // Left empty, the document still passes as a receipt; "document" is the value that gets
    // refused.
    QString doctype;
};

// A library's store with its SEPA debtor set up and documents to pay.
class SepaLibrary
{
public:
    explicit SepaLibrary(const QString &currency = QStringLiteral("EUR"))
    {
        settings = tavrel::model::qzSettingsSingleton(store.moc.get());
        settings->setSSepaDebitorName(QStringLiteral("Brannock Consulting"));
        settings->setSSepaDebitorIBAN(kDebtorIban);
        settings->setSSepaDebitorBIC(QStringLiteral("COBADEFFXXX"));
        // The currency goes into both the settings and the workspace, so the two agree; pay()
        // hands over the one from the workspace.
        settings->setSCurrency(currency);
        store.moc->workspace()->setDefaultCurrency(currency);
        store.moc->qzSaveAndHandleError();
    }
    DocumentSchema *document(const DocFields &fields)
    {
        DocumentSchema *doc = tavrel::model::qzNewDocument(store.moc.get());
        doc->setTitle(fields.title);
        doc->setGross(fields.gross ? Decimal::fromString(*fields.gross) : std::nullopt);
        doc->setCurrencyCode(fields.currency);
        doc->setIban(fields.iban);
        doc->setCredit(fields.credit);
        doc->setDoctype(fields.doctype);
        // Without a contact name there is no contact record, and contactIban is then ignored.
        if (!fields.contact.isEmpty()) {
            auto *contact = static_cast<tavrel::model::ContactSchema *>(
                store.moc->insertNewObject(tavrel::model::EntityKind::contact));
            contact->setUid(tavrel::foundation::qzNewId());
            contact->setTitle(fields.contact);
            contact->setIban(fields.contactIban);
            // The document keeps the contact's uid, so the uid has to be set before this line.
            doc->setContact(contact->uid());
        }
        store.moc->qzSaveAndHandleError();
        return doc;
    }
    // Passes the debtor, the library's currency and the fixed time along, so a test can change the
    // settings between two calls and see the effect at once.
    SepaMessage pay(const QList<SepaPayment> &payments)
    {
        return tavrel::inspector::makeSepaCreditTransfer(payments, settings,
                                                         store.moc->workspace()->defaultCurrency(), kNow);
    }

    inspectortest::BareStore store;
    tavrel::model::SettingsSchema *settings = nullptr;
};

struct PayableRow
{
    const char *name;
    const char *libraryCurrency;
    // Turns the payable defaults into the row's case; an empty function leaves them as they are.
    std::function<void(DocFields &)> change;
    const char *refusal;  // nullptr: paid
    const char *iban;     // as written when paid
};

class SepaPayability : public ::testing::TestWithParam<PayableRow>
{
};

} // namespace

TEST_P(SepaPayability, OnlyPayableDocumentsBecomeTransfers)
{
    const PayableRow &row = GetParam();
    SepaLibrary library(QString::fromLatin1(row.libraryCurrency));
    DocFields fields;
    row.change(fields);
    DocumentSchema *doc = library.document(fields);
    DocumentSchema *other = library.document(DocFields{});
    // The second document can always be paid, so the message succeeds even in the rows where the
    // first is refused. One refusal must not keep the others from being paid.
    const SepaMessage message = library.pay({{doc, QStringLiteral("Invoice 4711")}, {other, std::nullopt}});
    ASSERT_TRUE(message.ok()) << message.failureText.toStdString();
    if (row.refusal) {
        ASSERT_EQ(message.refused.size(), 1);
        EXPECT_EQ(message.refused[0].uid, doc->uid());
        EXPECT_EQ(message.refused[0].reason, QString::fromUtf8(row.refusal));
        ASSERT_EQ(message.transfers.size(), 1);
        // A refused document must leave no trace in the file, not just be missing from the list.
        EXPECT_FALSE(message.xml.contains(doc->uid().toUtf8()));
    } else {
        EXPECT_TRUE(message.refused.isEmpty()) << message.refused.value(0).reason.toStdString();
        ASSERT_EQ(message.transfers.size(), 2);
        // The transfers keep the order of the payments, so the first one belongs to the document
        // under test.
        EXPECT_EQ(message.transfers[0].creditorIban, QString::fromLatin1(row.iban));
    }
}

// An amount of 0.004 rounds to 0.00 and so counts as missing, like a negative one. Francs are paid
// only from a library kept in francs; such a library still refuses dollars. The IBAN with the
// wrong check digits differs from the default in a single digit, DE03 for DE02, so the length
// alone would not reveal it. Blanks and small letters are no reason to refuse: the IBAN is written
// in capitals and without gaps.
INSTANTIATE_TEST_SUITE_P(
    Sepa, SepaPayability,
    ::testing::Values(
        PayableRow{"receiptInEuro", "EUR", [](DocFields &) {}, nullptr, "DE02120300000000202051"},
        PayableRow{"ibanWithBlanksAndSmallLetters", "EUR", [](DocFields &s) { s.iban = QStringLiteral("de02 1203 0000 0000 2020 51"); },
                   nullptr, "DE02120300000000202051"},
        PayableRow{"ibanOfTheContact", "EUR",
                   [](DocFields &s) {
                       // Clearing the document's own IBAN is what brings the contact's into play.
                       s.iban.clear();
                       s.contactIban = QStringLiteral("AT61 1904 3002 3457 3201");
                   },
                   nullptr, "AT611904300234573201"},
        PayableRow{"creditIsIncome", "EUR", [](DocFields &s) { s.credit = true; }, "An incoming amount is not paid.", nullptr},
        PayableRow{"documentNoReceipt", "EUR", [](DocFields &s) { s.doctype = QStringLiteral("document"); },
                   "Only receipts are paid by transfer.", nullptr},
        PayableRow{"noGross", "EUR", [](DocFields &s) { s.gross.reset(); }, "The amount is missing.", nullptr},
        PayableRow{"grossBelowACent", "EUR", [](DocFields &s) { s.gross = QStringLiteral("0.004"); }, "The amount is missing.", nullptr},
        PayableRow{"negativeGross", "EUR", [](DocFields &s) { s.gross = QStringLiteral("-5"); }, "The amount is missing.", nullptr},
        PayableRow{"dollarsAreNoSepa", "EUR", [](DocFields &s) { s.currency = QStringLiteral("USD"); },
                   "USD cannot be paid by SEPA transfer.", nullptr},
        PayableRow{"francsInASwissLibrary", "CHF", [](DocFields &s) { s.currency = QStringLiteral("CHF"); }, nullptr,
                   "DE02120300000000202051"},
        PayableRow{"francsElsewhere", "EUR", [](DocFields &s) { s.currency = QStringLiteral("CHF"); },
                   "CHF cannot be paid by SEPA transfer.", nullptr},
        PayableRow{"dollarsInASwissLibrary", "CHF", [](DocFields &s) { s.currency = QStringLiteral("USD"); },
                   "USD cannot be paid by SEPA transfer.", nullptr},
        PayableRow{"noIban", "EUR", [](DocFields &s) { s.iban.clear(); }, "IBAN is missing", nullptr},
        PayableRow{"wrongCheckDigits", "EUR", [](DocFields &s) { s.iban = QStringLiteral("DE03120300000000202051"); },
                   "The IBAN is not valid.", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Sepa, TheDebtorIsNeededAndNothingPayableIsNoFile)
{
    SepaLibrary library;
    DocumentSchema *doc = library.document(DocFields{});
    // A debtor IBAN that is present but not valid counts as missing. Nothing could be paid from
    // it, so the whole message fails and not just one transfer.
    library.settings->setSSepaDebitorIBAN(QStringLiteral("DE00 1234"));
    EXPECT_EQ(library.pay({{doc, std::nullopt}}).failure, SepaMessage::Failure::debtorMissing);
    // The IBAN is put right again so that the next failure can only come from the name.
    library.settings->setSSepaDebitorIBAN(kDebtorIban);
    // A name of nothing but control characters is empty once it is cleaned, so it must not pass as
    // a name.
    library.settings->setSSepaDebitorName(QStringLiteral("\n\t"));
    EXPECT_EQ(library.pay({{doc, std::nullopt}}).failure, SepaMessage::Failure::debtorMissing);
    library.settings->setSSepaDebitorName(QStringLiteral("Brannock"));
    DocFields credit;
    credit.credit = true;
    // The only document is income, so there is nothing to pay. No XML is made, yet the refusal is
    // still listed so that the user can be told why.
    const SepaMessage none = library.pay({{library.document(credit), std::nullopt}});
    EXPECT_EQ(none.failure, SepaMessage::Failure::nothingPayable);
    EXPECT_TRUE(none.xml.isEmpty());
    EXPECT_EQ(none.refused.size(), 1);
}

TEST(Sepa, ValuesAreRoundedCleanedCutAndReplacedOnce)
{
    SepaLibrary library;
    DocFields fields;
    fields.gross = QStringLiteral("1234.565");
    // The name contains the marker of another field. If the values were filled in one after
    // another over text already inserted, the reason would appear inside the creditor's name. The
    // ampersand, the angle brackets and the umlaut test escaping and encoding in the same value.
    fields.contact = QStringLiteral("__REASON__ & <Söhne>");
    DocumentSchema *doc = library.document(fields);
    // The text has 218 characters, 18 before the run of "x". The line break becomes one blank,
    // which keeps the length, and the cut at 140 leaves 122 of the "x".
    const QString longReason = QStringLiteral("Line one\nline two ") + QString(200, QLatin1Char('x'));
    // Set up before the message is made, so everything logged on the way is caught.
    const testsupport::LogCapture log;
    const SepaMessage message = library.pay({{doc, longReason}});
    ASSERT_TRUE(message.ok());
    const QString xml = QString::fromUtf8(message.xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">1234.57</InstdAmt>"))) << "cents, ties away from zero";
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>__REASON__ &amp; &lt;Söhne&gt;</Nm>"))) << "one pass, escaped";
    ASSERT_EQ(message.transfers.size(), 1);
    EXPECT_EQ(message.transfers[0].reason.size(), 140);
    EXPECT_TRUE(message.transfers[0].reason.startsWith(QStringLiteral("Line one line two xxx")));
    for (const QString &secret : {QStringLiteral("Brannock"), QStringLiteral("DE891234"), QStringLiteral("DE89370400440532013000"),
                                  QStringLiteral("1234.57"), QStringLiteral("Söhne"), QStringLiteral("<Document")})
        EXPECT_FALSE(log.messages().join(QLatin1Char(10)).contains(secret)) << "no payment data in the log: " << secret.toStdString();
}

// writeSepaFile answers with a value when it fails and with nothing when it succeeds, so the two
// expectations look reversed. The folder "gone" does not exist, which makes the first write fail.
TEST(Sepa, AFailedWriteIsTold)
{
    SepaLibrary library;
    const SepaMessage message = library.pay({{library.document(DocFields{}), std::nullopt}});
    ASSERT_TRUE(message.ok());
    const QString missingFolder = testsupport::freshDir(QStringLiteral("sepa-write")) + QStringLiteral("/gone/sepa.xml");
    EXPECT_TRUE(tavrel::inspector::writeSepaFile(message, missingFolder).has_value());
    const QString path = testsupport::freshDir(QStringLiteral("sepa-write-ok")) + QStringLiteral("/sepa.xml");
    EXPECT_FALSE(tavrel::inspector::writeSepaFile(message, path).has_value());
    // Byte for byte, so a converted line ending or encoding would show.
    EXPECT_EQ(testsupport::fileBytes(path), message.xml);
}

namespace {

// The message as paths of elements ("GrpHdr/NbOfTxs") to their texts, and
// attributes as "path@name".
QMultiHash<QString, QString> messageValues(const QByteArray &xml)
{
    // Several transfers share the same paths, so one key must be able to hold several values.
    QMultiHash<QString, QString> values;
    QXmlStreamReader reader(xml);
    // The names of the elements that are open at the moment, outermost first. An end tag removes
    // the last one, so texts and attributes are filed under the element they stand in.
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // name() leaves out any namespace prefix, so the paths do not depend on one.
            path << reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                values.insert(path.join(QLatin1Char('/')) + QLatin1Char('@') + attribute.name().toString(),
                              attribute.value().toString());
        } else if (reader.isEndElement()) {
            path.removeLast();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            // Blank text is only indentation between elements and would otherwise add empty values
            // to the outer paths.
            values.insert(path.join(QLatin1Char('/')), reader.text().toString());
        }
    }
    // Broken XML ends the loop too, so the error has to be looked at afterwards; the values read
    // up to then would be incomplete.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

const QString kGroup = QStringLiteral("Document/CstmrCdtTrfInitn/GrpHdr/");
const QString kPayment = QStringLiteral("Document/CstmrCdtTrfInitn/PmtInf/");
// Inside the payment's own path. Lookups use the full path, so NbOfTxs of the group and of the
// payment remain two separate values.
const QString kTransfer = QStringLiteral("Document/CstmrCdtTrfInitn/PmtInf/CdtTrfTxInf/");

struct RuleRow
{
    const char *name;
    QString path;
    const char *pattern;  // every value there matches in full
    int count;            // how many values there are; -1: one per transfer
};

class SepaMessageRules : public ::testing::TestWithParam<RuleRow>
{
};

// Three payable documents that strain the limits: an ordinary one, one with the smallest amount
// and a name and reason that are too long, and one with neither contact nor reason. Their amounts
// add up to 119.00 + 0.01 + 25000.50 = 25119.51, the sum the rules below expect.
SepaMessage threeTransfers(SepaLibrary &library)
{
    DocFields first;
    first.gross = QStringLiteral("119.00");
    DocFields second;
    second.gross = QStringLiteral("0.01");
    second.iban = QStringLiteral("GB29NWBK60161331926819");
    // Longer than the 70 characters a name may have in the message, so it has to be cut.
    second.contact = QString(90, QLatin1Char('N'));
    DocFields third;
    // A single decimal place, to show that the file always writes two.
    third.gross = QStringLiteral("25000.5");
    third.iban = QStringLiteral("FR1420041010050500013M02606");
    // With no contact there is no name to copy, yet the rules ask for one non-empty name for each
    // transfer, so a substitute must be written.
    third.contact.clear();
    return library.pay({{library.document(first), QStringLiteral("RE-2026-001")},
                        {library.document(second), QString(300, QLatin1Char('r'))},
                        {library.document(third), std::nullopt}});
}

} // namespace

TEST_P(SepaMessageRules, HoldForEveryMessage)
{
    const RuleRow &row = GetParam();
    // The documents are in euros in both libraries. A library kept in francs must not change the
    // currency or the amounts of their transfers.
    for (const char *currency : {"EUR", "CHF"}) {
        SepaLibrary library(QString::fromLatin1(currency));
        const SepaMessage message = threeTransfers(library);
        ASSERT_TRUE(message.ok());
        const QList<QString> values = messageValues(message.xml).values(row.path);
        // The count matters as much as the pattern: with no value at the path the loop below would
        // check nothing and pass.
        EXPECT_EQ(values.size(), row.count < 0 ? message.transfers.size() : row.count) << currency;
        // The group makes both anchors apply to the whole pattern, even if a row should hold
        // alternatives separated by "|".
        const QRegularExpression pattern(QStringLiteral("^(?:%1)$").arg(QString::fromUtf8(row.pattern)));
        for (const QString &value : values)
            EXPECT_TRUE(pattern.match(value).hasMatch()) << currency << " " << value.toStdString();
    }
}

// Rows with -1 ask for one value in each of the three transfers, so the transfer without contact
// and reason needs a non-empty name and reason as well. The debtor's IBAN is expected without the
// blanks it was entered with, and the fixed clock gives the exact creation time and day.
INSTANTIATE_TEST_SUITE_P(
    Sepa, SepaMessageRules,
    ::testing::Values(
        RuleRow{"messageId", kGroup + QStringLiteral("MsgId"), "[A-Za-z0-9]{1,35}", 1},
        RuleRow{"creationTime", kGroup + QStringLiteral("CreDtTm"), "2026-12-14T09:30:05", 1},
        RuleRow{"transferCount", kGroup + QStringLiteral("NbOfTxs"), "3", 1},
        RuleRow{"controlSum", kGroup + QStringLiteral("CtrlSum"), "25119\\.51", 1},
        RuleRow{"paymentCount", kPayment + QStringLiteral("NbOfTxs"), "3", 1},
        RuleRow{"paymentSum", kPayment + QStringLiteral("CtrlSum"), "25119\\.51", 1},
        RuleRow{"method", kPayment + QStringLiteral("PmtMtd"), "TRF", 1},
        RuleRow{"executionDay", kPayment + QStringLiteral("ReqdExctnDt"), "2026-12-14", 1},
        RuleRow{"debtorName", kPayment + QStringLiteral("Dbtr/Nm"), "Brannock Consulting", 1},
        RuleRow{"debtorIban", kPayment + QStringLiteral("DbtrAcct/Id/IBAN"), "DE89370400440532013000", 1},
        RuleRow{"debtorBic", kPayment + QStringLiteral("DbtrAgt/FinInstnId/BIC"), "[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?", 1},
        RuleRow{"endToEndId", kTransfer + QStringLiteral("PmtId/EndToEndId"), "[A-Za-z0-9]{1,35}", -1},
        RuleRow{"amountInCents", kTransfer + QStringLiteral("Amt/InstdAmt"), "[0-9]{1,15}\\.[0-9]{2}", -1},
        RuleRow{"amountCurrency", kTransfer + QStringLiteral("Amt/InstdAmt@Ccy"), "EUR", -1},
        RuleRow{"creditorName", kTransfer + QStringLiteral("Cdtr/Nm"), ".{1,70}", -1},
        RuleRow{"creditorIban", kTransfer + QStringLiteral("CdtrAcct/Id/IBAN"), "[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}", -1},
        RuleRow{"reason", kTransfer + QStringLiteral("RmtInf/Ustrd"), ".{1,140}", -1}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// Both output channels are merged, so the program's complaints appear in the failure message. A
// program that crashed gives -1, which no check can mistake for success.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

TEST(Sepa, IsWellFormedAndReadBackByABankingProgram)
{
    const QString aqbanking = QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli"));
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    for (const char *currency : {"EUR", "CHF"}) {
        SepaLibrary library(QString::fromLatin1(currency));
        const SepaMessage message = threeTransfers(library);
        ASSERT_TRUE(message.ok());
        // A folder for each currency, so the second round finds neither the file nor the aqbanking
        // settings of the first.
        const QString folder = testsupport::freshDir(QStringLiteral("sepa-readback-") + QString::fromLatin1(currency));
        const QString file = folder + QStringLiteral("/sepa.xml");
        ASSERT_FALSE(tavrel::inspector::writeSepaFile(message, file));
        // Comes before the check for aqbanking-cli, so the XML is still tested for well-formedness
        // where only xmllint is installed.
        if (!xmllint.isEmpty()) {
            int code = 0;
            const QString said = run(xmllint, {QStringLiteral("--noout"), file}, &code);
            EXPECT_EQ(code, 0) << said.toStdString();
        }
        if (aqbanking.isEmpty())
            GTEST_SKIP() << "aqbanking-cli is not installed (Debian aqbanking-tools)";
        const QString config = folder + QStringLiteral("/aqbanking");
        const QString context = folder + QStringLiteral("/transfers.ctx");
        int code = 0;
        // The import reads the file into a context file, which the second call then lists. The
        // comparison is thus with what another program understood, not with our own XML.
        QString said = run(aqbanking, {QStringLiteral("-n"), QStringLiteral("--cfgdir=") + config, QStringLiteral("import"),
                                       QStringLiteral("-f"), file, QStringLiteral("--importer=xml"),
                                       QStringLiteral("--profile=pain_001_001_03"), QStringLiteral("-c"), context},
                           &code);
        // Without a successful import there would be no context to list.
        ASSERT_EQ(code, 0) << said.toStdString();
        said = run(aqbanking, {QStringLiteral("--cfgdir=") + config, QStringLiteral("listtrans"), QStringLiteral("-c"), context}, &code);
        ASSERT_EQ(code, 0) << said.toStdString();
        // One line a transfer: day, amount, two fields left empty, the
        // debtor's IBAN, the creditor's name and IBAN, the reason.
        QStringList listed;
        // Eight fields are separated by seven tabs. Anything with fewer is a message of the
        // program, which can stand among the lines because both channels are merged.
        for (const QString &line : said.split(QLatin1Char('\n')))
            if (line.count(QLatin1Char('\t')) >= 7)
                listed << line;
        // The loop uses one index for both lists, so their lengths must agree before it starts.
        // The transfers are expected back in the order in which they were written.
        ASSERT_EQ(listed.size(), message.transfers.size()) << said.toStdString();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const tavrel::inspector::SepaTransfer &transfer = message.transfers[i];
            const QStringList fields = listed[i].split(QLatin1Char('\t'));
            EXPECT_EQ(fields.value(0), QStringLiteral("14.12.2026")) << currency;
            // Two fixed decimals, as in the file: 25000.5 has to be read back as 25000.50.
            EXPECT_EQ(fields.value(1), transfer.amount.toFixedString(2));
            EXPECT_EQ(fields.value(4), QStringLiteral("DE89370400440532013000"));
            EXPECT_EQ(fields.value(5), transfer.creditorName);
            EXPECT_EQ(fields.value(6), transfer.creditorIban);
            // Name and reason are compared with the transfer's values, which are already cut to
            // the limits, and not with the longer texts the documents were given.
            EXPECT_EQ(fields.value(7), transfer.reason);
        }
    }
}
