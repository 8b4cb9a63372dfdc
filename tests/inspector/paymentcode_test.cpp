/*
 * Builds small documents in a bare store and checks what the inspector makes of them: the data and
 * picture of a SEPA payment code, the reason split into lines, and the URL handed to a banking
 * application. The code test renders the data and reads the picture back with zbarimg, so the
 * whole path from document to scanned text is covered. The application tests first point the XDG
 * folders at scratch ones, because the handlers found there decide which targets are offered. URLs
 * go to a recording opener instead of the desktop. Tests that need zbarimg or xdg-mime skip when
 * the tool is absent.
 */
#include <gtest/gtest.h>

#include "barestore.h"
#include "inspector/paymentcode.h"

#include "common/logcapture.h"
#include "foundation/qzid.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "support/recordingurlopener.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

#include <optional>

using tavrel::foundation::Decimal;
using tavrel::inspector::PaymentCodeData;
using tavrel::model::DocumentSchema;

namespace {

class PaymentLibrary
{
public:
    // The document refers to records in this library's own store, so the tests keep the library
    // alive for as long as they use the returned pointer.
    DocumentSchema *document(const QString &gross, const QString &currency, const QString &contact,
                             const QString &iban = QStringLiteral("DE02120300000000202051"))
    {
        DocumentSchema *doc = tavrel::model::qzNewDocument(store.moc.get());
        doc->setGross(Decimal::fromString(gross));
        doc->setCurrencyCode(currency);
        doc->setIban(iban);
        // An empty contact name creates no contact at all, which is how a test gets a document
        // without a recipient.
        if (!contact.isEmpty()) {
            auto *record = static_cast<tavrel::model::ContactSchema *>(
                store.moc->insertNewObject(tavrel::model::EntityKind::contact, tavrel::foundation::qzNewId()));
            record->setTitle(contact);
            // The link is the contact's uid and not a pointer, so the contact needs its id before
            // the document can refer to it.
            doc->setContact(record->uid());
        }
        store.moc->qzSaveAndHandleError();
        return doc;
    }
    inspectortest::BareStore store;
};

// Turns a refusal into a test failure that shows the refusal's own text. The empty data returned
// then lets the calling test run on to its other checks, where a plain std::get would throw.
PaymentCodeData dataOf(const std::variant<PaymentCodeData, QString> &answer)
{
    if (const auto *why = std::get_if<QString>(&answer)) {
        ADD_FAILURE() << why->toStdString();
        return {};
    }
    return std::get<PaymentCodeData>(answer);
}

// Draws on the external program zbarimg to read the picture independently of the code that drew
// it. A null string tells the caller that the program is not installed.
QString decoded(const QImage &image)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return QString();
    // PNG keeps the pixels exactly, so a decoding failure cannot come from the way the picture was
    // stored.
    const QString file = testsupport::freshDir(QStringLiteral("payment-code")) + QStringLiteral("/code.png");
    EXPECT_TRUE(image.save(file));
    QProcess process;
    // The bytes as they stand: the code says UTF-8 in its third line, which
    // zbar does not read, and would guess another character set.
    process.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    process.waitForFinished(30000);
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    // zbarimg ends its output with a line feed of its own. Only that one is taken off, since line
    // feeds inside the payload separate its fields.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Which desktop application handles which scheme, set up in a scratch
// configuration as the desktop's MIME database keeps it.
struct DesktopHandlers
{
    // The handlers member is constructed before this body runs and sets the variables, so the
    // tests rely on it looking up the handlers when it is asked, not when it is created. An empty
    // list of schemes leaves just the section heading in mimeapps.list: a desktop where nothing is
    // registered.
    explicit DesktopHandlers(const QStringList &schemes)
    {
        const QString root = testsupport::freshDir(QStringLiteral("xdg-handlers"));
        QDir().mkpath(root + QStringLiteral("/data/applications"));
        QDir().mkpath(root + QStringLiteral("/config"));
        QString list = QStringLiteral("[Default Applications]\n");
        // Each scheme needs both halves, the desktop entry and the default that names it. For
        // "bank" these are banking-bank.desktop and the line
        // x-scheme-handler/bank=banking-bank.desktop.
        for (const QString &scheme : schemes) {
            QFile entry(root + QStringLiteral("/data/applications/banking-") + scheme + QStringLiteral(".desktop"));
            EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
            // arg() fills in %1 and leaves %u alone, which the desktop entry needs as it is. The
            // command is "true", so even a real launch would do nothing.
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bank\nExec=true %u\nMimeType=x-scheme-handler/%1;\n")
                            .arg(scheme)
                            .toUtf8());
            list += QStringLiteral("x-scheme-handler/%1=banking-%1.desktop\n").arg(scheme);
        }
        QFile mimeapps(root + QStringLiteral("/config/mimeapps.list"));
        EXPECT_TRUE(mimeapps.open(QIODevice::WriteOnly));
        mimeapps.write(list.toUtf8());
        // The old values must be read before the two qputenv calls below replace them.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            m_saved.append({name, qgetenv(name)});
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    }
    // Puts back what the constructor found. Two of these objects may be alive at once: they go in
    // reverse order, so the inner one restores the outer one's folders and the outer one the
    // original ones. A variable that was unset comes back empty, which the XDG rules treat the
    // same.
    ~DesktopHandlers()
    {
        for (const auto &[name, value] : m_saved)
            qputenv(name, value);
    }
    tavrel::inspector::XdgSchemeHandlers handlers;

private:
    // The names point to string literals, so the bare pointers stay valid until the destructor
    // uses them.
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// Both tests of the banking applications ask this first and skip when it is false.
bool haveXdgMime()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
}

} // namespace

