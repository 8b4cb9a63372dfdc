// The inspector where the user meets it: the started program on a library
// under revision safety that another installation made. The test edits
// every row of a document in English and in German, confirms it (every row
// then refuses), unlocks it with a reason, converts a dollar document
// through a rates service of its own and writes SEPA files for three
// documents; the other installation then reads back what was stored, the
// unlock's reason with the installation that gave it.
#include "appsession.h"
#include "documentsappfixture.h"

#include "ratesserver.h"

#include "foundation/decimal.h"
#include "foundation/qzdates.h"
#include "foundation/userdefaults.h"
#include "inspector/documentunlock.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "storage/qzlibraryassets.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;

const QString kEdited = QStringLiteral("Office chairs");
const QString kDollars = QStringLiteral("Cloud servers");
const QStringList kPayable{QStringLiteral("Server rent"), QStringLiteral("Train tickets"), QStringLiteral("Hotel Adler")};
const QString kCreditorIban = QStringLiteral("DE02120300000000202051");
const QString kDebtorIban = QStringLiteral("DE89370400440532013000");

QString run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// One transfer of a SEPA file as a banking program lists it.
struct SepaLine
{
    QString debtorIban;
    QString creditorName;
    QString creditorIban;
    QString reason;
};

// The file well-formed under xmllint and its transfers as aqbanking-cli reads
// them (nothing when aqbanking-tools are not installed).
QList<SepaLine> readBack(const QString &file, const QString &scratch)
{
    int code = 0;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        const QString said = run(xmllint, {QStringLiteral("--noout"), file}, &code);
        EXPECT_EQ(code, 0) << said.toStdString();
    }
    const QString aqbanking = QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli"));
    if (aqbanking.isEmpty())
        return {};
    const QString config = scratch + QStringLiteral("-aqbanking");
    const QString context = scratch + QStringLiteral("-transfers.ctx");
    QString said = run(aqbanking, {QStringLiteral("-n"), QStringLiteral("--cfgdir=") + config, QStringLiteral("import"),
                                   QStringLiteral("-f"), file, QStringLiteral("--importer=xml"),
                                   QStringLiteral("--profile=pain_001_001_03"), QStringLiteral("-c"), context},
                       &code);
    EXPECT_EQ(code, 0) << said.toStdString();
    said = run(aqbanking, {QStringLiteral("--cfgdir=") + config, QStringLiteral("listtrans"), QStringLiteral("-c"), context}, &code);
    EXPECT_EQ(code, 0) << said.toStdString();
    QList<SepaLine> lines;
    for (const QString &line : said.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 8)
            lines.append({fields[4], fields[5], fields[6], fields[7]});
    }
    EXPECT_EQ(lines.size(), 1) << said.toStdString();
    return lines;
}

// A library in EUR under revision safety, with rates from the web, tax
// rates 7 and 19 %, the library's own account for SEPA files, one document
// to edit, one in dollars and three to pay to "Hosting GmbH".
QString makeLibrary(const QString &name, librarytest::Device &device)
{
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    const auto moc = library.moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    settings->setSCurrency(QStringLiteral("EUR"));
    settings->setSShowPayment(true);
    settings->setSExchangeRate(true);
    settings->setSRevisionSafetyMode(1);
    settings->setSSepaDebitorName(QStringLiteral("Brannock Consulting"));
    settings->setSSepaDebitorIBAN(kDebtorIban);
    // The transfer reason: "Invoice " and the document's title.
    settings->setSTemplateBankReason(tavrel::settings::qzTemplateSerialize(
        {QStringLiteral("Invoice "),
         tavrel::settings::QzTemplateToken{QStringLiteral("KVToken"), QStringLiteral("Title"), QStringLiteral("title"), {}}}));
    tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("7"), tavrel::model::TaxRate(7)},
                                             {QStringLiteral("19"), tavrel::model::TaxRate(19)}});
    QStringList titles = kPayable;
    titles << kEdited << kDollars;
    for (int i = 0; i < titles.size(); ++i) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), titles[i]);
        doc->setDate(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        doc->setGross(Decimal::fromString(QStringLiteral("1%1.50").arg(i)));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        if (kPayable.contains(titles[i])) {
            doc->setReference(QStringLiteral("RE-%1").arg(i + 1));
            doc->setIban(kCreditorIban);
            tavrel::model::qzAssignContactWithTitle(*doc, QStringLiteral("Hosting GmbH"));
        }
        const QByteArray pdf = pdftest::makePdf({pdftest::textPage("Page of " + titles[i].toUtf8())});
        if (!documentsapptest::storeFile(library, *doc, pdf))
            return {};
    }
    return documentsapptest::saveAndClose(library) ? root : QString();
}

