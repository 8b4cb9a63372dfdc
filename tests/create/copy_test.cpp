#include "../library/libraryfixture.h"

#include "create/copytarget.h"
#include "create/fullcopy.h"
#include "create/strippedcopy.h"

#include "common/smalldisk.h"
#include "foundation/qzid.h"
#include "model/baseschema.h"
#include "model/corepredicates.h"
#include "model/documentschema.h"
#include "model/documentvalues.h"
#include "model/managedobjectcontext.h"
#include "model/recordform.h"
#include "storage/assetinfo.h"
#include "storage/libraryverification.h"
#include "storage/qzcrypto.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"
#include "sync/qzsyncmanager.h"
#include "sync/synctransaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <future>

#include <gtest/gtest.h>

using namespace librarytest;
using tavrel::create::FullCopyOptions;
using tavrel::create::FullCopyReport;
using tavrel::create::StrippedCopyOptions;
using tavrel::create::StrippedCopyReport;
using tavrel::library::KVTavrelLibrary;
using tavrel::storage::AssetContent;
using tavrel::storage::QzStorageSystem;

namespace {

const QString kSourcePassword = QStringLiteral("source password one");
const QString kCopyPassword = QStringLiteral("copy password two");

// Runs work on another thread, as the import queue runs a copy, while the
// main loop keeps turning (the library's main context answers there).
template <class F>
auto offMain(F work)
{
    auto result = std::async(std::launch::async, std::move(work));
    testsupport::spinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           120000);
    return result.get();
}

QString newPlace(const QString &name)
{
    return QDir(testsupport::freshDir(name)).filePath(QStringLiteral("Copy.tavrelhub"));
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList transactionFiles(const QString &root)
{
    return filesBelow(QDir(root).filePath(QStringLiteral("transactions")));
}

// The live records of an open library in their record form by uid, without
// the fields that name stored files (their URLs differ in a copy by design).
QMap<QString, QJsonObject> liveRecords(KVTavrelLibrary &library)
{
    QMap<QString, QJsonObject> records;
    const auto moc = library.moc();
    for (tavrel::model::BaseSchema *record :
         moc->qzFetchRecords<tavrel::model::BaseSchema>(tavrel::model::qzPredicateNotDeleted())) {
        const auto form = tavrel::model::toJsonRecord(*record);
        if (!form || form->empty())
            continue;
        QJsonObject object;
        for (const auto &[key, value] : *form)
            if (key == QLatin1String("created") || key == QLatin1String("updated"))
                // Lines carry whole seconds.
                object.insert(key, std::floor(value.toDouble()));
            else if (key != QLatin1String("asset") && key != QLatin1String("assetOriginal"))
                object.insert(key, QJsonValue::fromVariant(value.toVariant()));
        records.insert(record->uid(), object);
    }
    return records;
}

// "key: copy value / source value" for each key whose values differ.
QStringList differences(const QJsonObject &copy, const QJsonObject &source)
{
    QStringList out;
    QStringList keys = copy.keys() + source.keys();
    keys.removeDuplicates();
    keys.sort();
    const auto text = [](const QJsonValue &v) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    };
    for (const QString &key : keys)
        if (copy.value(key) != source.value(key))
            out << key + QStringLiteral(": ") + text(copy.value(key)) + QStringLiteral(" / ") + text(source.value(key));
    return out;
}

tavrel::model::DocumentSchema *documentOf(KVTavrelLibrary &library, const QString &uid)
{
    for (auto *doc : library.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate()))
        if (doc->uid() == uid)
            return doc;
    return nullptr;
}

std::optional<QByteArray> fileOf(KVTavrelLibrary &library, const QString &assetUrl)
{
    const auto assets = library.libraryAssets();
    return offMain([assets, assetUrl] { return assets->qzAssetDataForUrl(assetUrl); });
}

// A sealed library with history: documents with files and originals, one
// edited after it was made, one archived and one soft-deleted.
struct SourceLibrary
{
    explicit SourceLibrary(const QString &name, bool sealed = true) : device(name)
    {
        LibrarySpec spec;
        if (sealed)
            spec.password = kSourcePassword;
        root = makeLibraryFolder(name + QStringLiteral("-lib"), spec);
        reopen();
        KVTavrelLibrary &lib = *opened.library;
        invoice = add(QStringLiteral("Invoice 2024-001"), "%PDF-1.4 invoice one", "scan of invoice one");
        receipt = add(QStringLiteral("Receipt 7"), "%PDF-1.4 receipt seven", std::nullopt);
        archived = add(QStringLiteral("Archived letter"), "%PDF-1.4 archived letter", std::nullopt);
        deleted = add(QStringLiteral("Deleted draft"), "%PDF-1.4 deleted draft", std::nullopt);
        documentOf(lib, invoice)->setTitle(QStringLiteral("Invoice 2024-001 (paid)"));
        documentOf(lib, invoice)->setReference(QStringLiteral("R-1"));
        documentOf(lib, archived)->setQzIsArchived(true);
        documentOf(lib, deleted)->setQzIsDeleted(true);
        lib.moc()->qzSaveAndHandleError();
        lib.sync()->waitForWrites();
    }

