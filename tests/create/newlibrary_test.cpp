/*
 * Creates libraries on a real disk through createNewLibrary and checks them from the outside in:
 * file names and raw bytes, then the decoded info file and transaction, then the records a device
 * gets when it opens the result. Failure tests cover a disk that fills up midway and a place that
 * is already taken. Smaller tests take the pieces one at a time: the first changes, the key names,
 * the delayed opening and the stored templates. The alert presenter and the opener are handed in
 * as arguments, so each test reads back what its own call reported or opened.
 */
#include "create/newlibrary.h"
#include "create/statecreate.h"

#include "support/libraryfixture.h"

#include "common/smalldisk.h"
#include "common/testsupport.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "model/context/deviceidentity.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "storage/qzcrypto.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>

namespace {

using tavrel::create::StateCreate;

// Used to create the sealed libraries, to unlock their bytes directly and to open them again, so
// all three must go on sharing one value.
const QString kPassword = QStringLiteral("correct horse battery staple");

// Swaps the process-wide default locale for the length of a test. Currency and tax rates follow
// that locale, so one left behind would change what later tests see. The tests declare it ahead of
// the StateCreate.
struct LocaleScope
{
    // The old default is read in the initializer list, which runs before the body replaces it.
    explicit LocaleScope(const QLocale &locale) : saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

// The opener the shell hands over, counting what it was handed.
struct OpenerScope
{
    // Shared because the lambda below holds its own reference: the list outlives this scope if a
    // scheduled opening fires late. It must stay declared before open, whose initializer copies
    // it.
    std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
    tavrel::create::QzLibraryOpener open = [opened = opened](const QUrl &url) { opened->append(url); };
};

// A file that cannot be opened gives the same empty result as an empty one, so callers comparing
// two files first have to check that there are bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relative paths of the files at any depth, sorted so that a whole library can be compared with
// one list. Hidden files count, as .info.json is one; folders are not listed.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

struct KindRow
{
    // Serves as the test name suffix, the scratch folder name and part of the device name, so it
    // has to be unique and limited to letters, digits and underscores.
    const char *name;
    const char *folderName;
    // Turns encryption on for the row and decides which form the info file and the stored
    // transaction must have.
    bool sealed;
};

class NewLibraryTest : public ::testing::TestWithParam<KindRow>
{
protected:
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
};

// Runs once for each row. The later stages lean on the earlier ones: the info file names the
// transaction's folder and carries what is needed to unlock it.
TEST_P(NewLibraryTest, WritesACompleteLibraryThatOpensWithItsRecords)
{
    const KindRow &row = GetParam();
    LocaleScope locale{QLocale(QStringLiteral("de_DE"))};
    OpenerScope opener;
    // Only the parent folder is prepared. The library's own path must not exist yet, because
    // createNewLibrary refuses a place that is taken.
    const QString path = testsupport::freshDir(QString::fromLatin1(row.name)) + QLatin1Char('/') +
                         QString::fromLatin1(row.folderName);
    StateCreate state;
    state.setUseEncryption(row.sealed);
    // Text in the fields counts only with encryption on.
    state.setPassword(kPassword);
    state.setPasswordConfirm(kPassword);

    // The returned optional holds the error, so nullopt means success.
    ASSERT_EQ(tavrel::create::createNewLibrary(path, state, opener.open, *alerts), std::nullopt);
    EXPECT_TRUE(alerts->records().empty());
    // Checked without running the event loop: the opener has to be called once, before
    // createNewLibrary returns.
    ASSERT_EQ(*opener.opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // Exactly the warning, both info files and the first transaction.
    const QByteArray infoBytes = readAll(path + QStringLiteral("/info.json"));
    // Without this, two missing files would compare as equal below.
    ASSERT_FALSE(infoBytes.isEmpty());
    EXPECT_EQ(readAll(path + QStringLiteral("/.info.json")), infoBytes);
    const std::optional<tavrel::storage::SyncInfoFile> info = tavrel::storage::SyncInfoFile::decode(infoBytes);
    ASSERT_TRUE(info);
    // The id is optional in the decoded file and is dereferenced on the next line.
    ASSERT_TRUE(info->createClientId);
    const QString clientId = *info->createClientId;
    EXPECT_EQ(clientId.size(), 26);
    EXPECT_EQ(info->workspaceId.size(), 26);
    EXPECT_NE(info->workspaceId, clientId);
    EXPECT_EQ(info->apiVersion, 5);
    EXPECT_EQ(info->workspaceType, QStringLiteral("tavrel2"));
    EXPECT_EQ(info->createDeviceId, tavrel::model::qzDeviceId());
    // The presence of the encryption entry is what marks a library as sealed, so a plain one must
    // not carry it.
    EXPECT_EQ(info->encryption.has_value(), row.sealed);
    const QString transactionName = QStringLiteral("transactions/") + clientId + QStringLiteral("/1/0.dat");
    // The order is that of the sorted characters: the dot comes before the letters i and t, and
    // the warning sign after them.
    EXPECT_EQ(filesBelow(path), (QStringList{QStringLiteral(".info.json"), QStringLiteral("info.json"),
                                             transactionName, QStringLiteral("⚠️ README.txt")}));
    EXPECT_EQ(readAll(path + QStringLiteral("/⚠️ README.txt")), tavrel::storage::QzStorage::readmeText());

    // The transaction: sealed or plain, chained to the info file.
    tavrel::storage::QzStorageSystem storage(path);
    storage.setFileExtension(QStringLiteral(".dat"));
    const QByteArray stored = readAll(path + QLatin1Char('/') + transactionName);
    if (row.sealed) {
        // Has to come before openStored, which needs the key for sealed bytes. The key is made
        // from the password and the parameters in the info file.
        ASSERT_TRUE(storage.tryUnlock(kPassword, *info->encryption));
    }
    // Called for both kinds; for a plain library it must hand on bytes the parser can read as
    // well.
    const QByteArray plain = storage.openStored(stored);
    if (row.sealed) {
        // Sealed, not even the header line shows; a brace alone proves
        // nothing, as one in 256 sealed files begins with one.
        const QByteArray header = plain.left(plain.indexOf('\n'));
        // An empty header would count as contained in the stored bytes, and the next check would
        // then fail for the wrong reason.
        ASSERT_FALSE(header.isEmpty());
        EXPECT_FALSE(stored.contains(header));
    } else {
        EXPECT_TRUE(stored.startsWith("{"));
    }
    const tavrel::storage::QzTransactionFile transaction = tavrel::storage::parseTransactionFile(plain, true);
    // The checksum covers the exact bytes of info.json. Writing that file again after the
    // transaction, even with the same values in another layout, would break the link.
    EXPECT_EQ(transaction.header.p, tavrel::storage::qzChecksumText(infoBytes));
    // Two lines follow the header, in fixed order: the shared settings first, then the record of
    // this device.
    ASSERT_EQ(transaction.lines.size(), 2u);
    const QJsonObject shared = transaction.lines[0].toObject();
    const QJsonObject local = transaction.lines[1].toObject();
    // The shared record has a fixed id, while the local one further down goes by the device id.
    EXPECT_EQ(shared.value(QLatin1String("_id")).toString(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(shared.value(QLatin1String("_type")).toString(), QStringLiteral("settings"));
    EXPECT_EQ(shared.value(QLatin1String("sCurrency")).toString(), QStringLiteral("EUR"));
    // Each rate is keyed by its text and repeated as a number inside: 19 becomes the key "19" with
    // rate 19.
    EXPECT_EQ(shared.value(QLatin1String("sTaxRates")).toObject(),
              (QJsonObject{{QStringLiteral("19"), QJsonObject{{QStringLiteral("rate"), 19}}},
                           {QStringLiteral("7"), QJsonObject{{QStringLiteral("rate"), 7}}}}));
    // Compared as a JSON value on purpose: a missing key is undefined and differs from false,
    // whereas toBool() would turn both into false.
    EXPECT_EQ(shared.value(QLatin1String("sShowReference")), QJsonValue(false));
    for (const char *key : {"sShowTitle", "sShowTax", "sShowContact", "sShowCategory", "sShowTag", "sShowNotes",
                            "sShowPayment", "sShowBank"})
        EXPECT_EQ(shared.value(QLatin1String(key)), QJsonValue(true)) << key;
    // This key must be left out altogether, not written as false.
    EXPECT_FALSE(shared.contains(QLatin1String("sShowID")));
    EXPECT_EQ(shared.value(QLatin1String("sTemplateReference")).toString(),
              tavrel::settings::qzDefaultTemplateReference());
    EXPECT_EQ(local.value(QLatin1String("_id")).toString(), tavrel::model::qzDeviceId());
    EXPECT_EQ(local.value(QLatin1String("_type")).toString(), QStringLiteral("local"));
    EXPECT_EQ(local.value(QLatin1String("title")).toString(), tavrel::model::qzDeviceTitle());
    EXPECT_EQ(local.value(QLatin1String("name")).toString(), tavrel::model::qzDeviceTitle());
    EXPECT_EQ(local.value(QLatin1String("lExportPDF")), QJsonValue(true));
    EXPECT_EQ(local.value(QLatin1String("lExportXLS")), QJsonValue(true));

    // The library opens (a sealed one with the key of the password just
    // typed, which it asks for no more) and the sync engine turns the two
    // lines into its records.
    librarytest::Device device(QString::fromLatin1(row.name) + QStringLiteral("-device"));
    // Set before opening: the local record was written under this id, and settingsLocal() is
    // expected to find it for this device.
    device.deviceId = tavrel::model::qzDeviceId();
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(device, path, row.sealed ? QStringList{kPassword} : QStringList{});
    ASSERT_FALSE(opened.readError);
    ASSERT_TRUE(opened.library->isReady());
    EXPECT_EQ(opened.window->prompts, 0);
    tavrel::model::SettingsSchema *settings = opened.library->settingsShare();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->sCurrency(), QStringLiteral("EUR"));
    // The list is ordered by number, so 7 comes before 19, although as text keys "19" sorts before
    // "7".
    EXPECT_EQ(tavrel::model::qzTaxRatesList(*settings), (QList<double>{7, 19}));
    EXPECT_TRUE(settings->sShowTitle());
    EXPECT_FALSE(settings->sShowReference());
    // On as in a converted library: the found currency, duplicate
    // detection, exchange rates and contacts from similar documents.
    EXPECT_TRUE(settings->sFeatureCurrency());
    EXPECT_TRUE(settings->sDuplicateDetection());
    EXPECT_TRUE(settings->sExchangeRate());
    EXPECT_TRUE(settings->sFeatureClassification());
    tavrel::model::LocalSchema *localRecord = opened.library->settingsLocal();
    ASSERT_NE(localRecord, nullptr);
    EXPECT_TRUE(localRecord->lExportPDF());
    EXPECT_TRUE(localRecord->lExportXLS());
}

// Crosses both folder names, with and without the extension, with both encryption settings.
INSTANTIATE_TEST_SUITE_P(Kinds, NewLibraryTest,
                         ::testing::Values(KindRow{"plain_package", "Books.tavrelhub", false},
                                           KindRow{"plain_folder", "Books", false},
                                           KindRow{"sealed_package", "Books.tavrelhub", true},
                                           KindRow{"sealed_folder", "Books", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Looks at the changes alone, without writing a library. Values set on the state must win over
// what the locale would suggest.
TEST(NewLibraryRecordsTest, UserChangesToCurrencyAndRatesAreWrittenAsTheyAre)
{
    LocaleScope locale{QLocale(QStringLiteral("en_US"))};
    StateCreate state;
    // This locale brings no tax rates, so the one found in the changes can only be the rate set
    // below.
    EXPECT_TRUE(state.taxRates().empty());
    state.setCurrency(QStringLiteral("CHF"));
    state.setTaxRates({{QStringLiteral("8.1"), tavrel::model::TaxRate(8.1)}});
    const std::vector<QJsonObject> changes = tavrel::create::initialChanges(state);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].value(QLatin1String("sCurrency")).toString(), QStringLiteral("CHF"));
    EXPECT_EQ(changes[0].value(QLatin1String("sTaxRates")).toObject(),
              (QJsonObject{{QStringLiteral("8.1"), QJsonObject{{QStringLiteral("rate"), 8.1}}}}));
    // The sizes catch a key that is added or lost unnoticed. For the local record, six matches the
    // keys the library test reads by name: _id, _type, title, name, lExportPDF and lExportXLS. A
    // new default has to be counted here too.
    EXPECT_EQ(changes[0].size(), 24);
    EXPECT_EQ(changes[1].size(), 6);
}

struct KeyRow
{
    const char *name;
    // Picks the function under test: lname for keys of the local record, sname for keys of the
    // settings.
    bool local;
    const char *key;
    bool logged;
};

class KeyCheckTest : public ::testing::TestWithParam<KeyRow>
{
};

// The check only reports. An unknown key comes back unchanged, so a misspelt one would still be
// written under its wrong name and the log is the only sign.
TEST_P(KeyCheckTest, KeysThatAreNoAttributeAreLoggedAndKept)
{
    const KeyRow &row = GetParam();
    librarytest::LogScope log;
    const QString key = QString::fromLatin1(row.key);
    EXPECT_EQ(row.local ? tavrel::create::lname(key) : tavrel::create::sname(key), key);
    // Compared with the flag in both directions, so a valid key that gets logged fails as well.
    EXPECT_EQ(log.log->contains(QStringLiteral("Invalid key name ") + key), row.logged);
}

// Validity depends on the record: sCurrency belongs to the settings and is logged when asked for
// on the local record, while title passes there without an l prefix.
INSTANTIATE_TEST_SUITE_P(Rows, KeyCheckTest,
                         ::testing::Values(KeyRow{"settings_attribute", false, "sShowTitle", false},
                                           KeyRow{"record_form_name_is_no_attribute", false, "sTaxRates", true},
                                           KeyRow{"misspelt", false, "sShowTitel", true},
                                           KeyRow{"local_attribute", true, "lExportXLS", false},
                                           KeyRow{"base_attribute", true, "title", false},
                                           KeyRow{"settings_key_on_local", true, "sCurrency", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NewLibraryFailureTest, AFullDiskLeavesNothingAtThePlaceAndTellsTheUser)
{
    const QString mount = testsupport::freshDir(QStringLiteral("small-disk"));
    // Room for three small files: the warning and both info files fit, the
    // first transaction does not.
    testsupport::SmallDisk disk(mount, 3 * 4096);
    // On an ordinary disk the creation would succeed and the test would fail for no reason, so it
    // is skipped when the mount is refused.
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>(); // handed, not process-wide
    librarytest::LogScope log;
    OpenerScope opener;
    const QString path = mount + QStringLiteral("/Books.tavrelhub");
    StateCreate state;
    state.setUseEncryption(true);
    state.setPassword(kPassword);
    state.setPasswordConfirm(kPassword);

    const std::optional<QString> error = tavrel::create::createNewLibrary(path, state, opener.open, *alerts);
    ASSERT_TRUE(error);
    // The files that did fit must be gone too: a half-written library may not stay behind under
    // the chosen name.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(opener.opened->isEmpty());
    EXPECT_TRUE(log.log->contains(QStringLiteral("Failed to create new library at ") + path));
    const auto records = alerts->records();
    ASSERT_EQ(records.size(), 1u);
    // One failure is reported three ways: as the returned error, as a log entry and as a single
    // error alert naming the path.
    EXPECT_EQ(records[0].kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::error);
    EXPECT_TRUE(records[0].message.contains(path));
}

// The counterpart to the cleanup after a full disk: what was there before the call must not be
// removed with it.
TEST(NewLibraryFailureTest, AnItemAlreadyAtThePlaceIsLeftAlone)
{
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>(); // handed, not process-wide
    OpenerScope opener;
    const QString path = testsupport::freshDir(QStringLiteral("occupied")) + QStringLiteral("/Books");
    QDir().mkpath(path);
    QFile keep(path + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    StateCreate state;

    // True here means that an error came back, the reverse of a success flag.
    EXPECT_TRUE(tavrel::create::createNewLibrary(path, state, opener.open, *alerts));
    // Nothing removed and nothing added: the refusal has to come before the first file is written.
    EXPECT_EQ(filesBelow(path), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(opener.opened->isEmpty());
    EXPECT_EQ(alerts->records().size(), 1u);
}

TEST(ScheduleOpenLibraryTest, OpensALibraryLaterAndIgnoresOtherFiles)
{
    const QString root = testsupport::freshDir(QStringLiteral("schedule"));
    const QString pdf = root + QStringLiteral("/paper.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    const QString library = librarytest::makeLibraryFolder(QStringLiteral("schedule-lib"));
    OpenerScope opener;

    // Scheduled ahead of the library, so that an opening in order would put the PDF first in the
    // list.
    tavrel::create::scheduleOpenLibrary(QUrl::fromLocalFile(pdf), opener.open);
    tavrel::create::scheduleOpenLibrary(QUrl::fromLocalFile(library), opener.open);
    // Later, not during the caller's work.
    EXPECT_TRUE(opener.opened->isEmpty());
    // Runs the event loop until the delayed call arrives; the list cannot fill without it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opener.opened->isEmpty(); }));
    EXPECT_EQ(*opener.opened, QList<QUrl>{QUrl::fromLocalFile(library)});
}

TEST(DefaultTemplatesTest, StoredTemplatesReadBackAsTheirTokens)
{
    using tavrel::settings::QzTemplate;
    using tavrel::settings::QzTemplateToken;
    const std::optional<QzTemplate> exportTemplate =
        tavrel::settings::qzTemplateUnserialize(tavrel::settings::qzDefaultTemplateExport());
    ASSERT_TRUE(exportTemplate);
    // The items alternate between token and text: token, "-", token, text, token. std::get throws
    // if a position holds the other kind.
    ASSERT_EQ(exportTemplate->size(), 5);
    const auto &date = std::get<QzTemplateToken>(exportTemplate->at(0));
    EXPECT_EQ(date.className, QStringLiteral("KVTokenDate"));
    EXPECT_EQ(date.key, QStringLiteral("date"));
    EXPECT_EQ(date.option, QStringLiteral("iso"));
    EXPECT_EQ(std::get<QString>(exportTemplate->at(1)), QStringLiteral("-"));
    EXPECT_EQ(std::get<QzTemplateToken>(exportTemplate->at(2)).key, QStringLiteral("contact"));
    // A token without an option reads back as nullopt, which is not the same as an empty text.
    EXPECT_EQ(std::get<QzTemplateToken>(exportTemplate->at(2)).option, std::nullopt);
    EXPECT_EQ(std::get<QzTemplateToken>(exportTemplate->at(4)).className, QStringLiteral("KVTokenUID"));
    const QString stored = tavrel::settings::qzDefaultTemplateReference();
    // The stored form carries no base64 padding, and the reader has to accept it that way.
    EXPECT_FALSE(stored.contains(QLatin1Char('=')));
    const auto counter = tavrel::settings::qzTemplateUnserialize(stored);
    ASSERT_TRUE(counter);
    ASSERT_EQ(counter->size(), 1);
    EXPECT_EQ(std::get<QzTemplateToken>(counter->at(0)).className, QStringLiteral("KVTokenCounter"));
    // Text that is no stored template gives nullopt, not a template without items.
    EXPECT_FALSE(tavrel::settings::qzTemplateUnserialize(QStringLiteral("bm90IGEgcGxpc3Q")));
}

TEST(DefaultTemplatesTest, ATemplateArchivedByAnotherWriterReadsBack)
{
    using tavrel::settings::QzTemplateToken;
    // Written by a keyed archiver other than ours: the classes after the
    // objects, the null option as reference 0.
    QFile file(testsupport::dataPath(QStringLiteral("create/export-template-archived-elsewhere.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimmed so that a line break at the end of the data file does not become part of the encoded
    // text.
    const auto items = tavrel::settings::qzTemplateUnserialize(QString::fromLatin1(file.readAll()).trimmed());
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ(std::get<QzTemplateToken>(items->at(0)),
              (QzTemplateToken{QStringLiteral("KVTokenDate"), QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("iso")}));
    EXPECT_EQ(std::get<QString>(items->at(1)), QStringLiteral("-"));
    EXPECT_EQ(std::get<QzTemplateToken>(items->at(2)),
              (QzTemplateToken{QStringLiteral("KVToken"), QStringLiteral("Contact"), QStringLiteral("contact"), std::nullopt}));
    // And what we write of it reads back the same.
    EXPECT_EQ(tavrel::settings::qzTemplateUnserialize(tavrel::settings::qzTemplateSerialize(*items)), items);
}

// Stored templates come with the library from every installation: a text
// holding a NUL (libplist asserts on it when it copies the text) is read up
// to it instead of ending the program.
TEST(DefaultTemplatesTest, ATextHoldingANulIsReadUpToIt)
{
    // The # only holds a place. Swapping one byte for another keeps the length, so the sizes and
    // offsets inside the archive stay valid.
    const QString stored = tavrel::settings::qzTemplateSerialize({QStringLiteral("ab#cd")});
    QByteArray archive = QByteArray::fromBase64(stored.toLatin1());
    const qsizetype at = archive.indexOf("ab#cd");
    ASSERT_GE(at, 0);
    // In "ab#cd" the # is two bytes after the start, so the text becomes ab, NUL, cd and must read
    // back as "ab".
    archive[at + 2] = '\0';
    const auto items = tavrel::settings::qzTemplateUnserialize(QString::fromLatin1(archive.toBase64()));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(std::get<QString>(items->at(0)), QStringLiteral("ab"));
}

} // namespace