// What the user types, in the language of the session.
struct Typing
{
    const char *name;
    const char *locale;
    const char *gross;
    const char *tax;
    const char *day;       // 2026-12-14, typed
    const char *converted; // 100 USD on 2026-12-01
};

class InspectorApp : public ::testing::TestWithParam<Typing>
{
protected:
    bool press(const QString &control) { return session->call(QStringLiteral("Press"), {control}).toBool(); }
    bool holds(const QString &control, int timeoutMs = 20000)
    {
        return testsupport::spinUntil([&] { return press(control); }, timeoutMs);
    }
    // Selects documents and waits until the inspector shows one of them.
    bool select(const QStringList &titles)
    {
        return press(QStringLiteral("list:select:") + titles.join(QLatin1Char('|'))) && testsupport::spinUntil([&] {
                   return std::any_of(titles.begin(), titles.end(),
                                      [&](const QString &title) { return press(QStringLiteral("inspector:title:") + title); });
               }, 20000);
    }
    bool set(const char *row, const QString &text)
    {
        return press(QStringLiteral("inspector:set:%1:%2").arg(QString::fromLatin1(row), text));
    }

    std::unique_ptr<AppSession> session;
};

DocumentSchema *documentTitled(tavrel::library::KVTavrelLibrary &library, const QString &title)
{
    const auto docs = library.moc()->qzFetchRecords<DocumentSchema>(
        tavrel::model::Predicate::format(QStringLiteral("title == %@ AND deleted_ <> TRUE"), {title}));
    return docs.isEmpty() ? nullptr : docs.first();
}

} // namespace