    void reopen()
    {
        opened = OpenedLibrary();
        opened = openLibrary(device, root, passwords());
    }

    QStringList passwords() const { return {kSourcePassword}; }
    KVTavrelLibrary &library() { return *opened.library; }

    QString add(const QString &title, const QByteArray &file, const std::optional<QByteArray> &original)
    {
        KVTavrelLibrary &lib = *opened.library;
        const auto assets = lib.libraryAssets();
        const auto store = [assets](const QByteArray &bytes, const QString &name) {
            return offMain([=] {
                return assets->qzAssetStoreInLibrary(bytes, name, QStringLiteral("application/pdf"), std::nullopt);
            });
        };
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(lib.moc().get());
        doc->setTitle(title);
        doc->setAsset(*store(file, title + QStringLiteral(".pdf")));
        if (original)
            doc->setAssetOriginal(*store(*original, title + QStringLiteral(" original.pdf")));
        lib.moc()->qzSaveAndHandleError();
        lib.sync()->waitForWrites();
        files.insert(doc->uid(), file);
        if (original)
            originals.insert(doc->uid(), *original);
        return doc->uid();
    }

    Device device;
    QString root;
    OpenedLibrary opened;
    QString invoice, receipt, archived, deleted;
    QMap<QString, QByteArray> files;
    QMap<QString, QByteArray> originals;
};

bool holdsPlainText(const QString &root, const QByteArray &text)
{
    for (const QString &file : filesBelow(root)) {
        QFile f(QDir(root).filePath(file));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

// The copy opened on a device of its own, with the checks every copy passes:
// ready, verified, the live records of the source with their values, the
// soft-deleted one absent and each carried file with its bytes.
void expectOpensAsCopyOf(SourceLibrary &source, const QString &place, const std::optional<QString> &password,
                         bool withOriginals)
{
    Device reader(QStringLiteral("copy-reader"));
    OpenedLibrary copy = openLibrary(reader, place, password ? QStringList{*password} : QStringList{});
    ASSERT_FALSE(copy.readError);
    ASSERT_TRUE(copy.library->isReady());
    EXPECT_EQ(copy.window->prompts, password ? 1 : 0);

    const auto verified = verifyLibrary(*copy.library);
    EXPECT_TRUE(verified.passed()) << "missing " << verified.missingAssets.size() << ", orphaned "
                                   << verified.orphanedAssets.size() << ", errors " << verified.transactionErrors
                                   << ", hashes " << verified.hashMismatches << ", unreadable "
                                   << verified.unreadableFiles;

    const auto expected = liveRecords(source.library());
    const auto actual = liveRecords(*copy.library);
    EXPECT_FALSE(actual.contains(source.deleted));
    EXPECT_TRUE(actual.contains(source.archived));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        // This device's own settings record is made afresh by the reader.
        if (it.value().value(QStringLiteral("_type")) == QLatin1String("local"))
            continue;
        ASSERT_TRUE(actual.contains(it.key())) << it.key().toStdString();
        EXPECT_TRUE(differences(actual.value(it.key()), it.value()).isEmpty())
            << it.key().toStdString() << ": " << differences(actual.value(it.key()), it.value()).join(QLatin1Char('\n')).toStdString();
    }
    for (auto it = source.files.constBegin(); it != source.files.constEnd(); ++it) {
        if (it.key() == source.deleted)
            continue;
        tavrel::model::DocumentSchema *doc = documentOf(*copy.library, it.key());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(fileOf(*copy.library, doc->asset()), it.value()) << doc->title().toStdString();
        if (source.originals.contains(it.key()) && withOriginals) {
            EXPECT_EQ(fileOf(*copy.library, doc->assetOriginal()), source.originals.value(it.key()));
        } else if (source.originals.contains(it.key())) {
            EXPECT_TRUE(doc->assetOriginal().isEmpty());
        }
    }
}

} // namespace

