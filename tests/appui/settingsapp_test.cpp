// The library settings where the user meets them: the started program on a
// library another installation made, driven through its test controls.
#include "appsession.h"
#include "appstore.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "support/libraryfixture.h"
#include "support/storestatements.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using appuitest::AppSession;
using appuitest::AppStore;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

struct NextNumber
{
    const char *name;
    const char *locale;
    const char *before; // what the reference section says
    const char *after;
};

class SettingsApp : public ::testing::TestWithParam<NextNumber>
{
};

// Numbered from the default reference template, with the reference row on,
// and one unconfirmed document.
QString makeLibrary(const QString &name, librarytest::Device &device)
{
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    const auto moc = opened.library->moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    settings->setSShowReference(true);
    settings->setSTemplateReference(tavrel::settings::qzDefaultTemplateReference());
    settings->setSReferenceCounter(100);
    // On, as a library brought over from the previous generation has it.
    settings->setSDuplicateDetection(true);
    auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Office chairs"));
    doc->setDate(QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC));
    if (!moc->qzSaveAndHandleError() || !opened.library->saveDocument())
        return {};
    opened.library->close();
    return root;
}

bool shows(AppSession &session, const QString &text, int timeoutMs = 30000)
{
    return testsupport::spinUntil([&] { return session.windowTexts().contains(text); }, timeoutMs);
}

} // namespace

// The settings screen shows the number the next confirmed document gets;
// confirming one in the list gives it that number, and the screen then
// shows the one after it.
TEST_P(SettingsApp, ShowsTheNextReferenceNumberBeforeAndAfterAConfirmation)
{
    librarytest::Device maker(QStringLiteral("settingsapp-maker-") + QString::fromLatin1(GetParam().name));
    const QString root = makeLibrary(QStringLiteral("settingsapp-") + QString::fromLatin1(GetParam().name), maker);
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("settingsapp-") + QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.setLocale(QString::fromLatin1(GetParam().locale));
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };

    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    EXPECT_TRUE(shows(session, QString::fromUtf8(GetParam().before))) << session.windowTexts().join(u'|').toStdString();

    ASSERT_TRUE(press(QStringLiteral("tree:all")));
    ASSERT_TRUE(shows(session, QStringLiteral("Office chairs"))) << session.windowTexts().join(u'|').toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("list:select:Office chairs")); }, 20000));
    ASSERT_TRUE(press(QStringLiteral("list:doConfirm")));
    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    EXPECT_TRUE(shows(session, QString::fromUtf8(GetParam().after))) << session.windowTexts().join(u'|').toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    // What the program stored, as the other installation reads it.
    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    tavrel::library::KVTavrelLibrary &library = *after.library;
    const auto named = [&] {
        for (DocumentSchema *doc : library.moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(
                 QStringLiteral("title == %@ AND deleted_ <> TRUE"), {QStringLiteral("Office chairs")})))
            return doc->name();
        return QString();
    };
    EXPECT_TRUE(librarytest::syncUntil(library, [&] { return named() == QLatin1String("100"); })) << named().toStdString();
    EXPECT_EQ(library.settingsShare()->sReferenceCounter(), 101);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SettingsApp,
    ::testing::Values(NextNumber{"en", "en_US.UTF-8", "The next confirmed document gets the number 100.",
                                 "The next confirmed document gets the number 101."},
                      NextNumber{"de", "de_DE.UTF-8", "Das nächste bestätigte Dokument erhält die Nummer 100.",
                                 "Das nächste bestätigte Dokument erhält die Nummer 101."}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct ConfirmedReference
{
    const char *name;
    const char *typed; // into the inspector's reference row before confirming; null for none
    const char *kept;  // the reference the document has after it
};

class ReferenceApp : public ::testing::TestWithParam<ConfirmedReference>
{
};

} // namespace