TEST_P(InspectorApp, EveryRowLockUnlockRatesAndSepaReachTheOtherInstallation)
{
    const Typing &typing = GetParam();
    librarytest::Device maker(QStringLiteral("inspapp-maker-") + QString::fromLatin1(typing.name));
    const QString root = makeLibrary(QStringLiteral("inspapp-") + QString::fromLatin1(typing.name), maker);
    ASSERT_FALSE(root.isEmpty());
    inspectortest::RatesServer rates;

    session = std::make_unique<AppSession>(QStringLiteral("inspapp-") + QString::fromLatin1(typing.name));
    ASSERT_TRUE(session->busRunning()) << "dbus-daemon is needed (package dbus)";
    const QString sepaFile = session->home + QStringLiteral("/sepa.xml");
    session->env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session->env.insert(QStringLiteral("TAVREL_TEST_SEPA_TO"), sepaFile);
    session->env.insert(QStringLiteral("TAVREL_TEST_RATES_CA"), testsupport::dataPath(QStringLiteral("inspector/rates-server-cert.pem")));
    session->setLocale(QString::fromLatin1(typing.locale));
    {
        // The program's preferences name the rates service before it starts.
        tavrel::foundation::QzUserDefaults defaults(session->env.value(QStringLiteral("XDG_CONFIG_HOME")) +
                                                    QStringLiteral("/Tavrel/userdefaults.json"));
        defaults.setValue(QStringLiteral("ExchangeRateServiceURL"), rates.baseAddress().toString());
        ASSERT_TRUE(defaults.hasPersistentValue(QStringLiteral("ExchangeRateServiceURL")));
    }
    session->start({root});
    ASSERT_TRUE(session->waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->windowTexts().join(u'|').contains(kEdited); }, 60000));

    // Every row, typed as the user types in the session's language.
    ASSERT_TRUE(select({kEdited}));
    EXPECT_TRUE(set("title", QStringLiteral("Office chairs Q1")));
    ASSERT_TRUE(holds(QStringLiteral("inspector:title:Office chairs Q1")));
    EXPECT_TRUE(set("reference", QStringLiteral("RE-2027-0001")));
    EXPECT_TRUE(set("gross", QString::fromUtf8(typing.gross)));
    EXPECT_TRUE(holds(QStringLiteral("inspector:shows:gross:") + QString::fromUtf8(typing.gross)));
    EXPECT_TRUE(set("tax19", QString::fromUtf8(typing.tax)));
    EXPECT_TRUE(set("date", QString::fromUtf8(typing.day)));
    EXPECT_TRUE(press(QStringLiteral("inspector:pick:paid:2026-12-20")));
    EXPECT_TRUE(set("contact", QStringLiteral("Host")));  // completes the one title it starts
    EXPECT_TRUE(holds(QStringLiteral("inspector:shows:contact:Hosting GmbH")));
    EXPECT_TRUE(set("category", QStringLiteral("Office")));
    EXPECT_TRUE(set("tags", QStringLiteral("furniture, 2026")));
    EXPECT_TRUE(set("notes", QStringLiteral("Twelve chairs for the new room.")));
    EXPECT_TRUE(set("iban", QStringLiteral("DE02 1203 0000 0000 2020 51")));
    EXPECT_TRUE(session->grab(QStringLiteral("inspectorapp-edited-%1.png").arg(QString::fromLatin1(typing.name))));

    // Finalized under revision safety, every row refuses.
    ASSERT_TRUE(press(QStringLiteral("list:doConfirm")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !press(QStringLiteral("inspector:title:Office chairs Q1")); }, 20000));
    ASSERT_TRUE(select({QStringLiteral("Office chairs Q1")}));
    ASSERT_TRUE(holds(QStringLiteral("inspector:readOnly")));
    for (const char *row : {"title", "reference", "gross", "tax19", "date", "paid", "contact", "category", "tags", "iban", "notes",
                            "currency"})
        EXPECT_FALSE(set(row, QStringLiteral("1"))) << row << " takes an edit while locked";
    EXPECT_FALSE(set("kind", QStringLiteral("credit")));
    EXPECT_FALSE(press(QStringLiteral("inspector:pick:date:2026-12-24")));
    // The list's commands that would change it are off as well.
    for (const char *command : {"doTrash", "doUnconfirm"})
        EXPECT_FALSE(press(QStringLiteral("mainmenu:on:") + QString::fromLatin1(command))) << command << " is offered for a locked document";
    EXPECT_TRUE(press(QStringLiteral("mainmenu:on:doFlag"))) << "the star is no change of the document's values";
    EXPECT_TRUE(session->grab(QStringLiteral("inspectorapp-locked-%1.png").arg(QString::fromLatin1(typing.name))));
    // Unlocked with a reason, it takes edits again.
    ASSERT_TRUE(press(QStringLiteral("inspector:unlock:Tax mistyped")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !press(QStringLiteral("inspector:readOnly")); }, 20000));

    // A dollar document converted at the day's rate of the service.
    ASSERT_TRUE(select({kDollars}));
    EXPECT_TRUE(set("gross", QStringLiteral("100")));
    EXPECT_TRUE(set("currency", QStringLiteral("USD")));
    EXPECT_TRUE(holds(QStringLiteral("inspector:shows:converted:") + QString::fromUtf8(typing.converted), 30000))
        << rates.requests() << " requests: " << rates.targets().join(u' ').toStdString();
    EXPECT_TRUE(session->grab(QStringLiteral("inspectorapp-converted-%1.png").arg(QString::fromLatin1(typing.name))));

    // A SEPA file for each of three documents, each read back by a banking
    // program: the list's selection of several documents leaves the detail,
    // and with it the inspector, without a document.
    QStringList reasons;
    for (const QString &title : kPayable) {
        QFile::remove(sepaFile);
        ASSERT_TRUE(select({title}));
        ASSERT_TRUE(press(QStringLiteral("inspector:pay:sepa")));
        ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(sepaFile); }, 20000)) << title.toStdString();
        for (const SepaLine &line : readBack(sepaFile, session->home + QStringLiteral("/") + title)) {
            EXPECT_EQ(line.debtorIban, kDebtorIban);
            EXPECT_EQ(line.creditorName, QStringLiteral("Hosting GmbH"));
            EXPECT_EQ(line.creditorIban, kCreditorIban);
            reasons << line.reason;
        }
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli")).isEmpty()) {
        EXPECT_EQ(reasons, (QStringList{QStringLiteral("Invoice Server rent"), QStringLiteral("Invoice Train tickets"),
                                        QStringLiteral("Invoice Hotel Adler")}));
    }
    session->call(QStringLiteral("Quit"));
    ASSERT_TRUE(session->app.waitForFinished(60000));

    // What the program stored, as the installation that made the library reads it.
    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    tavrel::library::KVTavrelLibrary &lib = *after.library;
    ASSERT_TRUE(librarytest::syncUntil(lib, [&] {
        const DocumentSchema *doc = documentTitled(lib, QStringLiteral("Office chairs Q1"));
        return doc && !tavrel::inspector::qzUnlockLog(*doc).isEmpty();
    }));
    DocumentSchema *doc = documentTitled(lib, QStringLiteral("Office chairs Q1"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name(), QStringLiteral("RE-2027-0001"));
    EXPECT_EQ(doc->gross(), Decimal::fromString(u"1234.50"));
    EXPECT_EQ(tavrel::model::taxForRate(*doc, 19), Decimal::fromString(u"197.11"));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), QDate(2026, 12, 14));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->paymentDate()), QDate(2026, 12, 20));
    EXPECT_EQ(tavrel::model::qzContactTitle(*doc), QStringLiteral("Hosting GmbH"));
    EXPECT_EQ(tavrel::model::qzCategoryTitle(*doc), QStringLiteral("Office"));
    QStringList tags = tavrel::model::qzTagsAsCommaSeparatedString(*doc).split(QStringLiteral(", "));
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("2026"), QStringLiteral("furniture")}));
    EXPECT_EQ(doc->notes(), QStringLiteral("Twelve chairs for the new room."));
    EXPECT_FALSE(doc->confirmed()) << "unlocked";
    EXPECT_FALSE(doc->credit()) << "the kind stayed while locked";
    const QList<tavrel::inspector::UnlockEntry> log = tavrel::inspector::qzUnlockLog(*doc);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].reason, QStringLiteral("Tax mistyped"));
    EXPECT_FALSE(log[0].deviceId.isEmpty());
    EXPECT_NE(log[0].deviceId, maker.deviceId) << "the installation that unlocked, not the one reading";

    DocumentSchema *dollars = documentTitled(lib, kDollars);
    ASSERT_TRUE(dollars);
    EXPECT_EQ(dollars->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(dollars->amount(), Decimal::fromString(u"91.23"));
    EXPECT_EQ(dollars->exchangeRate(), Decimal(1) / *Decimal::fromString(u"1.0961"));
}

