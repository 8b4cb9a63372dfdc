#include "support/libraryfixture.h"
#include "appsession.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "storage/libraryverification.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "storage/transactionfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <csignal>
#include <map>

using appuitest::AppSession;

namespace {

// When the run is killed, as the shared folder shows it.
enum class KillPoint
{
    // The batch's first file is in the shared folder: the imports beside it
    // have made their documents and not stored theirs.
    firstStoredFile,
    // The batch's first document reached a transaction file: later ones are
    // at every step of their import.
    firstAnnouncedDocument,
    // The run noted its first import as begun: nothing of it is stored yet.
    importNoted,
    // A PDF is staged outside the shared folder while its file is
    // recognised: the shared folder holds nothing of it.
    firstStagedFile,
};

struct ImportKillRow
{
    const char *label;
    bool sealed;
    KillPoint point;
};

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Every line of every installation's transaction files, file by file in
// each installation's order.
struct SharedLines
{
    std::vector<std::pair<QString, QJsonObject>> lines; // "client index" and the line
};

SharedLines readSharedLines(tavrel::storage::QzStorage &storage)
{
    SharedLines out;
    for (const QString &client : storage.qzStorageClientIdList()) {
        const std::optional<qint64> last = storage.lastNumberedIndex(QStringLiteral("transactions"), client);
        for (qint64 index = 0; last && index <= *last; ++index) {
            const auto file = storage.readTransactionFile(client, index);
            if (!file)
                continue;
            for (const QJsonValue &line : tavrel::storage::parseTransactionFile(file->first, true).lines)
                out.lines.emplace_back(client + QLatin1Char(' ') + QString::number(index), line.toObject());
        }
    }
    return out;
}

class AppUiImportKillShared : public ::testing::TestWithParam<ImportKillRow>
{
};

} // namespace