// The inspector's reference row is the document's reference: confirming a
// document without one fills it with the next number, which the row then
// shows; one the user typed there is kept, and it is what the other
// installation and the export read.
TEST_P(ReferenceApp, TheInspectorShowsAndKeepsTheReferenceTheConfirmGives)
{
    const ConfirmedReference &row = GetParam();
    librarytest::Device maker(QStringLiteral("referenceapp-maker-") + QString::fromLatin1(row.name));
    const QString root = makeLibrary(QStringLiteral("referenceapp-") + QString::fromLatin1(row.name), maker);
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("referenceapp-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };
    ASSERT_TRUE(press(QStringLiteral("tree:all")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("list:select:Office chairs")); }, 20000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("inspector:title:Office chairs")); }, 20000));
    if (row.typed) {
        ASSERT_TRUE(press(QStringLiteral("inspector:set:reference:") + QString::fromLatin1(row.typed)));
    }
    ASSERT_TRUE(press(QStringLiteral("list:doConfirm")));
    const QString kept = QString::fromLatin1(row.kept);
    EXPECT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("inspector:shows:reference:") + kept); }, 20000))
        << session.windowTexts().join(u'|').toStdString();
    const auto [code, json] = session.run({QStringLiteral("export")});
    ASSERT_EQ(code, 0);
    const QJsonArray items = QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toObject().value(QStringLiteral("reference")).toString(), kept);
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    const auto stored = [&] {
        for (DocumentSchema *doc : after.library->moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(
                 QStringLiteral("title == %@ AND deleted_ <> TRUE"), {QStringLiteral("Office chairs")})))
            return doc->name();
        return QString();
    };
    EXPECT_TRUE(librarytest::syncUntil(*after.library, [&] { return stored() == kept; })) << stored().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, ReferenceApp,
                         ::testing::Values(ConfirmedReference{"numbered", nullptr, "100"},
                                           ConfirmedReference{"typed", "INV-77", "INV-77"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A folder added on the observed-folders tab is observed at once: a file
// put into it becomes a document, which the other installation reads.
TEST(SettingsAppFolders, AFolderAddedOnTheTabImportsAFilePutIntoIt)
{
    librarytest::Device maker(QStringLiteral("settingsapp-folder-maker"));
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("settingsapp-folder"));
    const QString folder = testsupport::freshDir(QStringLiteral("settingsapp-observed"));
    AppSession session(QStringLiteral("settingsapp-folder"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.env.insert(QStringLiteral("TAVREL_TEST_OBSERVE_FOLDER"), folder);
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };
    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("settings:tab:observedFolders")); }, 20000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("+")); }, 20000));
    ASSERT_TRUE(session.waitFor([](const QJsonObject &st) { return st.value(QStringLiteral("observedFolders")).toInt() == 1; }));
    EXPECT_TRUE(shows(session, folder)) << session.windowTexts().join(u'|').toStdString();

    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/dropped.pdf")));
    // The document is listed from the moment its import begins; only the
    // import's last save gives it its recognised total. A quit before that
    // cancels the import, and the next opening takes the file again.
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const auto [code, json] = session.run({QStringLiteral("export")});
        const QJsonArray items = QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray();
        return code == 0 && items.size() == 1
               && items.first().toObject().value(QStringLiteral("amounts")).toObject().value(QStringLiteral("gross")).toString()
                      == QLatin1String("4213.81");
    }, 90000));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    EXPECT_TRUE(librarytest::syncUntil(*after.library, [&] {
        return after.library->moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(
                   QStringLiteral("deleted_ <> TRUE"), {})).size() == 1;
    }));
}