// ---------------------------------------------------------------- full copy of an open library

struct FullCopyCase
{
    const char *name;
    std::optional<QString> password;
    friend void PrintTo(const FullCopyCase &c, std::ostream *os) { *os << c.name; }
};

class FullCopyOfSealedLibrary : public ::testing::TestWithParam<FullCopyCase>
{
};

TEST_P(FullCopyOfSealedLibrary, OpensAsALibraryWithTheWholeHistory)
{
    installAlerts();
    SourceLibrary source(QStringLiteral("full-") + QString::fromLatin1(GetParam().name));
    const QString place = newPlace(QStringLiteral("full-copy"));
    const auto storage = source.library().storage();
    const FullCopyOptions options{false, GetParam().password};
    const FullCopyReport report = offMain([&] { return tavrel::create::writeFullCopy(*storage, place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_EQ(report.skippedTotal(), 0);
    EXPECT_TRUE(report.repairedAssets.isEmpty());

    // Every transaction file of the source, renumbered under the same clients.
    EXPECT_EQ(transactionFiles(place).size(), transactionFiles(source.root).size());
    const auto sourceInfo = tavrel::storage::readInfoFile(std::optional<QString>(source.root));
    const auto copyInfo = tavrel::storage::readInfoFile(std::optional<QString>(place));
    ASSERT_TRUE(sourceInfo && copyInfo);
    // An unsealed copy of a sealed library is a workspace of its own: a
    // device that knows the source sealed refuses it without its block.
    EXPECT_EQ(copyInfo->workspaceId == sourceInfo->workspaceId, GetParam().password.has_value());
    EXPECT_EQ(copyInfo->encryption.has_value(), GetParam().password.has_value());
    if (copyInfo->encryption) {
        EXPECT_NE(copyInfo->encryption->salt, sourceInfo->encryption->salt);
    }
    EXPECT_EQ(holdsPlainText(place, "receipt seven"), !GetParam().password);

    expectOpensAsCopyOf(source, place, GetParam().password, true);
}

INSTANTIATE_TEST_SUITE_P(Copy, FullCopyOfSealedLibrary,
                         ::testing::Values(FullCopyCase{"Unsealed", std::nullopt},
                                           FullCopyCase{"ResealedWithNewPassword", kCopyPassword}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- stripped copy of an open library

struct StrippedCopyCase
{
    const char *name;
    std::optional<QString> password;
    bool stripOriginals;
    friend void PrintTo(const StrippedCopyCase &c, std::ostream *os) { *os << c.name; }
};

class StrippedCopyOfSealedLibrary : public ::testing::TestWithParam<StrippedCopyCase>
{
};

TEST_P(StrippedCopyOfSealedLibrary, CarriesEveryLiveRecordAndNoHistory)
{
    installAlerts();
    SourceLibrary source(QStringLiteral("stripped-") + QString::fromLatin1(GetParam().name));
    const QString place = newPlace(QStringLiteral("stripped-copy"));
    const StrippedCopyOptions options{GetParam().stripOriginals, GetParam().password};
    const StrippedCopyReport report =
        offMain([&] { return tavrel::create::writeStrippedCopy(source.library(), place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_TRUE(report.unreadableFiles.isEmpty()) << report.unreadableFiles.join(QLatin1Char('\n')).toStdString();

    // One first transaction under one new client: no history.
    const QStringList transactions = transactionFiles(place);
    ASSERT_EQ(transactions.size(), 1) << transactions.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(transactions.first().endsWith(QLatin1String("/1/0.dat")));
    const auto copyInfo = tavrel::storage::readInfoFile(std::optional<QString>(place));
    const auto sourceInfo = tavrel::storage::readInfoFile(std::optional<QString>(source.root));
    ASSERT_TRUE(copyInfo && sourceInfo);
    EXPECT_NE(copyInfo->workspaceId, sourceInfo->workspaceId);
    EXPECT_EQ(copyInfo->encryption.has_value(), GetParam().password.has_value());
    EXPECT_EQ(holdsPlainText(place, "receipt seven"), !GetParam().password);
    EXPECT_FALSE(holdsPlainText(place, "deleted draft"));

    expectOpensAsCopyOf(source, place, GetParam().password, !GetParam().stripOriginals);
}

INSTANTIATE_TEST_SUITE_P(Copy, StrippedCopyOfSealedLibrary,
                         ::testing::Values(StrippedCopyCase{"ResealedWithOriginals", kCopyPassword, false},
                                           StrippedCopyCase{"UnsealedWithoutOriginals", std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.name); });