TEST(PaymentCode, DecodesToTheEpcPayloadOfTheDocument)
{
    PaymentLibrary library;
    DocumentSchema *doc = library.document(QStringLiteral("1234.565"), QStringLiteral("EUR"), QStringLiteral("Müller & Söhne"));
    // Quotes and a closing bracket would end a call written into the script's
    // text; handed over as a value they are only characters.
    const QString reason = QStringLiteral("RE-4711\"); throw 1; (\"") + QString(80, QLatin1Char('x'));
    const PaymentCodeData data = dataOf(tavrel::inspector::paymentCodeData(*doc, reason, QStringLiteral("EUR")));
    // The third decimal is a tie: rounding half to even would give 1234.56, so 1234.57 shows that
    // ties go away from zero.
    EXPECT_EQ(data.amount, QStringLiteral("1234.57"));
    // The reason is 22 characters of text and 80 of "x", 102 in all. Cut to 69, it keeps the whole
    // awkward beginning and 47 of the "x".
    EXPECT_EQ(data.reason.size(), 69);
    const std::optional<QImage> image = tavrel::inspector::renderPaymentCode(data);
    // The picture is dereferenced below, so the test has to stop here when there is none.
    ASSERT_TRUE(image) << "the script drew no code";
    EXPECT_GT(image->width(), 100);
    const QString payload = decoded(*image);
    // The amount, the cut reason and the drawing are checked by now; without zbarimg just the
    // reading back is left out.
    if (payload.isNull())
        GTEST_SKIP() << "zbarimg is not installed (Debian zbar-tools)";
    // The position of a line gives it its meaning, so fields without a value must stay as blank
    // lines: the fifth, the ninth and the tenth. Dropping one would move the reason up into
    // another field's place.
    EXPECT_EQ(payload, QStringList({QStringLiteral("BCD"), QStringLiteral("002"), QStringLiteral("1"), QStringLiteral("SCT"),
                                    QString(), QStringLiteral("Müller & Söhne"), QStringLiteral("DE02120300000000202051"),
                                    QStringLiteral("EUR1234.57"), QString(), QString(), data.reason})
                           .join(QLatin1Char('\n')));
}