namespace {

// One user's walk through every tab: what they type the way their locale
// writes it, and what the screens answer in their language.
struct Walk
{
    const char *name;
    const char *locale;
    const char *taxRate;        // 7.5 as typed here
    const char *groupedCounter; // 1500 with the locale's digit grouping: no whole number to the field
    const char *income;         // the default document kind's item
    const char *settingsCommand;
    const char *nextNumber;     // after the counter was set to 250
    const char *ibanRefused;
    const char *logEmpty;
};

class SettingsWalk : public ::testing::TestWithParam<Walk>
{
};

// Whether a stored template holds the token of that key, or that text.
bool templateHolds(const QString &stored, const QString &piece)
{
    for (const tavrel::settings::QzTemplateItem &item : tavrel::settings::qzTemplateUnserialize(stored).value_or(tavrel::settings::QzTemplate())) {
        if (const auto *token = std::get_if<tavrel::settings::QzTemplateToken>(&item); token && token->key == piece)
            return true;
        if (const auto *text = std::get_if<QString>(&item); text && text->contains(piece))
            return true;
    }
    return false;
}

// The application defaults as the program wrote them.
QJsonObject storedDefaults(const AppSession &session)
{
    QFile file(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// A user changes something on every tab of the library settings and every
// pane of the application settings, typing as their locale writes; the
// program stores what it takes in the settings record, keeps the stored
// value for what it refuses, sends the shared settings to the other
// installation and uses them at once: the observed folder imports, the next
// recognition reads in the newly chosen language, the next confirmed
// document gets the newly set number.
TEST_P(SettingsWalk, ChangesOnEveryTabAreStoredSyncedAndUsed)
{
    const Walk &walk = GetParam();
    const QString name = QString::fromLatin1(walk.name);
    librarytest::Device maker(QStringLiteral("settingswalk-maker-") + name);
    const QString root = makeLibrary(QStringLiteral("settingswalk-") + name, maker);
    ASSERT_FALSE(root.isEmpty());
    const QString folder = testsupport::freshDir(QStringLiteral("settingswalk-observed-") + name);
    AppSession session(QStringLiteral("settingswalk-") + name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.env.insert(QStringLiteral("TAVREL_TEST_OBSERVE_FOLDER"), folder);
    session.setLocale(QString::fromLatin1(walk.locale));
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    AppStore store(session.home);
    const auto press = [&](const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); };
    const auto type = [&](const QString &field, const QString &text) {
        return session.call(QStringLiteral("SetText"), {field, text}).toBool() && press(QStringLiteral("return:") + field);
    };
    const auto texts = [&] { return session.windowTexts().join(u'|').toStdString(); };
    const auto tab = [&](const char *raw) {
        return testsupport::spinUntil([&] { return press(QStringLiteral("settings:tab:") + QString::fromLatin1(raw)); }, 20000);
    };
    const auto grab = [&](const char *step) {
        return session.grab(QStringLiteral("settingswalk-%1-%2.png").arg(name, QString::fromLatin1(step)));
    };
    const auto is = [](const QVariant &expected) { return [expected](const QVariant &v) { return v == expected; }; };

    // General: this installation's name (kept here only), a switch, the
    // default document kind, a tax rate and the reference counter.
    ASSERT_TRUE(press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(tab("general"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return type(QStringLiteral("deviceTitle"), QStringLiteral("Büro-Laptop")); }, 20000));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return store.values(QStringLiteral("LocalSchema"), QStringLiteral("title")).contains(QStringLiteral("Büro-Laptop"));
    }, 20000));
    ASSERT_TRUE(press(QStringLiteral("switch-s.duplicateDetectionLabel")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sDuplicateDetection"), is(qint64(0))));
    ASSERT_TRUE(press(QStringLiteral("choose:defaultDoctype:") + QString::fromUtf8(walk.income)));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sDefaultDoctype"), is(QStringLiteral("00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"))));

    // Revision safety changes only after a yes, which a program without a
    // screen never hears: asked, answered no, the mode stays.
    const QVariant safetyBefore = store.setting(QStringLiteral("sRevisionSafetyMode"));
    ASSERT_TRUE(press(QStringLiteral("choose:revisionSafety:1")));
    EXPECT_EQ(store.setting(QStringLiteral("sRevisionSafetyMode")), safetyBefore);
    EXPECT_FALSE(store.setting(QStringLiteral("notes")).toString().contains(QStringLiteral("Revision safety")));

    const QVariant ratesBefore = store.setting(QStringLiteral("sTaxRatesJson"));
    for (const char *refused : {"zehn", "150", "7.5.1"}) {
        SCOPED_TRACE(refused);
        ASSERT_TRUE(type(QStringLiteral("newTaxRate"), QString::fromLatin1(refused)));
        EXPECT_EQ(store.setting(QStringLiteral("sTaxRatesJson")), ratesBefore);
    }
    ASSERT_TRUE(type(QStringLiteral("newTaxRate"), QString::fromUtf8(walk.taxRate)));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sTaxRatesJson"), [](const QVariant &v) {
        return v.toString().contains(QStringLiteral("\"7.5\""));
    })) << store.setting(QStringLiteral("sTaxRatesJson")).toString().toStdString();
    // A rate with more decimals than its key shows is the rate of that key.
    ASSERT_TRUE(type(QStringLiteral("newTaxRate"), QStringLiteral("19,0000000001")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sTaxRatesJson"), [](const QVariant &v) {
        const QJsonObject rates = QJsonDocument::fromJson(v.toString().toUtf8()).object();
        return rates.value(QStringLiteral("19")).toObject().value(QStringLiteral("rate")).toDouble() == 19.0;
    })) << store.setting(QStringLiteral("sTaxRatesJson")).toString().toStdString();

    // Whatever is no whole number leaves the counter as it was: numbers
    // already given are not given again.
    // Nor is one so large that the counter would reach the end of its 64
    // bits and give a number again.
    for (const QString &refused : {QString::fromUtf8(walk.groupedCounter), QString(), QStringLiteral("12abc"), QStringLiteral("1e3"),
                                   QStringLiteral("9223372036854775807"), QStringLiteral("-9223372036854775808")}) {
        SCOPED_TRACE(refused.toStdString());
        ASSERT_TRUE(type(QStringLiteral("referenceCounter"), refused));
        EXPECT_EQ(store.setting(QStringLiteral("sReferenceCounter")), QVariant(qint64(100)));
    }
    ASSERT_TRUE(type(QStringLiteral("referenceCounter"), QStringLiteral("250")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sReferenceCounter"), is(qint64(250))));
    EXPECT_TRUE(shows(session, QString::fromUtf8(walk.nextNumber))) << texts();
    EXPECT_TRUE(grab("general"));

    // Properties: a day the month has not is its last day; a row of the
    // inspector and the significant date.
    ASSERT_TRUE(tab("properties"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("choose:financialYearDay:31")); }, 20000));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sFinancialYearDay"), is(qint64(31))));
    ASSERT_TRUE(press(QStringLiteral("choose:financialYearMonth:2")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sFinancialYearMonth"), is(qint64(2))));
    EXPECT_EQ(store.setting(QStringLiteral("sFinancialYearDay")), QVariant(qint64(28))) << "the month was stored before its day";
    ASSERT_TRUE(press(QStringLiteral("choose:significantDate:true")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sPaymentDateSignificant"), is(qint64(1))));
    const QVariant taxRowBefore = store.setting(QStringLiteral("sShowTax"));
    ASSERT_TRUE(press(QStringLiteral("switch-Tax")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sShowTax"), [&](const QVariant &v) { return v.isValid() && v != taxRowBefore; }));
    EXPECT_TRUE(grab("properties"));

    // Banking: the debtor IBAN as people write it is stored in its plain
    // form; one whose check digits fail is refused with a note.
    ASSERT_TRUE(tab("banking"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return type(QStringLiteral("sepaName"), QStringLiteral("Muster & Söhne GmbH")); }, 20000));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sSepaDebitorName"), is(QStringLiteral("Muster & Söhne GmbH"))));
    ASSERT_TRUE(type(QStringLiteral("sepaIban"), QStringLiteral(" de42 3910 1138 9955 5156 18 ")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sSepaDebitorIBAN"), is(QStringLiteral("DE42391011389955515618"))));
    const QString badIban = QStringLiteral("DE42 3910 1138 9955 5156 19");
    ASSERT_TRUE(type(QStringLiteral("sepaIban"), badIban));
    EXPECT_TRUE(shows(session, QString::fromUtf8(walk.ibanRefused).arg(badIban))) << texts();
    EXPECT_EQ(store.setting(QStringLiteral("sSepaDebitorIBAN")), QVariant(QStringLiteral("DE42391011389955515618")));
    EXPECT_TRUE(grab("banking-refused"));

    // Templates: a token from the palette into the export name, literal
    // text typed into the transfer reason.
    ASSERT_TRUE(tab("templates"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("token-gross")); }, 20000));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sTemplateExport"), [](const QVariant &v) {
        return templateHolds(v.toString(), QStringLiteral("gross"));
    }));
    ASSERT_TRUE(type(QStringLiteral("template-5"), QStringLiteral("Rechnung 2026")));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sTemplateBankReason"), [](const QVariant &v) {
        return templateHolds(v.toString(), QStringLiteral("Rechnung 2026"));
    }));
    EXPECT_TRUE(grab("templates"));

    // Observed folders: the added folder imports a file put into it.
    ASSERT_TRUE(tab("observedFolders"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("+")); }, 20000));
    ASSERT_TRUE(session.waitFor([](const QJsonObject &st) { return st.value(QStringLiteral("observedFolders")).toInt() == 1; }));
    EXPECT_TRUE(shows(session, folder)) << texts();
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/dropped.pdf")));
    const auto documents = [&] { return store.values(QStringLiteral("DocumentSchema"), QStringLiteral("content")); };
    EXPECT_TRUE(testsupport::spinUntil([&] { return documents().size() == 2; }, 90000)) << documents().size();
    EXPECT_TRUE(grab("observed-folders"));

    // Log: what it lists (the opening and the import) can be cleared.
    ASSERT_TRUE(tab("log"));
    EXPECT_TRUE(grab("log"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("logClear")); }, 20000));
    EXPECT_TRUE(shows(session, QString::fromUtf8(walk.logEmpty))) << texts();

    // The application settings: a reminder choice, and the recognition
    // language with the guess switched off. Each recognition after the
    // pick reads in the picked language: the German letters of the scanned
    // invoice's greeting come only with German.
    ASSERT_TRUE(press(QString::fromUtf8(walk.settingsCommand)));
    ASSERT_TRUE(session.waitFor([](const QJsonObject &st) {
        return st.value(QStringLiteral("windows")).toArray().contains(QStringLiteral("appSettings"));
    }));
    // The period first: switched off, the reminder's choices rest.
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("choose:reminderPeriod:2")); }, 20000));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return storedDefaults(session).value(QStringLiteral("ReminderPeriod")).toInt() == 2;
    }, 20000));
    ASSERT_TRUE(press(QStringLiteral("reminderActive")));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return storedDefaults(session).value(QStringLiteral("ReminderActive")) == QJsonValue(false);
    }, 20000));
    EXPECT_TRUE(grab("app-general"));
    ASSERT_TRUE(press(QStringLiteral("ocr")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("visionGuessLanguage")); }, 20000));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return storedDefaults(session).value(QStringLiteral("VisionGuessLanguage")) == QJsonValue(false);
    }, 20000));
    const QString scan = session.home + QStringLiteral("/Rechnung Buchhandlung.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")), scan));
    for (const auto &[code, german] : {std::pair{QStringLiteral("en-US"), false}, std::pair{QStringLiteral("de-DE"), true}}) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_TRUE(press(QStringLiteral("choose:visionLanguage:") + code));
        EXPECT_TRUE(testsupport::spinUntil([&] {
            return storedDefaults(session).value(QStringLiteral("VisionLanguage")) == QJsonValue(code);
        }, 20000));
        EXPECT_TRUE(grab(german ? "app-ocr-german" : "app-ocr-english"));
        const int before = int(documents().size());
        const auto [importCode, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), scan}, 120000);
        ASSERT_EQ(importCode, 0) << answer.toStdString();
        // The same file a second time: the duplicate check was switched off.
        QString read;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            const QList<QVariant> all = documents();
            read = all.size() == before + 1 ? all.last().toString() : QString();
            return read.contains(QStringLiteral("Bilanzsteuerrecht"));
        }, 60000)) << answer.toStdString() << read.toStdString();
        EXPECT_EQ(read.contains(QStringLiteral("Grüßen")), german) << read.toStdString();
    }

    // The other installation reads the shared settings, not this one's name.
    {
        librarytest::OpenedLibrary other = librarytest::openLibrary(maker, root);
        ASSERT_TRUE(other.library && other.library->isReady());
        tavrel::library::KVTavrelLibrary &library = *other.library;
        const auto synced = [&] {
            const tavrel::model::SettingsSchema *s = library.settingsShare();
            return s && s->sReferenceCounter() == 250 && s->sSepaDebitorIBAN() == QLatin1String("DE42391011389955515618")
                   && tavrel::model::qzFinancialYearMonth(*s) == 2 && tavrel::model::qzFinancialYearDay(*s) == 28
                   && templateHolds(s->sTemplateBankReason(), QStringLiteral("Rechnung 2026"));
        };
        EXPECT_TRUE(librarytest::syncUntil(library, synced));
        const tavrel::model::SettingsSchema *s = library.settingsShare();
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->sDuplicateDetection());
        EXPECT_TRUE(s->sPaymentDateSignificant());
        EXPECT_EQ(s->sSepaDebitorName(), QStringLiteral("Muster & Söhne GmbH"));
        EXPECT_EQ(s->sDefaultDoctype(), QStringLiteral("00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
        EXPECT_TRUE(tavrel::model::qzTaxRatesList(*s).contains(7.5));
        EXPECT_TRUE(templateHolds(s->sTemplateExport(), QStringLiteral("gross")));
        const tavrel::model::LocalSchema *local = library.settingsLocal();
        EXPECT_TRUE(!local || local->title() != QStringLiteral("Büro-Laptop"));
        other.library->close();
    }

    // The next confirmed document gets the number set on the tab.
    ASSERT_TRUE(press(QStringLiteral("tree:all")));
    ASSERT_TRUE(shows(session, QStringLiteral("Office chairs"))) << texts();
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("list:select:Office chairs")); }, 20000));
    ASSERT_TRUE(press(QStringLiteral("list:doConfirm")));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return store.values(QStringLiteral("DocumentSchema"), QStringLiteral("name")).contains(QStringLiteral("250"));
    }, 20000));
    EXPECT_TRUE(store.settingBecomes(QStringLiteral("sReferenceCounter"), is(qint64(251))));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SettingsWalk,
    ::testing::Values(Walk{"en", "en_US.UTF-8", "7.5", "1,500", "Income", "Settings…",
                           "The next confirmed document gets the number 250.", "“%1” is no valid IBAN; the stored one is kept.", "No entries"},
                      Walk{"de", "de_DE.UTF-8", "7,5", "1.500", "Einnahme", "Einstellungen…",
                           "Das nächste bestätigte Dokument erhält die Nummer 250.",
                           "„%1“ ist keine gültige IBAN; die gespeicherte bleibt.", "Keine Einträge"}),
    [](const auto &info) { return std::string(info.param.name); });