INSTANTIATE_TEST_SUITE_P(Languages, InspectorApp,
                         ::testing::Values(Typing{"en", "en_US.UTF-8", "1,234.50", "197.11", "12/14/26", "91.23"},
                                           Typing{"de", "de_DE.UTF-8", "1.234,50", "197,11", "14.12.26", "91,23"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The rates service answers a day with far more than any rate table: the
// program takes none of it, keeps no day file of it, and its library's log
// tells the user why the document has no converted amount.
TEST_F(InspectorApp, ARatesAnswerLargerThanARateTableIsRefusedAndTheUserToldWhy)
{
    librarytest::Device maker(QStringLiteral("inspapp-rates-maker"));
    const QString root = makeLibrary(QStringLiteral("inspapp-rates"), maker);
    ASSERT_FALSE(root.isEmpty());
    inspectortest::RatesServer rates;
    session = std::make_unique<AppSession>(QStringLiteral("inspapp-rates"));
    ASSERT_TRUE(session->busRunning()) << "dbus-daemon is needed (package dbus)";
    session->env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session->env.insert(QStringLiteral("TAVREL_TEST_RATES_CA"), testsupport::dataPath(QStringLiteral("inspector/rates-server-cert.pem")));
    session->setLocale(QStringLiteral("en_US.UTF-8"));
    tavrel::foundation::QzUserDefaults(session->env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Tavrel/userdefaults.json"))
        .setValue(QStringLiteral("ExchangeRateServiceURL"), rates.baseAddress().toString());
    session->start({root});
    ASSERT_TRUE(session->waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->windowTexts().join(u'|').contains(kDollars); }, 60000));

    // Moved to the day of the endless answer, then put into dollars.
    ASSERT_TRUE(select({kDollars}));
    ASSERT_TRUE(press(QStringLiteral("inspector:pick:date:2026-11-06")));
    ASSERT_TRUE(set("currency", QStringLiteral("USD")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return rates.requestsFor(QStringLiteral("2026-11-06")) > 0; }, 30000))
        << rates.targets().join(u' ').toStdString();

    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("settings:tab:log")); }, 20000));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return session->windowTexts().join(u'|').contains(QStringLiteral("the rate service answered with no rate table"));
    }, 30000)) << session->windowTexts().join(u'|').toStdString();
    EXPECT_TRUE(session->grab(QStringLiteral("inspectorapp-rates-refused.png")));
    // No day file of it anywhere in the caches.
    QDirIterator files(session->home, {QStringLiteral("2026-11-06")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();

    session->call(QStringLiteral("Quit"));
    ASSERT_TRUE(session->app.waitForFinished(60000));
}