// The document's own currency decides, not the EUR passed as the last argument: the dollar
// document gets a sentence naming USD instead of data. The euro document has neither contact nor
// reason, and shows that a missing name becomes a placeholder while a missing reason stays empty.
TEST(PaymentCode, CarriesEuroPaymentsOnly)
{
    PaymentLibrary library;
    const auto dollars = tavrel::inspector::paymentCodeData(
        *library.document(QStringLiteral("10"), QStringLiteral("USD"), QString()), std::nullopt, QStringLiteral("EUR"));
    // std::get throws on the wrong alternative, so the kind of answer is settled first.
    ASSERT_TRUE(std::holds_alternative<QString>(dollars));
    EXPECT_EQ(std::get<QString>(dollars), QStringLiteral("USD cannot be paid by SEPA transfer."));
    const PaymentCodeData data = dataOf(tavrel::inspector::paymentCodeData(
        *library.document(QStringLiteral("10"), QStringLiteral("EUR"), QString()), std::nullopt, QStringLiteral("EUR")));
    EXPECT_EQ(data.recipient, QStringLiteral("NOTPROVIDED"));
    EXPECT_EQ(data.reason, QString());
}

namespace {

struct LinesRow
{
    // This becomes the end of the test's name, where GoogleTest accepts no blanks or punctuation
    // such as hyphens.
    const char *name;
    // The number of characters the test generates for the reason; 0 means that no reason is given
    // at all, not that an empty one is.
    int length;
    QStringList lines;
};

class ReasonLines : public ::testing::TestWithParam<LinesRow>
{
};

} // namespace

TEST_P(ReasonLines, AreFourOfThirtyFive)
{
    const LinesRow &row = GetParam();
    QString reason;
    // The running alphabet makes each character tell its position within 26, so a lost, doubled or
    // shifted character at a line break shows up in the comparison. The 36th character, at index
    // 35, is "j".
    for (int i = 0; i < row.length; ++i)
        reason += QChar(u'a' + i % 26);
    EXPECT_EQ(tavrel::inspector::reasonLines(row.length ? std::optional<QString>(reason) : std::nullopt), row.lines);
}

