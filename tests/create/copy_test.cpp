/*
 * Makes full and stripped copies of small libraries and checks what arrives at the new place. Most
 * tests build a source library, have writeFullCopy or writeStrippedCopy write to a place, look at
 * the report and the raw files, and end in expectOpensAsCopyOf, which opens the copy on another
 * device and compares records and file bytes. The chain and damage tests instead write a library
 * folder by hand and give the copy a bare storage, so that they choose the indexes, checksums and
 * device ids themselves. Refused and failed copies are checked for what they leave behind, in the
 * source and at the place.
 */
#include "copyfixture.h"

#include "create/copytarget.h"
#include "create/fullcopy.h"
#include "create/strippedcopy.h"

#include "common/smalldisk.h"
#include "foundation/qzid.h"
#include "model/records/baseschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/recordform.h"
#include "storage/assetinfo.h"
#include "storage/libraryverification.h"
#include "storage/qzcrypto.h"
#include "storage/qzfileio.h"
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

using namespace copytest;

namespace {

// The copy opened on a device of its own, with the checks every copy passes:
// ready, verified, the live records of the source with their values, the
// soft-deleted one absent and each carried file with its bytes.
// expected: the records to find, when not those the source's own
// installation shows.
void expectOpensAsCopyOf(SourceLibrary &source, const QString &place, const std::optional<QString> &password,
                         bool withOriginals, const std::optional<QMap<QString, QJsonObject>> &expectedRecords = std::nullopt)
{
    // An unsealed copy is opened with an empty password list and must not prompt; a sealed one
    // must prompt exactly once and accept the password it was written with.
    Device reader(QStringLiteral("copy-reader"));
    OpenedLibrary copy = openLibrary(reader, place, password ? QStringList{*password} : QStringList{});
    // A failed ASSERT returns from this helper alone, not from the test that called it, so
    // whatever the caller does after the call still runs.
    ASSERT_FALSE(copy.readError);
    ASSERT_TRUE(copy.library->isReady());
    EXPECT_EQ(copy.window->prompts, password ? 1 : 0);

    const auto verified = verifyLibrary(*copy.library);
    EXPECT_TRUE(verified.passed()) << "missing " << verified.missingAssets.size() << ", orphaned "
                                   << verified.orphanedAssets.size() << ", errors " << verified.transactionErrors
                                   << ", hashes " << verified.hashMismatches << ", unreadable "
                                   << verified.unreadableFiles;

    // value_or evaluates its argument even when expectedRecords is set, so the source's library
    // must be open whichever records the caller wants compared.
    const auto expected = expectedRecords.value_or(liveRecords(source.library()));
    const auto actual = liveRecords(*copy.library);
    // Checked by id on its own, since the loop below walks the expected records and would not
    // notice one that the copy has beyond them.
    EXPECT_FALSE(actual.contains(source.deleted));
    EXPECT_TRUE(actual.contains(source.archived));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        // This device's own settings record is made afresh by the reader.
        if (it.value().value(QStringLiteral("_type")) == QLatin1String("local"))
            continue;
        // value() gives an empty object for an absent key, so presence is asserted first; a lost
        // record then stops with its id instead of a list of differences against nothing.
        ASSERT_TRUE(actual.contains(it.key())) << it.key().toStdString();
        EXPECT_TRUE(differences(actual.value(it.key()), it.value()).isEmpty())
            << it.key().toStdString() << ": " << differences(actual.value(it.key()), it.value()).join(QLatin1Char('\n')).toStdString();
    }
    // source.files maps a record id to the bytes its document must yield. The soft-deleted
    // document still has an entry there, which is skipped because the copy shows no such record.
    for (auto it = source.files.constBegin(); it != source.files.constEnd(); ++it) {
        if (it.key() == source.deleted)
            continue;
        tavrel::model::DocumentSchema *doc = documentOf(*copy.library, it.key());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(fileOf(*copy.library, doc->asset()), it.value()) << doc->title().toStdString();
        // Three cases: an original that was to be carried must have the same bytes, one that was
        // stripped must leave an empty URL in the record, and a document that had no original is
        // not looked at further.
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
    // Becomes the last part of the test's name through the suite's name generator, so it has to be
    // unique within a suite and made of letters and digits.
    const char *name;
    // The copy's password, not the source's; without a value the copy is written unsealed.
    std::optional<QString> password;
    // googletest finds this by argument lookup and prints the case by its name instead of dumping
    // the bytes of the struct.
    friend void PrintTo(const FullCopyCase &c, std::ostream *os) { *os << c.name; }
};

// Holds no state; a class per kind of source lets the same FullCopyCase type drive separate suites
// with their own expectations.
class FullCopyOfSealedLibrary : public ::testing::TestWithParam<FullCopyCase>
{
};

TEST_P(FullCopyOfSealedLibrary, OpensAsALibraryWithTheWholeHistory)
{
    SourceLibrary source(QStringLiteral("full-") + QString::fromLatin1(GetParam().name));
    const QString place = newPlace(QStringLiteral("full-copy"));
    const auto storage = source.library().storage();
    // The first member is the repair mode, off here: an undamaged source must be copied whole
    // without it, so nothing may be reported as skipped or repaired below.
    const FullCopyOptions options{false, GetParam().password};
    const FullCopyReport report = offMain([&] { return tavrel::create::writeFullCopy(*storage, place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_EQ(report.skippedTotal(), 0);
    EXPECT_TRUE(report.repairedAssets.isEmpty());

    // Every transaction file of the source, renumbered under the same clients.
    EXPECT_EQ(transactionFiles(place).size(), transactionFiles(source.root).size());
    // Both info files are read straight from disk, without opening either library, so the checks
    // on workspace and sealing do not depend on a reader's password or cache.
    const auto sourceInfo = tavrel::storage::readInfoFile(std::optional<QString>(source.root));
    const auto copyInfo = tavrel::storage::readInfoFile(std::optional<QString>(place));
    ASSERT_TRUE(sourceInfo && copyInfo);
    // An unsealed copy of a sealed library is a workspace of its own: a
    // device that knows the source sealed refuses it without its block.
    EXPECT_EQ(copyInfo->workspaceId == sourceInfo->workspaceId, GetParam().password.has_value());
    // Comparing two truth values covers both directions in one line: a password must lead to a
    // sealed copy, and no password to one without the encryption block.
    EXPECT_EQ(copyInfo->encryption.has_value(), GetParam().password.has_value());
    if (copyInfo->encryption) {
        // Resealing must make a new salt, even though the workspace id stays. Reading the source's
        // salt relies on this suite's source being sealed.
        EXPECT_NE(copyInfo->encryption->salt, sourceInfo->encryption->salt);
    }
    // The phrase is text of the source library. It must be found in the files of an unsealed copy
    // and must not be found in a sealed one, which shows that the contents, and not just the info
    // file, follow the password.
    EXPECT_EQ(holdsPlainText(place, "receipt seven"), !GetParam().password);

    expectOpensAsCopyOf(source, place, GetParam().password, true);
}

INSTANTIATE_TEST_SUITE_P(Copy, FullCopyOfSealedLibrary,
                         ::testing::Values(FullCopyCase{"Unsealed", std::nullopt},
                                           FullCopyCase{"ResealedWithNewPassword", kCopyPassword}),
                         [](const auto &info) { return std::string(info.param.name); });

// The same two password choices as for the sealed source, but with the source made plain by the
// false passed to SourceLibrary, which turns the workspace rule round.
class FullCopyOfPlainLibrary : public ::testing::TestWithParam<FullCopyCase>
{
};

// The copy, sealed or not, leaves the library it was made from as it was: a
// device that wrote or opened a sealed copy still opens the unsealed source,
// which a sealed copy under the source's workspace would have it refuse as a
// library whose sealing was taken away.
TEST_P(FullCopyOfPlainLibrary, OpensAndLeavesTheSourceOpenable)
{
    SourceLibrary source(QStringLiteral("plain-full-") + QString::fromLatin1(GetParam().name), false);
    const QString place = newPlace(QStringLiteral("plain-full-copy"));
    const auto storage = source.library().storage();
    const FullCopyOptions options{false, GetParam().password};
    const FullCopyReport report = offMain([&] { return tavrel::create::writeFullCopy(*storage, place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();

    const auto sourceInfo = tavrel::storage::readInfoFile(std::optional<QString>(source.root));
    const auto copyInfo = tavrel::storage::readInfoFile(std::optional<QString>(place));
    ASSERT_TRUE(sourceInfo && copyInfo);
    EXPECT_FALSE(sourceInfo->encryption.has_value());
    EXPECT_EQ(copyInfo->encryption.has_value(), GetParam().password.has_value());
    // The mirror image of the sealed source's check. Taken together, the copy keeps the workspace
    // id when its sealing state equals the source's and gets a new one when it differs: plain to
    // plain keeps it, plain to sealed does not.
    EXPECT_EQ(copyInfo->workspaceId == sourceInfo->workspaceId, !GetParam().password.has_value());
    EXPECT_EQ(holdsPlainText(place, "receipt seven"), !GetParam().password);
    expectOpensAsCopyOf(source, place, GetParam().password, true);

    // Has to come after the copy was written and opened, since the test is about what those two
    // steps leave behind for the source.
    source.reopen();
    // The message dereferences readError, which is fine because googletest evaluates the streamed
    // part only when the assertion fails, that is when there is an error to describe.
    ASSERT_FALSE(source.opened.readError) << source.opened.readError->description().toStdString();
    EXPECT_TRUE(source.library().isReady());
    EXPECT_EQ(source.opened.window->prompts, 0);
}

INSTANTIATE_TEST_SUITE_P(Copy, FullCopyOfPlainLibrary,
                         ::testing::Values(FullCopyCase{"Unsealed", std::nullopt},
                                           FullCopyCase{"SealedWithAPassword", kCopyPassword}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- full copy of a library with a restated file

struct RestatedCopyCase
{
    const char *name;
    // Applies to both ends: it seals the source and also decides whether the copy gets a password,
    // so sealing does not change between the two in this suite.
    bool sealed;
    bool repairMode;
    friend void PrintTo(const RestatedCopyCase &c, std::ostream *os) { *os << c.name; }
};

class FullCopyOfRestatedLibrary : public ::testing::TestWithParam<RestatedCopyCase>
{
};

// A sync client changed bytes of one of the installation's transaction
// files; the installation, opening the library again, restated it in a new
// file. The copy carries the library as every reader sees it: it opens,
// passes the verification with nothing to restate and has the same records.
TEST_P(FullCopyOfRestatedLibrary, OpensWithTheRecordsTheSourceShows)
{
    // The order matters: the client id is read while the library is open, then the library is
    // closed and its handles dropped, and only then is the file changed, so that the damage is met
    // by a fresh opening.
    const RestatedCopyCase &c = GetParam();
    SourceLibrary source(QStringLiteral("restated-") + QString::fromLatin1(c.name), c.sealed);
    const QString client = source.library().sync()->config().localClientId;
    source.library().close();
    source.opened = OpenedLibrary();
    const auto ownFile = [&](int index) {
        return source.root + QStringLiteral("/transactions/") + client + QStringLiteral("/1/") + QString::number(index)
               + QStringLiteral(".dat");
    };
    // With index 2 present, the damaged index 1 has files on both sides of it, so the copy has to
    // close a hole inside the chain and not just shorten its end.
    ASSERT_TRUE(QFileInfo::exists(ownFile(2)));
    QByteArray bytes = testsupport::fileBytes(ownFile(1));
    ASSERT_GT(bytes.size(), 40);
    // Flips the lowest bit of one byte near the end and keeps the length: in a file of 100 bytes,
    // byte 80 would go from 0x41 to 0x40. An XOR with 1 cannot leave the byte as it was, and the
    // size check above keeps the position well inside the file.
    const qsizetype at = bytes.size() - 20;
    bytes[at] = char(bytes[at] ^ 0x01);
    tavrel::storage::qzAtomicWriteFile(ownFile(1), bytes);

    source.reopen();
    ASSERT_TRUE(source.opened.library && source.library().isReady());
    // Restating happens while the event loop runs after the opening, so the verification is
    // repeated until it passes and names one restated file. The limit is 20 seconds instead of the
    // default five.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto verified = verifyLibrary(source.library());
        return verified.passed() && verified.restatedFiles.size() == 1;
    }, 20000));
    // Counted after the wait so that the restating file is included: three files before the damage
    // make four here, and the copy must then hold three.
    const int sourceFiles = int(transactionFiles(source.root).size());

    const QString place = newPlace(QStringLiteral("restated-copy"));
    const auto storage = source.library().storage();
    const std::optional<QString> password = c.sealed ? std::optional(kCopyPassword) : std::nullopt;
    const FullCopyOptions options{c.repairMode, password};
    const FullCopyReport report = offMain([&] { return tavrel::create::writeFullCopy(*storage, place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_EQ(report.skippedTotal(), 0);
    // Every file but the damaged one, whose changes the restating file holds.
    EXPECT_EQ(int(transactionFiles(place).size()), sourceFiles - 1);

    // The restating file's lines stamp what they change with its time on
    // every installation but the writer: the copy reads as those do.
    Device other(QStringLiteral("restated-source-reader"));
    OpenedLibrary reader = openLibrary(other, source.root, source.passwords());
    ASSERT_TRUE(reader.library && reader.library->isReady());
    int runs = 0;
    // The predicate is false when first asked and true the second time, so the wait cannot end on
    // the first look at a library that has just been opened.
    ASSERT_TRUE(syncUntil(*reader.library, [&] { return ++runs > 1; }));
    // Taken out as JSON before the reader is closed, so the comparison below no longer needs that
    // library. The source itself stays open, as the helper requires.
    const auto expected = liveRecords(*reader.library);
    reader.library->close();
    expectOpensAsCopyOf(source, place, password, true, expected);
}

// Sealing and repair mode in all four combinations, with the same expectations for each: a
// restated file is no gap, so repair mode must neither be needed nor count anything as skipped.
INSTANTIATE_TEST_SUITE_P(Copy, FullCopyOfRestatedLibrary,
                         ::testing::Values(RestatedCopyCase{"Plain", false, false},
                                           RestatedCopyCase{"PlainRepairMode", false, true},
                                           RestatedCopyCase{"Sealed", true, false},
                                           RestatedCopyCase{"SealedRepairMode", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- stripped copy of an open library

struct StrippedCopyCase
{
    const char *name;
    std::optional<QString> password;
    // Leaves out the files behind assetOriginal; the documents and their current files are still
    // carried.
    bool stripOriginals;
    friend void PrintTo(const StrippedCopyCase &c, std::ostream *os) { *os << c.name; }
};

class StrippedCopyOfSealedLibrary : public ::testing::TestWithParam<StrippedCopyCase>
{
};

// Where a full copy is compared with the source file by file, a stripped one must consist of a
// single transaction, so its raw files are checked for the absence of everything older.
TEST_P(StrippedCopyOfSealedLibrary, CarriesEveryLiveRecordAndNoHistory)
{
    SourceLibrary source(QStringLiteral("stripped-") + QString::fromLatin1(GetParam().name));
    const QString place = newPlace(QStringLiteral("stripped-copy"));
    const StrippedCopyOptions options{GetParam().stripOriginals, GetParam().password};
    // Takes the open library and not its storage, as the full copy does: the live records are what
    // gets written.
    const StrippedCopyReport report =
        offMain([&] { return tavrel::create::writeStrippedCopy(source.library(), place, options); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_TRUE(report.unreadableFiles.isEmpty()) << report.unreadableFiles.join(QLatin1Char('\n')).toStdString();

    // One first transaction under one new client: no history.
    const QStringList transactions = transactionFiles(place);
    // Asserted, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(transactions.size(), 1) << transactions.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(transactions.first().endsWith(QLatin1String("/1/0.dat")));
    const auto copyInfo = tavrel::storage::readInfoFile(std::optional<QString>(place));
    const auto sourceInfo = tavrel::storage::readInfoFile(std::optional<QString>(source.root));
    ASSERT_TRUE(copyInfo && sourceInfo);
    // Unlike the full copy, whose id depends on the sealing, a stripped copy gets a workspace of
    // its own in both cases.
    EXPECT_NE(copyInfo->workspaceId, sourceInfo->workspaceId);
    EXPECT_EQ(copyInfo->encryption.has_value(), GetParam().password.has_value());
    EXPECT_EQ(holdsPlainText(place, "receipt seven"), !GetParam().password);
    // Text of the soft-deleted record. In the unsealed copy the phrase checked above is readable,
    // so this one would be too if the record had been carried along.
    EXPECT_FALSE(holdsPlainText(place, "deleted draft"));

    // The flag is inverted, since the helper asks whether originals were kept and the option
    // whether they were dropped.
    expectOpensAsCopyOf(source, place, GetParam().password, !GetParam().stripOriginals);
}

INSTANTIATE_TEST_SUITE_P(Copy, StrippedCopyOfSealedLibrary,
                         ::testing::Values(StrippedCopyCase{"ResealedWithOriginals", kCopyPassword, false},
                                           StrippedCopyCase{"UnsealedWithoutOriginals", std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- places a copy must not take

namespace {

enum class CopyKind { full, stripped };

// One attempt that must be refused, either for where the copy would go or for its password.
struct RefusedPlace
{
    const char *name;
    CopyKind kind;
    // The place, from the library's root.
    std::function<QString(const QString &root)> place;
    std::optional<QString> password;
    friend void PrintTo(const RefusedPlace &c, std::ostream *os) { *os << c.name; }
};

// Puts the link in a folder of its own, so the returned path does not lie below the root as text;
// a refusal then depends on resolving the link and not on comparing path prefixes.
QString linkTo(const QString &root)
{
    const QString link = QDir(testsupport::freshDir(QStringLiteral("link"))).filePath(QStringLiteral("Linked"));
    QFile::link(root, link);
    return link;
}

// Hides that a full copy works on the storage and a stripped one on the library, so a table row
// needs nothing but its kind. The error text is handed out on success as well, and error must
// point to a string.
bool runCopy(CopyKind kind, SourceLibrary &source, const QString &place, const std::optional<QString> &password,
             QString *error)
{
    if (kind == CopyKind::full) {
        const auto storage = source.library().storage();
        const FullCopyReport report = offMain(
            [&] { return tavrel::create::writeFullCopy(*storage, place, FullCopyOptions{false, password}); });
        *error = report.error;
        return report.succeeded;
    }
    const StrippedCopyReport report = offMain([&] {
        return tavrel::create::writeStrippedCopy(source.library(), place, StrippedCopyOptions{false, password});
    });
    *error = report.error;
    return report.succeeded;
}

} // namespace

class CopyRefusesPlace : public ::testing::TestWithParam<RefusedPlace>
{
};

// The place is emptied before a copy is written there; a place that is or
// holds the library would take the library with it.
TEST_P(CopyRefusesPlace, BeforeAnythingIsWritten)
{
    SourceLibrary source(QStringLiteral("refuse-") + QString::fromLatin1(GetParam().name), false);
    // Worked out before the listings below, so that a folder made on the way, such as the one
    // linkTo puts its link in, is not taken for something the copy left behind.
    const QString place = GetParam().place(source.root);
    const QString parent = QFileInfo(source.root).absolutePath();
    const QStringList libraryBefore = filesBelow(source.root);
    const QStringList parentBefore = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Some places exist beforehand, such as the library itself, and others do not, such as a
    // folder inside it. A refusal must neither remove the former nor create the latter, so the
    // state is compared with itself.
    const bool placeExisted = QFileInfo::exists(place);

    QString error;
    EXPECT_FALSE(runCopy(GetParam().kind, source, place, GetParam().password, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QFileInfo::exists(place), placeExisted);
    EXPECT_EQ(filesBelow(source.root).join(QLatin1Char(' ')), libraryBefore.join(QLatin1Char(' ')));
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(' ')),
              parentBefore.join(QLatin1Char(' ')));
    // The listings compare names alone; the verification also reads the contents, so a file
    // emptied or rewritten under its old name would show here.
    EXPECT_TRUE(verifyLibrary(source.library()).passed());
}

// The places are functions because the table is built before any test has a library root; each is
// called in the test body. The last two rows use an ordinary new place, so that their
// nine-character passwords are the only ground for refusal.
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyRefusesPlace,
    ::testing::Values(
        RefusedPlace{"FullOntoTheLibrary", CopyKind::full, [](const QString &root) { return root; }, std::nullopt},
        RefusedPlace{"StrippedOntoTheLibrary", CopyKind::stripped, [](const QString &root) { return root; },
                     std::nullopt},
        RefusedPlace{"FullInsideTheLibrary", CopyKind::full,
                     [](const QString &root) { return root + QStringLiteral("/assets/Copy"); }, std::nullopt},
        RefusedPlace{"StrippedInsideTheLibrary", CopyKind::stripped,
                     [](const QString &root) { return root + QStringLiteral("/Copy"); }, std::nullopt},
        RefusedPlace{"FullOntoTheFolderHoldingIt", CopyKind::full,
                     [](const QString &root) { return QFileInfo(root).absolutePath(); }, std::nullopt},
        RefusedPlace{"StrippedOntoTheFolderHoldingIt", CopyKind::stripped,
                     [](const QString &root) { return QFileInfo(root).absolutePath(); }, std::nullopt},
        RefusedPlace{"FullThroughALinkToTheLibrary", CopyKind::full, linkTo, std::nullopt},
        RefusedPlace{"StrippedIntoALinkToTheLibrary", CopyKind::stripped,
                     [](const QString &root) { return linkTo(root) + QStringLiteral("/Copy"); }, std::nullopt},
        RefusedPlace{"FullSealedWithAShortPassword", CopyKind::full,
                     [](const QString &) { return newPlace(QStringLiteral("short")); }, QStringLiteral("123456789")},
        RefusedPlace{"StrippedSealedWithAShortPassword", CopyKind::stripped,
                     [](const QString &) { return newPlace(QStringLiteral("short")); }, QStringLiteral("abcdefghi")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- chains of the full copy

namespace {

// Two client ids that differ in their last character alone, so that a mix-up between the chains of
// a copy shows in the counts per client.
const QString kClientA = QStringLiteral("0000000000000000000000000a");
const QString kClientB = QStringLiteral("0000000000000000000000000b");

// A plain library folder whose clients hold transaction files at the given
// indexes, each with one tag record and its own device id.
QString folderWithChains(const QString &name, const QMap<QString, QList<qint64>> &chains)
{
    // Writes the files directly instead of through a library, which lets a chain have gaps or
    // start late. Both this storage and the ones reading the folder later set the same extension,
    // so they agree on the file names.
    const QString root = makeLibraryFolder(name);
    QzStorageSystem storage(root);
    storage.setFileExtension(QStringLiteral(".dat"));
    for (auto it = chains.constBegin(); it != chains.constEnd(); ++it) {
        for (const qint64 index : it.value()) {
            // The index goes into id and title, so each file's record can be told apart. The busy
            // mark is there to be dropped: the copy's lines must come without it.
            const QJsonObject line{{QStringLiteral("_type"), QStringLiteral("tag")},
                                   {QStringLiteral("_id"), it.key() + QString::number(index)},
                                   {QStringLiteral("title"), QStringLiteral("Tag %1").arg(index)},
                                   {QStringLiteral("busy"), true}};
            // The third argument, "p", is no checksum, so the links expected in the copy cannot
            // have been taken over from here. The device id carries the index, which later tells
            // which source file became the copy's first.
            storage.write(storage.numberedPath(QStringLiteral("transactions"), it.key(), index),
                          tavrel::sync::buildTransactionData({line}, 1700000000 + index, QStringLiteral("p"),
                                                             QStringLiteral("device-%1").arg(index)));
        }
    }
    return root;
}

// Reads one transaction file of a copy by client and index. An absent file gives a default result
// with no lines and leaves storedChecksum untouched; the chain test uses that to see where a chain
// ends.
tavrel::storage::QzTransactionFile copiedFile(const QString &place, const QString &client, qint64 index,
                                              QString *storedChecksum = nullptr)
{
    QzStorageSystem storage(place);
    storage.setFileExtension(QStringLiteral(".dat"));
    const auto stored = storage.readRaw(storage.numberedPath(QStringLiteral("transactions"), client, index), true);
    if (!stored)
        return {};
    // Taken over the bytes as stored, before parsing, because that is the value the next file in
    // the chain has to name.
    if (storedChecksum)
        *storedChecksum = tavrel::storage::qzChecksumText(*stored);
    return tavrel::storage::parseTransactionFile(*stored, true);
}

struct ChainCase
{
    const char *name;
    // Source indexes per client, in ascending order; the first entry is also used to work out
    // which device id the copy must keep.
    QMap<QString, QList<qint64>> chains;
    bool repairMode;
    bool succeeds;
    // Files expected per client in the copy. This and skipped are looked at only when the copy is
    // expected to succeed.
    QMap<QString, int> copied;
    // Absent indexes between the files of a chain: for 0, 1, 4 they are 2 and 3, so two. Indexes
    // absent before the first file do not count, so 3, 4 gives zero.
    int skipped;
    friend void PrintTo(const ChainCase &c, std::ostream *os) { *os << c.name; }
};

} // namespace

class FullCopyChains : public ::testing::TestWithParam<ChainCase>
{
};

// The end of a chain is found past the last file that exists, not at the first hole: for 0, 1, 4 a
// plain copy must fail over the missing indexes, and a repairing one must go on to 4.
TEST_P(FullCopyChains, EndAtTheFirstAbsentIndexAfterTheLastFile)
{
    const ChainCase &c = GetParam();
    const QString root = folderWithChains(QStringLiteral("chains-") + QString::fromLatin1(c.name), c.chains);
    QzStorageSystem source(root);
    source.setFileExtension(QStringLiteral(".dat"));
    const QString place = newPlace(QStringLiteral("chains-copy"));
    const FullCopyReport report = tavrel::create::writeFullCopy(source, place, FullCopyOptions{c.repairMode, {}});
    ASSERT_EQ(report.succeeded, c.succeeds) << report.error.toStdString();
    // After a failure the text is all there is to check; the links and counts below make sense
    // only for a finished copy.
    if (!c.succeeds) {
        EXPECT_TRUE(report.error.contains(QLatin1String("missing"))) << report.error.toStdString();
        return;
    }
    EXPECT_EQ(report.copiedTransactions, c.copied);
    EXPECT_EQ(report.skippedTransactions, c.skipped);

    // Renumbered without gaps, each chain anchored on the copy's info file
    // and tied file to file; the first file keeps the first found's device.
    const auto anchor = QzStorageSystem(place).infoFileChecksum();
    // Walks each copied chain by its new numbers. Source files 0, 1 and 4 must be found at 0, 1
    // and 2: the first names the checksum of the info file, the second that of the first file's
    // stored bytes, the third that of the second's.
    for (auto it = c.copied.constBegin(); it != c.copied.constEnd(); ++it) {
        QString previous = *anchor;
        for (qint64 index = 0; index < it.value(); ++index) {
            QString stored;
            const auto file = copiedFile(place, it.key(), index, &stored);
            EXPECT_EQ(file.header.p, previous) << it.key().toStdString() << " " << index;
            // The device id belongs in the first file of a chain alone, although every source file
            // was written with one.
            EXPECT_EQ(file.header.did.has_value(), index == 0);
            ASSERT_EQ(file.lines.size(), 1u);
            EXPECT_FALSE(file.lines.front().toObject().contains(QStringLiteral("busy")));
            // Moved on only after the checks, so that each file is compared with its predecessor
            // and not with itself.
            previous = stored;
        }
        // For a source of 3 and 4 the copy's file 0 comes from index 3, so it must say device-3
        // and not device-0.
        EXPECT_EQ(copiedFile(place, it.key(), 0).header.did,
                  QStringLiteral("device-%1").arg(c.chains.value(it.key()).first()));
        // The index just past the expected count must be free: with three files copied, nothing
        // may be found at 3.
        EXPECT_TRUE(copiedFile(place, it.key(), it.value()).lines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copy, FullCopyChains,
    ::testing::Values(
        // Plain copies of complete chains succeed; every client is copied.
        ChainCase{"PlainCompleteChains", {{kClientA, {0, 1, 2}}, {kClientB, {0}}}, false, true,
                  {{kClientA, 3}, {kClientB, 1}}, 0},
        ChainCase{"PlainGapFails", {{kClientA, {0, 1, 4}}}, false, false, {}, 0},
        ChainCase{"RepairGapIsClosed", {{kClientA, {0, 1, 4}}, {kClientB, {0, 1}}}, true, true,
                  {{kClientA, 3}, {kClientB, 2}}, 2},
        ChainCase{"RepairLeadingGapIsNotCounted", {{kClientA, {3, 4}}}, true, true, {{kClientA, 2}}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- damaged asset files

namespace {

// A plain library whose one document names a file whose stored bytes were
// changed after it was stored.
QString folderWithDamagedAsset(const QString &name, QString *key)
{
    const QString root = makeLibraryFolder(name);
    QzStorageSystem storage(root);
    storage.setFileExtension(QStringLiteral(".dat"));
    const QByteArray stored = "%PDF-1.4 the bytes as stored";
    // The URL is made from the bytes as they were, 28 of them, while the file written next holds
    // 31 others, so both the size and the checksum in the record are out of date.
    const AssetContent described(stored, QStringLiteral("Scan.pdf"), QStringLiteral("application/pdf"));
    const QString url = tavrel::storage::makeAssetUrl(kClientA, 0, described);
    storage.write(storage.numberedPath(QStringLiteral("assets"), kClientA, 0), "%PDF-1.4 the bytes now, damaged");
    const QJsonObject line{{QStringLiteral("_type"), QStringLiteral("document")},
                           {QStringLiteral("_id"), QStringLiteral("doc1")},
                           {QStringLiteral("asset"), url}};
    // Tied to the real checksum of the info file, so that the chain itself is in order and the
    // asset is the one thing that does not match.
    storage.write(storage.numberedPath(QStringLiteral("transactions"), kClientA, 0),
                  tavrel::sync::buildTransactionData({line}, 1700000000, storage.infoFileChecksum(), std::nullopt));
    *key = kClientA + QStringLiteral(".0");
    return root;
}

} // namespace

class FullCopyOfDamagedAsset : public ::testing::TestWithParam<bool>
{
};

// Bytes that no longer match their checksum get the checksum of the bytes
// only when the user asked for a repair, and the repair names them.
TEST_P(FullCopyOfDamagedAsset, ChecksumIsRefreshedOnlyInRepairMode)
{
    // One flag decides the whole outcome: without repair the copy must fail and name the asset by
    // client and index; with it the copy must succeed and list the same key as repaired.
    const bool repair = GetParam();
    QString key;
    const QString root = folderWithDamagedAsset(repair ? QStringLiteral("damaged-repair") : QStringLiteral("damaged-plain"), &key);
    QzStorageSystem source(root);
    source.setFileExtension(QStringLiteral(".dat"));
    const QString place = newPlace(QStringLiteral("damaged-copy"));
    const FullCopyReport report = tavrel::create::writeFullCopy(source, place, FullCopyOptions{repair, {}});
    if (!repair) {
        EXPECT_FALSE(report.succeeded);
        EXPECT_TRUE(report.error.contains(key)) << report.error.toStdString();
        EXPECT_TRUE(report.repairedAssets.isEmpty());
        return;
    }
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    EXPECT_EQ(report.repairedAssets, QStringList{key});
    // The repair has to reach the record, since the checksum is part of the asset URL inside the
    // transaction line; the URL is therefore read back from the copy's own file.
    const auto line = copiedFile(place, kClientA, 0).lines.at(0).toObject();
    const auto asset = tavrel::storage::assetInfoFromAssetUrl(line.value(QStringLiteral("asset")).toString());
    ASSERT_TRUE(asset);
    // Describes the bytes now on disk under the name and type from the copied URL, which gives the
    // checksum and size a repaired URL must hold.
    const AssetContent now("%PDF-1.4 the bytes now, damaged", asset->name, asset->type);
    EXPECT_EQ(asset->checksum, now.checksum);
    EXPECT_EQ(asset->size, now.size);
    auto copy = std::make_shared<QzStorageSystem>(place);
    copy->setFileExtension(QStringLiteral(".dat"));
    // Runs on the copy's storage without opening a library, and passes only if the rewritten
    // record, the asset file and the chain agree with one another.
    EXPECT_TRUE(tavrel::storage::verifyLibraryIntegrity(copy).passed());
}

INSTANTIATE_TEST_SUITE_P(Copy, FullCopyOfDamagedAsset, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Repair" : "Plain"; });

// ---------------------------------------------------------------- stripped copies that cannot carry everything

// The disk runs full half-way: nothing of the copy stays at the place.
TEST(StrippedCopyFailing, RemovesWhatItWrote)
{
    SourceLibrary source(QStringLiteral("stripped-full-disk"), false);
    QByteArray big(768 * 1024, '\0');
    // Fills the file with varying bytes: the first three are 0, 221 and 187. The product is worked
    // out in 64 bits because near the end it passes six thousand million, more than an int holds.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((qint64(i) * 7919) >> 3);
    source.add(QStringLiteral("Big scan"), big, std::nullopt);
    const QString mount = testsupport::freshDir(QStringLiteral("small-disk"));
    // The disk takes 256 KiB and the scan alone has 768, so the copy cannot fit however little the
    // other files need.
    testsupport::SmallDisk disk(mount, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString place = QDir(mount).filePath(QStringLiteral("Copy.tavrelhub"));
    // Listed after the big scan was added, so that the scan counts as part of the source that must
    // stay unchanged.
    const QStringList before = filesBelow(source.root);

    const StrippedCopyReport report = offMain(
        [&] { return tavrel::create::writeStrippedCopy(source.library(), place, StrippedCopyOptions{}); });
    EXPECT_FALSE(report.succeeded);
    EXPECT_FALSE(report.error.isEmpty());
    // The place itself must be gone, not just emptied, so that no half-written library is left to
    // be opened.
    EXPECT_FALSE(QFileInfo::exists(place));
    EXPECT_EQ(filesBelow(source.root).join(QLatin1Char(' ')), before.join(QLatin1Char(' ')));
}

// A document file that cannot be read is named in the report; the document
// is in the copy without it and the copy still verifies.
TEST(StrippedCopyUnreadableFile, IsReportedAndTheDocumentKept)
{
    SourceLibrary source(QStringLiteral("stripped-unreadable"), false);
    // The URL is copied out before the reopening below, as the document belongs to the library
    // opened now.
    const QString assetUrl = documentOf(source.library(), source.receipt)->asset();
    const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
    ASSERT_TRUE(info);
    // A fresh opening holds no file in its cache.
    source.reopen();
    QzStorageSystem files(source.root);
    files.setFileExtension(QStringLiteral(".dat"));
    // Removed after the reopening, so the opening still finds the file and the copy is the first
    // to need it. A second storage on the same root works out its path.
    ASSERT_TRUE(QFile::remove(files.fileUrl(files.numberedPath(QStringLiteral("assets"), info->clientId, info->index))));

    const QString place = newPlace(QStringLiteral("unreadable-copy"));
    const StrippedCopyReport report = offMain(
        [&] { return tavrel::create::writeStrippedCopy(source.library(), place, StrippedCopyOptions{}); });
    ASSERT_TRUE(report.succeeded) << report.error.toStdString();
    ASSERT_EQ(report.unreadableFiles.size(), 1);
    // Each entry starts with the document's title, by which a user would know it, followed by a
    // colon and further text.
    EXPECT_TRUE(report.unreadableFiles.first().startsWith(QLatin1String("Receipt 7: ")));

    Device reader(QStringLiteral("unreadable-reader"));
    OpenedLibrary copy = openLibrary(reader, place);
    ASSERT_TRUE(copy.library && copy.library->isReady());
    tavrel::model::DocumentSchema *receipt = documentOf(*copy.library, source.receipt);
    ASSERT_NE(receipt, nullptr);
    // The record must come without its asset URL; one that still named the lost file would make
    // the verification below report a missing asset.
    EXPECT_TRUE(receipt->asset().isEmpty());
    EXPECT_EQ(receipt->title(), QStringLiteral("Receipt 7"));
    EXPECT_TRUE(verifyLibrary(*copy.library).passed());
}
