// The library settings where the user meets them: the started program on a
// library another installation made, driven through its test controls.
#include "appsession.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "support/libraryfixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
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
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const auto [code, json] = session.run({QStringLiteral("export")});
        return code == 0 && QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray().size() == 1;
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