// A full line is the alphabet plus "abcdefghi", 26 + 9 = 35 characters. With 36 characters a
// single "j" is left over and is dropped, while the "jk" left over from 37 gets a line of its own.
// From 200 characters the four lines take 140, and the other 60 are lost. The answer has four
// entries in each case, blank ones included.
INSTANTIATE_TEST_SUITE_P(
    Payment, ReasonLines,
    ::testing::Values(LinesRow{"none", 0, {QString(), QString(), QString(), QString()}},
                      LinesRow{"thirtySixDropsTheLastOne", 36,
                               {QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghi"), QString(), QString(), QString()}},
                      LinesRow{"thirtySevenGivesTwo", 37,
                               {QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghi"), QStringLiteral("jk"), QString(), QString()}},
                      LinesRow{"twoHundredFillsFour", 200,
                               {QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghi"), QStringLiteral("jklmnopqrstuvwxyzabcdefghijklmnopqr"),
                                QStringLiteral("stuvwxyzabcdefghijklmnopqrstuvwxyza"), QStringLiteral("bcdefghijklmnopqrstuvwxyzabcdefghij")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BankingApps, AreTheSupportedOnesWithAHandler)
{
    if (!haveXdgMime())
        GTEST_SKIP() << "xdg-mime is not installed (Debian xdg-utils)";
    {
        // With no handler registered the two targets that need no application remain. The block
        // ends here so that the old folders are back before the next set of handlers is put up.
        DesktopHandlers none({});
        EXPECT_EQ(tavrel::inspector::paymentTargets(none.handlers), (QStringList{QStringLiteral("sepa"), QStringLiteral("sepa_qr")}));
    }
    DesktopHandlers both({QStringLiteral("ifinance"), QStringLiteral("bank")});
    const QStringList targets = tavrel::inspector::paymentTargets(both.handlers);
    // The applications come before the two general targets, so the first entry, used as the
    // fallback below, is an application whenever one is installed.
    EXPECT_EQ(targets, (QStringList{QStringLiteral("com.moneymoney-app.retail"), QStringLiteral("com.syniumsoftware.ifinance4"),
                                    QStringLiteral("sepa"), QStringLiteral("sepa_qr")}));
    // A stored target is only ever one of those offered.
    EXPECT_EQ(tavrel::inspector::chosenPaymentTarget(QStringLiteral("sepa_qr"), targets), QStringLiteral("sepa_qr"));
    // A stored choice that is not offered, for example because its application is gone, falls back
    // to the first target, and so does having no stored choice.
    EXPECT_EQ(tavrel::inspector::chosenPaymentTarget(QStringLiteral("org.example.anything"), targets), targets[0]);
    EXPECT_EQ(tavrel::inspector::chosenPaymentTarget(std::nullopt, targets), targets[0]);
}

TEST(BankingApps, GetPlainAmountsAndEachValueAsItsOwn)
{
    if (!haveXdgMime())
        GTEST_SKIP() << "xdg-mime is not installed (Debian xdg-utils)";
    DesktopHandlers installed({QStringLiteral("bank"), QStringLiteral("ifinance")});
    PaymentLibrary library;
    // Every special character in this name means something in a URL: a bare "&" would end the
    // value, "#" would end the query, and "+" may be read as a blank. The name only comes back
    // whole if it was encoded.
    DocumentSchema *doc = library.document(QStringLiteral("1234.5"), QStringLiteral("EUR"), QStringLiteral("A&B=C #1+2"));
    const QLocale before;
    // German writes a decimal comma, so an amount formatted by the default locale would come out
    // as 1234,50 and fail the check for 1234.50.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const testsupport::LogCapture log;
    for (const auto &app : tavrel::inspector::supportedBankingApplications()) {
        // A fresh opener for each application, so that exactly one URL is expected in each round.
        RecordingURLOpener opener;
        EXPECT_EQ(tavrel::inspector::handPaymentToBankingApp(app, *doc, QStringLiteral("Invoice 4711\nthanks"), QStringLiteral("EUR"),
                                                             installed.handlers, opener),
                  tavrel::inspector::HandOff::opened);
        ASSERT_EQ(opener.opened().size(), 1);
        const QUrlQuery query(opener.opened()[0]);
        // The applications name their parameters differently, so the same values are looked up
        // under either set of names.
        const bool iFinance = app.scheme == QLatin1String("ifinance");
        EXPECT_EQ(opener.opened()[0].scheme(), app.scheme);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("amount"), QUrl::FullyDecoded), QStringLiteral("1234.50"));
        EXPECT_EQ(query.queryItemValue(iFinance ? QStringLiteral("creditorname") : QStringLiteral("name"), QUrl::FullyDecoded),
                  QStringLiteral("A&B=C #1+2"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("iban"), QUrl::FullyDecoded), QStringLiteral("DE02120300000000202051"));
        // The line break in the reason becomes a blank. The result has 19 characters and so fits
        // into the first reason line.
        EXPECT_EQ(query.queryItemValue(iFinance ? QStringLiteral("remittancetext") : QStringLiteral("reason1"), QUrl::FullyDecoded),
                  QStringLiteral("Invoice 4711 thanks"));
    }
    QLocale::setDefault(before);
    // Short pieces are searched for instead of whole values, so a log line that holds just the
    // start of the IBAN or one word of the name is caught as well.
    for (const QString &secret : {QStringLiteral("DE0212"), QStringLiteral("1234.50"), QStringLiteral("A&B"), QStringLiteral("4711")})
        EXPECT_FALSE(log.messages().join(QLatin1Char('\n')).contains(secret)) << secret.toStdString();

    // This takes the place of the folders of "installed", which is still alive, so from here on no
    // application is registered. The hand-off must then report that and open nothing.
    DesktopHandlers missing({});
    RecordingURLOpener opener;
    EXPECT_EQ(tavrel::inspector::handPaymentToBankingApp(tavrel::inspector::supportedBankingApplications()[0], *doc, std::nullopt,
                                                         QStringLiteral("EUR"), missing.handlers, opener),
              tavrel::inspector::HandOff::noApplication);
    EXPECT_TRUE(opener.opened().isEmpty());
}