// A kill in the middle of an import batch into a library made as the create
// panel makes it. Whatever another installation reads of the shared folder,
// then or after the restart, it never sees a document appear and vanish:
// no line of the killed run is taken back by a later one, every line carries
// only the keys of the transaction format, and every file a line names is
// there. The restart imports the interrupted files intact.
TEST_P(AppUiImportKillShared, NothingTheKilledRunAnnouncedIsTakenBack)
{
    const ImportKillRow &row = GetParam();
    const QString name = QStringLiteral("appui-kill-shared-") + QString::fromLatin1(row.label);
    const QString password = row.sealed ? QStringLiteral("correct horse battery") : QString();
    const QString root = testsupport::freshDir(name + QStringLiteral("-lib")) + QStringLiteral("/Books.tavrelhub");
    {
        tavrel::create::StateCreate state;
        if (row.sealed) {
            state.setUseEncryption(true);
            state.setPassword(password);
            state.setPasswordConfirm(password);
        }
        tavrel::foundation::QzScriptedAlertPresenter alerts;
        ASSERT_EQ(tavrel::create::createNewLibrary(root, state, {}, alerts), std::nullopt);
    }
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    if (row.sealed) {
        ASSERT_TRUE(session.useKeyboardScreen());
        session.setLocale(QStringLiteral("en_US.UTF-8"));
        tavrel::foundation::QzUserDefaults(session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"))
            .setValue(QStringLiteral("CrashReportConsent"), false);
    }
    ASSERT_TRUE(appuitest::startAndUnlock(session, root, password));

    QFile sample(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray pdf = sample.readAll();
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    constexpr int kFiles = 12;
    std::map<QString, QByteArray> sources;
    for (int i = 0; i < kFiles; ++i) {
        const QString fileName = QStringLiteral("copy-%1.pdf").arg(i);
        QFile file(folder + QLatin1Char('/') + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        sources[fileName] = pdf + QByteArray::number(i); // a file of its own each
        file.write(sources[fileName]);
    }
    const QString transactions = root + QStringLiteral("/transactions");
    const QString staging = session.home + QStringLiteral("/xdg_data_home/Tavrel/tmp/staging");
    const int transactionFilesBefore = int(filesUnder(transactions).size());
    QProcess client;
    client.setProcessEnvironment(session.env);
    client.start(QString::fromUtf8(TAVREL_APP_BINARY),
                 {QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), folder});
    const auto reached = [&] {
        switch (row.point) {
        case KillPoint::firstStoredFile:
            return !filesUnder(root + QStringLiteral("/assets")).isEmpty();
        case KillPoint::importNoted:
            // The journal's file is made a moment before its first line is
            // written: a kill in between leaves no import begun.
            return !appuitest::interruptedImports(session.home).isEmpty();
        case KillPoint::firstAnnouncedDocument:
            return int(filesUnder(transactions).size()) > transactionFilesBefore
                   && !filesUnder(root + QStringLiteral("/assets")).isEmpty();
        case KillPoint::firstStagedFile:
            return !filesUnder(staging).isEmpty();
        }
        return false;
    };
    ASSERT_TRUE(testsupport::spinUntil(reached, 120000));
    const QStringList stagedAtKill = filesUnder(staging);
    ASSERT_EQ(::kill(static_cast<pid_t>(session.app.processId()), SIGKILL), 0);
    ASSERT_TRUE(session.app.waitForFinished(30000));
    client.kill();
    client.waitForFinished(10000);

    // The imports the run left unfinished, as its journal names them: the
    // restart takes these up again (the batch's files not begun are the
    // killed client's, and stay out).
    const QStringList interrupted = appuitest::interruptedImports(session.home);
    ASSERT_FALSE(interrupted.isEmpty());

    // What another installation learns right after the kill is kept.
    librarytest::Device early(name + QStringLiteral("-early"));
    QSet<QString> seenEarly;
    {
        librarytest::OpenedLibrary before =
            librarytest::openLibrary(early, root, row.sealed ? QStringList{password} : QStringList{});
        ASSERT_TRUE(before.library && before.library->isReady());
        ASSERT_TRUE(librarytest::syncUntil(*before.library, [] { return true; }));
        for (auto *doc : before.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(
                 tavrel::model::qzPredicateNotDeleted()))
            seenEarly << doc->uid();
        before.library->close();
    }

    ASSERT_TRUE(appuitest::startAndUnlock(session, root, password));
    QJsonArray items;
    const auto allImported = [&] {
        const auto [code, json] = session.run({QStringLiteral("export")});
        items = code == 0 ? QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray() : QJsonArray();
        for (const QString &fileName : interrupted)
            if (std::none_of(items.begin(), items.end(), [&](const QJsonValue &item) {
                    return item.toObject().value(QStringLiteral("title")).toString() == fileName
                           && item.toObject().value(QStringLiteral("assetUrl")).isString();
                }))
                return false;
        return true;
    };
    EXPECT_TRUE(testsupport::spinUntil(allImported, 180000)) << QJsonDocument(items).toJson().toStdString();
    // The start clears what the killed run had staged.
    for (const QString &file : stagedAtKill)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    librarytest::Device reader(name + QStringLiteral("-reader"));
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(reader, root, row.sealed ? QStringList{password} : QStringList{});
    ASSERT_TRUE(opened.library && opened.library->isReady());
    ASSERT_TRUE(librarytest::syncUntil(*opened.library, [] { return true; }));
    const auto storage = opened.library->storage();
    ASSERT_TRUE(storage);

    // The format's control keys only; a line that holds "_deleted" true and
    // nothing else is a removal.
    const QSet<QString> controlKeys{QStringLiteral("_deleted"), QStringLiteral("_id"), QStringLiteral("_type"),
                                    QStringLiteral("_v")};
    QSet<QString> announced;
    for (const auto &[where, line] : readSharedLines(*storage).lines) {
        for (auto it = line.begin(); it != line.end(); ++it)
            EXPECT_TRUE(!it.key().startsWith(QLatin1Char('_')) || controlKeys.contains(it.key()))
                << where.toStdString() << ": " << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
        if (line.value(QStringLiteral("_type")).toString() != QLatin1String("doc"))
            continue;
        const QString uid = line.value(QStringLiteral("_id")).toString();
        if (line.value(QStringLiteral("_deleted")).toBool())
            EXPECT_FALSE(announced.contains(uid))
                << "a document was announced and then taken back: " << where.toStdString() << ": "
                << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
        else
            announced << uid;
    }
    for (const QString &uid : seenEarly)
        EXPECT_TRUE(tavrel::model::DocumentSchema::qzGetRecord(opened.library->moc().get(), uid))
            << "seen right after the kill, gone after the restart: " << uid.toStdString();

    // Every file a line names is there, and none is there that no line names.
    const tavrel::storage::LibraryVerificationResult verified = librarytest::verifyLibrary(*opened.library);
    EXPECT_TRUE(verified.missingAssets.isEmpty()) << verified.missingAssets.values().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(verified.orphanedAssets.isEmpty()) << verified.orphanedAssets.values().join(QLatin1Char(' ')).toStdString();

    // One document per file, each with a file that reads back whole (its
    // checksum is the one its address names).
    tavrel::storage::QzLibraryAssets files(root);
    files.setStorage(storage);
    std::map<QString, int> perTitle;
    for (auto *doc : opened.library->moc()->qzFetchRecords<tavrel::model::DocumentSchema>(
             tavrel::model::qzPredicateNotDeleted())) {
        if (!sources.count(doc->title()))
            continue;
        ++perTitle[doc->title()];
        const std::optional<QByteArray> stored = files.qzAssetDataForUrl(doc->asset());
        EXPECT_TRUE(stored && stored->startsWith("%PDF")) << doc->title().toStdString();
    }
    for (const auto &[fileName, count] : perTitle)
        EXPECT_EQ(count, 1) << fileName.toStdString();
    for (const QString &fileName : interrupted)
        EXPECT_EQ(perTitle[fileName], 1) << fileName.toStdString();
    opened.library->close();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AppUiImportKillShared,
    ::testing::Values(ImportKillRow{"plain_first_announced", false, KillPoint::firstAnnouncedDocument},
                      ImportKillRow{"sealed_import_noted", true, KillPoint::importNoted},
                      ImportKillRow{"sealed_first_file", true, KillPoint::firstStoredFile},
                      ImportKillRow{"sealed_first_announced", true, KillPoint::firstAnnouncedDocument},
                      ImportKillRow{"sealed_first_staged", true, KillPoint::firstStagedFile}),
    [](const auto &info) { return std::string(info.param.label); });
