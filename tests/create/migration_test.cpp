/*
 * Converts libraries of the previous generation and checks what arrives in the new one, opened
 * through the real library and sync code. PreviousLibraryWriter builds the old package,
 * migrateLibraryToNG turns it into a new library and reports what it could not carry over, and the
 * expected values stand in tables that are compared as text. fingerprint, taken before and after,
 * shows that the old package stays untouched. Further tests cover failures, which must leave
 * nothing at the target, awkward file names and settings files, and completeMigration, which adds
 * alerts and the opening of the result.
 */
#include "create/migration/kvtavrelsettings.h"
#include "create/migration/migration.h"
#include "create/migration/previousfiles.h"
#include "create/migration/settingsmigration.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"

#include "foundation/decimal.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "model/records/baseschema.h"
#include "model/records/localschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "storage/assetinfo.h"
#include "storage/qzstorage.h"
#include "storage/syncinfofile.h"

#include "common/logcapture.h"
#include "common/smalldisk.h"
#include "common/testsupport.h"
#include "support/libraryfixture.h"
#include "support/previousgeneration.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

using previousgeneration::PreviousLibraryWriter;
using tavrel::create::MigrationError;

// The default hour is 10:00 UTC, which is the same calendar day in zones from UTC-10 to UTC+13.
// Date-only fields can therefore be compared by day without depending on where the test runs.
QDateTime utc(int year, int month, int day, int hour = 10, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

const QByteArray kPdfBytes = QByteArrayLiteral("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
// QByteArrayLiteral takes the length from the literal, so the zero bytes inside stay part of the
// content; a conversion from a plain char pointer would stop at the first one.
const QByteArray kJpegBytes = QByteArrayLiteral("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9");
// writeRichLibrary stores these bytes with neither identifier nor extension, so their type can
// come only from the content.
const QByteArray kLooseBytes = QByteArrayLiteral("%PDF-1.7\nno type recorded\n%%EOF\n");

// Every file below a folder with the hash of its bytes.
std::map<QString, QByteArray> fingerprint(const QString &root)
{
    // Two maps are equal only when paths and contents agree, so an added, removed or changed file
    // shows, even a side file that SQLite might leave beside the database. Times and empty folders
    // do not count, and a file that cannot be read is left out.
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(root).relativeFilePath(path)] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

// Searches raw bytes, hidden files included. For a sealed library a hit means that text reached
// the disk unencrypted.
bool anyFileContains(const QString &root, const QByteArray &needle)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

// A previous-generation library with every record kind the conversion
// reads, their relations, stored files and a settings file.
void writeRichLibrary(const QString &path,
                      PreviousLibraryWriter::Layout layout = PreviousLibraryWriter::Layout::tablePerEntity)
{
    PreviousLibraryWriter old(path, layout);
    const qint64 office = old.insert("CategoryEntity", {{"uid", "cat-office"}, {"title", "Office"}, {"notes", "desk things"},
                                                        {"archived", 0}, {"dateCreated", utc(2018, 1, 2)},
                                                        {"dateUpdated", utc(2018, 2, 3)}, {"index", 0}});
    // Carries two things the new category has no place for, a budget and a parent, and no dates.
    // The report must name the first two, and the missing creation date becomes the time of the
    // migration.
    const qint64 travel = old.insert("CategoryEntity", {{"uid", "cat-travel"}, {"title", "Travel"}, {"archived", 1},
                                                        {"budget", 500.0}, {"index", 1}},
                                     {{"parent", office}});
    Q_UNUSED(travel);
    // The postal address is spread over two records: street and city here, the zip code on the
    // sender. The migrated contact, which keeps the sender's uid, joins them into two lines,
    // "Hauptstr. 1" and "10115 Berlin".
    const qint64 card = old.insert("ContactEntity", {{"uid", "card-1"}, {"address", "Hauptstr. 1"}, {"city", "Berlin"}, {"index", 0}});
    // Has a creation date but no update date; the migrated contact is expected to use 2017-05-06
    // for both. The fields ceo and company end up in the report.
    const qint64 acme = old.insert("SenderEntity",
                                   {{"uid", "sender-acme"}, {"title", "ACME"}, {"company", "ACME GmbH"},
                                    {"email", "billing@acme.example"}, {"phone", "+49 30 1234"},
                                    {"website", "https://acme.example"}, {"vatIdent", "DE123456789"},
                                    {"countryCode", "DE"}, {"iban", "DE02120300000000202051"}, {"notes", "pays late"},
                                    {"zip", "10115"}, {"ceo", "Eva Muster"}, {"archived", 0},
                                    {"dateCreated", utc(2017, 5, 6)}, {"index", 0}},
                                   {{"contact", card}});
    const qint64 invoiceType = old.insert("DocumentTypeEntity", {{"uid", "type-invoice"}, {"title", "Invoice"}, {"mode", "in"}, {"index", 0}});
    const qint64 tagTax = old.insert("TagEntity", {{"uid", "tag-tax"}, {"title", "tax 2019"}, {"index", 0}});
    const qint64 tagPrivate = old.insert("TagEntity", {{"uid", "tag-private"}, {"title", "private"}, {"archived", 1}, {"index", 1}});

    // A stored file takes two records, a FileStorageEntity with the type and a FileEntity pointing
    // at it; documents refer to the second, whose id is returned. With bytes null the records
    // exist but no file is written, which is how a lost file is made.
    const auto storedFile = [&](const QString &uid, const QVariantMap &extra, const QByteArray *bytes) {
        QVariantMap values = extra;
        values.insert("uid", uid);
        values.insert("index", 0);
        const qint64 storage = old.insert("FileStorageEntity", values);
        const qint64 file = old.insert("FileEntity", {{"uid", uid + "-file"}, {"index", 0}}, {{"storage", storage}});
        if (bytes)
            old.storedFile(uid, *bytes);
        return file;
    };
    // Three of these four have bytes, which is why the report is expected to count 3 assets and
    // one missing file.
    const qint64 pdf = storedFile("store-pdf", {{"uti", "com.adobe.pdf"}, {"extension", "pdf"}}, &kPdfBytes);
    const qint64 jpeg = storedFile("store-jpeg", {{"uti", "public.jpeg"}, {"extension", "jpg"}}, &kJpegBytes);
    const qint64 missing = storedFile("store-missing", {{"uti", "com.adobe.pdf"}, {"extension", "pdf"}}, nullptr);
    const qint64 loose = storedFile("store-loose", {}, &kLooseBytes);

    // The relations are given as row ids from the earlier inserts, so the related records have to
    // be written first. voucherNumber has no place in the new form and must appear in the report.
    const qint64 full = old.insert(
        "DocumentEntity",
        {{"uid", "doc-full"}, {"title", "Office chair"}, {"name", "R-2019-17"}, {"reference", "PO-7"},
         {"content", "Rechnung Bürostuhl"}, {"notes", "for the new room"}, {"metaData", "{\"k\":1}"},
         {"urlString", "https://shop.example/order/7"}, {"currencyCode", "EUR"}, {"gross", 119.99}, {"amount", 119.99},
         {"tax", 19.16}, {"exchangeRate", 1.0825}, {"date", utc(2019, 3, 15)}, {"dueDate", utc(2019, 4, 14)},
         {"paymentDate", utc(2019, 4, 1)}, {"importGroupDate", utc(2019, 3, 16)}, {"exchangeRateDate", utc(2019, 3, 14)},
         {"credit", 1}, {"inbox", 1}, {"archived", 0}, {"ocr", 1}, {"confirmed", 1}, {"busy", 1}, {"payed", 1},
         {"statusCode", 2}, {"statusMessage", "checked"}, {"errorMessage", "none"}, {"voucherNumber", "V-9"},
         {"dateCreated", utc(2019, 3, 16, 8, 0, 12)}, {"dateUpdated", utc(2019, 4, 2, 9, 30)}, {"index", 0}},
        {{"category", office}, {"sender", acme}, {"documentType", invoiceType}, {"documentFile", pdf}, {"originalFile", jpeg}});
    old.link("DocumentEntity", "tags", full, "TagEntity", "document", tagTax);
    old.link("DocumentEntity", "tags", full, "TagEntity", "document", tagPrivate);
    old.insert("TaxValueEntity", {{"uid", "tv-1"}, {"percent", 19.0}, {"amount", 15.97}, {"index", 0}}, {{"document", full}});
    old.insert("TaxValueEntity", {{"uid", "tv-2"}, {"percent", 7.5}, {"amount", 3.19}, {"index", 1}}, {{"document", full}});
    // Has no percent to be filed under, so it does not appear among the tax details, whose keys
    // are 19 and 7.5.
    old.insert("TaxValueEntity", {{"uid", "tv-3"}, {"amount", 1.0}, {"index", 2}}, {{"document", full}});
    // The new document has an iban field of its own: the linked bank's number is expected there.
    const qint64 bank = old.insert("BankEntity", {{"uid", "bank-1"}, {"iban", "DE89370400440532013000"}, {"index", 0}});
    old.link("DocumentEntity", "banks", full, "BankEntity", "documents", bank);

    // Changed but never given a creation date; paid without a payment
    // date; its invoice number is its only reference; its file is gone.
    old.insert("DocumentEntity",
               {{"uid", "doc-paid"}, {"title", "Train ticket"}, {"invoiceNumber", "INV-5"}, {"payed", 1},
                {"gross", 42.5}, {"dateUpdated", utc(2020, 6, 7, 12)}, {"index", 1}},
               {{"documentFile", missing}});
    // No dates at all, a uid of another form, a file without a recorded type.
    old.insert("DocumentEntity",
               {{"uid", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, {"title", "Scan"}, {"index", 2}},
               {{"documentFile", loose}, {"category", office}});

    // The repeated 8.1 must collapse into one rate, and the two pattern bytes must come out as
    // base64 without padding, "AQI".
    old.settings({{"KVDefaultCurrency", "CHF"},
                  {"KVPrefRatesVAT", QVariantList{8.1, 2.6, 8.1}},
                  {"SepaDebitorName", "Muster AG"},
                  {"SepaDebitorIBAN", "CH9300762011623852957"},
                  {"SepaDebitorBIC", "POFICHBEXXX"},
                  {"JournalViewPerYear", qint64(3)},
                  {"referenceCounter", qint64(42)},
                  {"recentImportDate", utc(2021, 1, 1, 0, 0, 0)},
                  {"ExportCSV", true},
                  {"ReportShowSum", true},
                  {"ReportTitle", "Jahresbericht"},
                  {"exportPattern", QByteArray("\x01\x02", 2)}});
}

// Turns a field value into text so that one table can hold expectations of differing types. With
// day set, a date-time gives its calendar date, otherwise its seconds since the epoch; a missing
// value gives a fixed marker.
QString shown(const QVariant &value, bool day = false)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("<none>");
    // A decimal is printed through its own toString, so 119.99 is compared digit for digit and not
    // as a rounded double.
    if (value.canConvert<tavrel::foundation::Decimal>() && value.typeId() == qMetaTypeId<tavrel::foundation::Decimal>())
        return value.value<tavrel::foundation::Decimal>().toString();
    if (value.typeId() == QMetaType::QDateTime)
        return day ? value.toDateTime().date().toString(Qt::ISODate) : QString::number(value.toDateTime().toSecsSinceEpoch());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// Goes through the records of the entity and returns the first with the uid, or nullptr, which
// callers check before use.
tavrel::model::BaseSchema *recordWithUid(tavrel::model::ManagedObjectContext &moc, const QString &entity, const QString &uid)
{
    for (tavrel::model::BaseSchema *record : moc.qzFetch(entity))
        if (record->value(u"uid").toString() == uid)
            return record;
    return nullptr;
}

struct TargetCase
{
    const char *name;
    std::optional<QString> password;
    PreviousLibraryWriter::Layout layout = PreviousLibraryWriter::Layout::tablePerEntity;
};

class MigrationToLibrary : public ::testing::TestWithParam<TargetCase>
{
};

// Field by field, through the real library document and sync engine: what
// the old library held is what the opened new library holds.
TEST_P(MigrationToLibrary, ConvertedLibraryHoldsTheOldValues)
{
    const TargetCase &target = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-") + target.name);
    const QString oldPath = base + "/Books 2019.tavrel";
    writeRichLibrary(oldPath, target.layout);
    // Taken after the writer is done and before the migration starts, so a later difference comes
    // from the migration.
    const auto before = fingerprint(oldPath);

    librarytest::Device device(QStringLiteral("migrate-device-") + target.name);
    // These come from the device, not from the old library. The number 0 turns the title off,
    // while the text "NO" is not read as false: sShowTax is expected to be true.
    device.defaults->setValue("showTitle", 0);
    device.defaults->setValue("showTax", "NO");
    device.defaults->setValue("ExportPDFMode", 2);
    tavrel::create::MigrationEnvironment environment;
    environment.deviceId = device.deviceId;
    environment.defaults = device.defaults.get();
    // A fixed clock makes the dates that the migration has to fill in predictable; cat-travel and
    // the "Scan" document get this very second.
    environment.now = utc(2026, 12, 1, 12);
    const QString newPath = base + "/Books 2019.tavrelhub";
    const tavrel::create::MigrationReport report =
        tavrel::create::migrateLibraryToNG(oldPath, newPath, target.password, environment);

    EXPECT_EQ(fingerprint(oldPath), before) << "the old library was changed";
    EXPECT_EQ(report.assets, 3);
    EXPECT_EQ(report.missingFiles, QStringList{"doc-paid asset"});
    // Entries read as entity, uid and the fields left over, such as "SenderEntity sender-acme:
    // ceo, company".
    EXPECT_TRUE(report.unplaced.contains("DocumentEntity doc-full: voucherNumber")) << report.unplaced.join("\n").toStdString();
    EXPECT_TRUE(report.unplaced.contains("SenderEntity sender-acme: ceo, company")) << report.unplaced.join("\n").toStdString();
    EXPECT_TRUE(report.unplaced.contains("CategoryEntity cat-travel: budget, parent")) << report.unplaced.join("\n").toStdString();
    // The settings travel in the first transaction, not as a file beside it.
    EXPECT_FALSE(QFileInfo::exists(newPath + "/Settings.plist"));
    // Three kinds of content are searched for: a setting, a stored file and a document title. Each
    // would be found if it had been written to the new library as it is.
    if (target.password) {
        EXPECT_FALSE(anyFileContains(newPath, "Muster AG")) << "settings in clear in a sealed library";
        EXPECT_FALSE(anyFileContains(newPath, "%PDF")) << "a stored file in clear in a sealed library";
        EXPECT_FALSE(anyFileContains(newPath, "Office chair"));
    }

    // Opening with the device whose id and defaults the migration used puts the new files through
    // the same reading code as an ordinary library.
    librarytest::OpenedLibrary opened =
        librarytest::openLibrary(device, newPath, target.password ? QStringList{*target.password} : QStringList{});
    ASSERT_FALSE(opened.readError);
    ASSERT_TRUE(opened.library->isReady());
    tavrel::model::ManagedObjectContext &moc = *opened.library->moc();

    struct Expect
    {
        const char *entity;
        QString uid;
        std::vector<std::pair<const char *, QString>> fields;
    };
    const QString migrationTime = QString::number(environment.now.toSecsSinceEpoch());
    // Worth knowing when a row fails: a sender becomes a contact under the sender's uid, an
    // invoice number fills a missing name, and doc-paid takes its update date for the creation and
    // payment dates it lacks. The document without dates takes the migration time for creation and
    // update and, not being marked paid, gets no payment date.
    const std::vector<Expect> expected{
        {"CategorySchema", "cat-office",
         {{"title", "Office"}, {"notes", "desk things"}, {"archived", "false"},
          {"dateCreated", QString::number(utc(2018, 1, 2).toSecsSinceEpoch())},
          {"dateUpdated", QString::number(utc(2018, 2, 3).toSecsSinceEpoch())}}},
        {"CategorySchema", "cat-travel", {{"title", "Travel"}, {"archived", "true"}, {"dateCreated", migrationTime}}},
        {"ContactSchema", "sender-acme",
         {{"title", "ACME"}, {"email", "billing@acme.example"}, {"phone", "+49 30 1234"},
          {"website", "https://acme.example"}, {"vatId", "DE123456789"}, {"country", "DE"},
          {"iban", "DE02120300000000202051"}, {"notes", "pays late"}, {"address", "Hauptstr. 1\n10115 Berlin"},
          {"dateCreated", QString::number(utc(2017, 5, 6).toSecsSinceEpoch())},
          {"dateUpdated", QString::number(utc(2017, 5, 6).toSecsSinceEpoch())}}},
        {"DocumentTypeSchema", "type-invoice", {{"title", "Invoice"}, {"mode", "in"}}},
        {"TagSchema", "tag-tax", {{"title", "tax 2019"}, {"archived", "false"}}},
        {"TagSchema", "tag-private", {{"title", "private"}, {"archived", "true"}}},
        {"DocumentSchema", "doc-full",
         {{"title", "Office chair"}, {"name", "R-2019-17"}, {"reference", "PO-7"}, {"content", "Rechnung Bürostuhl"},
          {"notes", "for the new room"}, {"metaData", "{\"k\":1}"}, {"urlString", "https://shop.example/order/7"},
          {"currencyCode", "EUR"}, {"gross", "119.99"}, {"amount", "119.99"}, {"tax", "19.16"},
          {"exchangeRate", "1.0825"}, {"date", "2019-03-15"}, {"dueDate", "2019-04-14"}, {"paymentDate", "2019-04-01"},
          {"importGroupDate", "2019-03-16"}, {"exchangeRateDate", "2019-03-14"}, {"credit", "true"}, {"star", "true"},
          {"archived", "false"}, {"ocr", "true"}, {"confirmed", "true"}, {"statusCode", "2"},
          {"statusMessage", "checked"}, {"errorMessage", "none"}, {"category", "cat-office"},
          {"contact", "sender-acme"}, {"doctype", "type-invoice"}, {"iban", "DE89370400440532013000"},
          {"dateCreated", QString::number(utc(2019, 3, 16, 8, 0, 12).toSecsSinceEpoch())},
          {"dateUpdated", QString::number(utc(2019, 4, 2, 9, 30).toSecsSinceEpoch())}}},
        {"DocumentSchema", "doc-paid",
         {{"title", "Train ticket"}, {"name", "INV-5"}, {"gross", "42.5"}, {"paymentDate", "2020-06-07"},
          {"asset", "<none>"},
          {"dateCreated", QString::number(utc(2020, 6, 7, 12).toSecsSinceEpoch())},
          {"dateUpdated", QString::number(utc(2020, 6, 7, 12).toSecsSinceEpoch())}}},
        {"DocumentSchema", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         {{"title", "Scan"}, {"category", "cat-office"}, {"paymentDate", "<none>"}, {"dateCreated", migrationTime},
          {"dateUpdated", migrationTime}}},
    };
    // Fields that mean a day; shown prints these as a date, the creation and update times as
    // seconds.
    static const QStringList days{"date", "dueDate", "paymentDate", "importGroupDate", "exchangeRateDate"};
    for (const Expect &record : expected) {
        tavrel::model::BaseSchema *found = recordWithUid(moc, record.entity, record.uid);
        ASSERT_NE(found, nullptr) << record.entity << " " << record.uid.toStdString();
        for (const auto &[key, value] : record.fields)
            EXPECT_EQ(shown(found->value(QString::fromLatin1(key)), days.contains(key)).toStdString(), value.toStdString())
                << record.uid.toStdString() << "." << key;
    }

    tavrel::model::BaseSchema *full = recordWithUid(moc, "DocumentSchema", "doc-full");
    ASSERT_NE(full, nullptr);
    // Tags are kept as an object whose keys are tag uids. QJsonObject returns its keys sorted, so
    // the order in which the links were made does not matter here.
    const QJsonObject tags = QJsonDocument::fromJson(full->value(u"tagsJson").toString().toUtf8()).object();
    EXPECT_EQ(tags.keys(), (QStringList{"tag-private", "tag-tax"}));
    const QJsonObject taxDetails = QJsonDocument::fromJson(full->value(u"taxDetailsJson").toString().toUtf8()).object();
    // The percentage is the key in its shortest form, 19.0 becoming "19"; the value is the tax
    // amount.
    EXPECT_EQ(taxDetails.keys(), (QStringList{"19", "7.5"}));
    EXPECT_DOUBLE_EQ(taxDetails.value("19").toDouble(), 15.97);
    EXPECT_DOUBLE_EQ(taxDetails.value("7.5").toDouble(), 3.19);

    // Stored files: their bytes, opened with the library's key, and MIME types.
    const std::vector<std::tuple<QString, const char *, QByteArray, QString, QString>> files{
        {"doc-full", "asset", kPdfBytes, "application/pdf", "file.pdf"},
        {"doc-full", "assetOriginal", kJpegBytes, "image/jpeg", "file.jpg"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "asset", kLooseBytes, "application/pdf", "file.bin"},
    };
    for (const auto &[uid, key, bytes, type, name] : files) {
        tavrel::model::BaseSchema *doc = recordWithUid(moc, "DocumentSchema", uid);
        ASSERT_NE(doc, nullptr);
        // The asset field holds a URL that describes the file; the client id and index taken from
        // it lead to the stored bytes under "assets".
        const auto info = tavrel::storage::assetInfoFromAssetUrl(doc->value(QString::fromLatin1(key)).toString());
        ASSERT_TRUE(info) << uid.toStdString() << "." << key;
        EXPECT_EQ(info->type, type) << uid.toStdString() << "." << key;
        // The name is made up from the extension: "file.jpg" for the JPEG, and "file.bin" for the
        // file that had none, even though its bytes were recognised as a PDF.
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(info->size, bytes.size());
        // Reading through the library's storage gives the decrypted bytes for the sealed target
        // too, so one comparison serves sealed and plain alike.
        const auto stored = opened.library->storage()->read(
            opened.library->storage()->numberedPath("assets", info->clientId, info->index));
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, bytes) << uid.toStdString() << "." << key;
    }

    tavrel::model::SettingsSchema *settings = opened.library->settingsShare();
    ASSERT_NE(settings, nullptr);
    // Several sources meet here: the old settings file, as in the currency and debtor fields, the
    // device's defaults, as in sShowTitle, and built-in defaults for what neither names.
    // sTemplateReference has no source and is cleared.
    const std::vector<std::pair<const char *, QString>> sharedFields{
        {"sCurrency", "CHF"}, {"sSepaDebitorName", "Muster AG"}, {"sSepaDebitorIBAN", "CH9300762011623852957"},
        {"sSepaDebitorBIC", "POFICHBEXXX"}, {"sJournalViewPerYear", "3"}, {"sReferenceCounter", "42"},
        {"sTemplateExport", "AQI"}, {"sTemplateReference", "<none>"}, {"sShowTitle", "false"}, {"sShowTax", "true"}, {"sShowBank", "true"},
        {"sShowReference", "false"}, {"sFeatureCurrency", "true"}, {"sFeatureIdentifier", "false"},
        {"sDidMigrateFromPlist", "true"},
    };
    for (const auto &[key, value] : sharedFields)
        EXPECT_EQ(shown(settings->value(QString::fromLatin1(key))).toStdString(), value.toStdString()) << key;
    // The old list of 8.1, 2.6 and 8.1 leaves two entries, because the rate itself is the key.
    const QJsonObject rates = QJsonDocument::fromJson(settings->value(u"sTaxRatesJson").toByteArray()).object();
    EXPECT_EQ(rates.keys(), (QStringList{"2.6", "8.1"}));
    // Compared as float: at 1609459200 neighbouring floats lie 128 seconds apart and the macro
    // allows four such steps, so this checks the moment to within about nine minutes, not to the
    // second.
    EXPECT_FLOAT_EQ(float(settings->value(u"sImportDateRecent").toDouble()), float(utc(2021, 1, 1, 0).toSecsSinceEpoch()));

    tavrel::model::LocalSchema *local = opened.library->settingsLocal();
    ASSERT_NE(local, nullptr);
    const std::vector<std::pair<const char *, QString>> localFields{
        {"lExportCSV", "true"}, {"lReportSum", "true"}, {"lReportTitle", "Jahresbericht"}, {"lExportPDF", "true"},
        {"lExportPDFMode", "2"}, {"lReportAttach", "false"},
    };
    for (const auto &[key, value] : localFields)
        EXPECT_EQ(shown(local->value(QString::fromLatin1(key))).toStdString(), value.toStdString()) << key;
}

// A plain and a sealed target from the layout with one table per entity, plus a plain one from the
// layout with inheritance, all held to the same expected values.
INSTANTIATE_TEST_SUITE_P(Targets, MigrationToLibrary,
                         ::testing::Values(TargetCase{"plain", std::nullopt},
                                           TargetCase{"sealed", QStringLiteral("correct horse battery staple")},
                                           TargetCase{"inheritance", std::nullopt,
                                                      PreviousLibraryWriter::Layout::inheritance}),
                         [](const auto &info) { return std::string(info.param.name); });

// A settings file that turns up in a library later (copied in, or left by
// another program) is never read at an opening: the migrated values stay.
TEST(MigrationSettings, SettingsFileIsReadOnceByTheMigration)
{
    const QString base = testsupport::freshDir("migrate-settings-once");
    writeRichLibrary(base + "/old.tavrel");
    librarytest::Device device("migrate-settings-once-device");
    tavrel::create::MigrationEnvironment environment;
    environment.deviceId = device.deviceId;
    environment.defaults = device.defaults.get();
    // This migration reads the real old settings, CHF and Muster AG, which the checks below must
    // still find.
    tavrel::create::migrateLibraryToNG(base + "/old.tavrel", base + "/new.tavrelhub", std::nullopt, environment);

    PreviousLibraryWriter::writeSettingsFile(base + "/new.tavrelhub/Settings.plist",
                                             {{"KVDefaultCurrency", "USD"}, {"SepaDebitorName", "Mallory"}});
    // Opened twice, since a later opening could take another path than the first one. Each pass
    // closes the library at its end.
    for (int opening = 0; opening < 2; ++opening) {
        librarytest::OpenedLibrary opened = librarytest::openLibrary(device, base + "/new.tavrelhub");
        ASSERT_TRUE(opened.library && opened.library->isReady());
        tavrel::model::SettingsSchema *settings = opened.library->settingsShare();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->value(u"sCurrency").toString(), "CHF") << "opening " << opening;
        EXPECT_EQ(settings->value(u"sSepaDebitorName").toString(), "Muster AG") << "opening " << opening;
    }
    EXPECT_TRUE(QFileInfo::exists(base + "/new.tavrelhub/Settings.plist"));
}

// Opening an old library asks to migrate it and never opens it.
TEST(MigrationPrompt, OldLibraryIsRefusedAndMigrationAsked)
{
    const QString base = testsupport::freshDir("migrate-prompt");
    writeRichLibrary(base + "/old.tavrel");
    const auto before = fingerprint(base + "/old.tavrel");
    librarytest::Device device("migrate-prompt-device");
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, base + "/old.tavrel");
    // The refusal shows as a read error, and exactly one request to migrate, with this library's
    // URL, reaches the device.
    ASSERT_TRUE(opened.readError);
    EXPECT_EQ(device.migrationAsked, QList<QUrl>{QUrl::fromLocalFile(base + "/old.tavrel")});
    EXPECT_EQ(fingerprint(base + "/old.tavrel"), before);
}

struct HostileCase
{
    const char *name;
    QString uid;
    // Makes the way out that the uid would take.
    std::function<void(const QString &package)> prepare;
};

class HostileStoredFile : public ::testing::TestWithParam<HostileCase>
{
};

// A stored-file uid comes from the old package: whatever it names, no byte
// from outside the package's "Documents" reaches the new library.
TEST_P(HostileStoredFile, NothingOutsideThePackageIsCopied)
{
    const HostileCase &hostile = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-hostile-") + hostile.name);
    const QByteArray secret = QByteArrayLiteral("SECRET-OUTSIDE-THE-PACKAGE-") + hostile.name;
    {
        QFile file(base + "/secret");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    const QString package = base + "/old.tavrel";
    {
        PreviousLibraryWriter old(package);
        const qint64 storage = old.insert("FileStorageEntity", {{"uid", hostile.uid}, {"extension", "pdf"}, {"index", 0}});
        const qint64 file = old.insert("FileEntity", {{"index", 0}}, {{"storage", storage}});
        old.insert("DocumentEntity", {{"uid", "doc-1"}, {"title", "x"}, {"index", 0}}, {{"documentFile", file}});
    }
    if (hostile.prepare)
        hostile.prepare(package);
    testsupport::LogCapture log;
    const tavrel::create::MigrationReport report =
        tavrel::create::migrateLibraryToNG(package, base + "/new.tavrelhub", std::nullopt, {});
    // Counting zero assets matters beyond the search for the secret: the absolute path names a
    // file without that text, and copying it would go unnoticed by the search. The migration
    // itself goes on and reports the document's file as missing.
    EXPECT_EQ(report.assets, 0);
    EXPECT_EQ(report.missingFiles, QStringList{"doc-1 asset"});
    EXPECT_FALSE(anyFileContains(base + "/new.tavrelhub", secret));
    // The path lookup must refuse the uid on its own too, independent of the migration around it.
    EXPECT_FALSE(tavrel::create::previousStoredFilePath(package + "/Documents", hostile.uid).has_value());
}

// Seen from old.tavrel/Documents, "../../secret" climbs to the folder that holds the secret, and
// "sub/../../../secret" gets there after a detour through sub. The link case has an ordinary name
// and leaves the package only through a symbolic link, so looking at the text of the uid alone
// cannot catch it.
INSTANTIATE_TEST_SUITE_P(
    Uids, HostileStoredFile,
    ::testing::Values(HostileCase{"parent", "../../secret", {}}, HostileCase{"dotdot", "..", {}},
                      HostileCase{"separator", "sub/../../../secret", {}},
                      HostileCase{"absolute", "/etc/passwd", {}},
                      HostileCase{"backslash", "..\\..\\secret", {}},
                      HostileCase{"linkOut", "link",
                                  [](const QString &package) {
                                      QFile::link(package + "/../secret", package + "/Documents/link");
                                  }}),
    [](const auto &info) { return std::string(info.param.name); });

struct MimeCase
{
    const char *name;
    std::optional<QString> uti;
    std::optional<QString> extension;
    QByteArray bytes;
    QString mime;
};

class StoredFileType : public ::testing::TestWithParam<MimeCase>
{
};

// Stored files recorded the platform's type identifiers; assets carry MIME types.
TEST_P(StoredFileType, BecomesAMimeType)
{
    const MimeCase &c = GetParam();
    EXPECT_EQ(tavrel::create::previousStoredFileMimeType(c.uti, c.extension, c.bytes), c.mime);
}

// The rows show which hint decides. A png extension wins over bytes that say nothing of the kind;
// the generic identifier "public.data" settles nothing, so the bytes do; with no hint and unknown
// bytes the general binary type remains.
INSTANTIATE_TEST_SUITE_P(
    Types, StoredFileType,
    ::testing::Values(MimeCase{"pdfIdentifier", "com.adobe.pdf", "pdf", kPdfBytes, "application/pdf"},
                      MimeCase{"jpegIdentifier", "public.jpeg", std::nullopt, kJpegBytes, "image/jpeg"},
                      MimeCase{"pngByExtension", std::nullopt, "png", "not really", "image/png"},
                      MimeCase{"genericIdentifierPdfBytes", "public.data", std::nullopt, kPdfBytes, "application/pdf"},
                      MimeCase{"nothingKnown", std::nullopt, std::nullopt, "\x01\x02\x03\x04\x05",
                               "application/octet-stream"}),
    [](const auto &info) { return std::string(info.param.name); });

struct FailureCase
{
    const char *name;
    MigrationError::Code code;
    std::function<void(const QString &oldPath, const QString &newPath)> prepare;
    // The target held this file before and must still hold it.
    bool targetHeldAFile;
    // Joined to the case's own folder; targetInsideOld replaces it with a path inside the old
    // package.
    const char *target = "new.tavrelhub";
};

class FailedMigration : public ::testing::TestWithParam<FailureCase>
{
};

// A failed migration says why and leaves nothing it wrote at the target.
TEST_P(FailedMigration, LeavesNothingBehind)
{
    const FailureCase &c = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-fail-") + c.name);
    const QString oldPath = base + "/old.tavrel";
    const QString newPath = base + "/" + c.target;
    writeRichLibrary(oldPath);
    c.prepare(oldPath, newPath);
    // Taken after prepare, which may itself have changed the old package.
    const auto before = fingerprint(oldPath);
    try {
        tavrel::create::migrateLibraryToNG(oldPath, newPath, std::nullopt, {});
        // FAIL() leaves the test here, so the checks below run only after an exception of the
        // expected type.
        FAIL() << "the migration succeeded";
    } catch (const MigrationError &error) {
        EXPECT_EQ(error.code(), c.code) << error.description().toStdString();
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_EQ(fingerprint(oldPath), before);
    // Where the target held a file before, the count must still be one: nothing added and nothing
    // cleared away. In the other cases not even the target folder may remain.
    if (c.targetHeldAFile)
        EXPECT_EQ(fingerprint(newPath).size(), 1u);
    else
        EXPECT_FALSE(QFileInfo::exists(newPath));
}

// targetInsideOld expects the same code as a target that is not empty, though its folder does not
// exist yet.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedMigration,
    ::testing::Values(
        FailureCase{"storeMissing", MigrationError::Code::sqliteFileNotFound,
                    [](const QString &oldPath, const QString &) { QFile::remove(oldPath + "/Database.sqlite"); }, false},
        FailureCase{"notAStore", MigrationError::Code::coreDataStackSetupFailed,
                    [](const QString &oldPath, const QString &) {
                        // The file object goes out of scope at the end of the lambda, which
                        // flushes and closes it before the migration reads it.
                        QFile file(oldPath + "/Database.sqlite");
                        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                        file.write("this is not a database, just text that fills a page or so");
                    },
                    false},
        FailureCase{"recordsInAnUnknownTable", MigrationError::Code::coreDataStackSetupFailed,
                    [](const QString &oldPath, const QString &) {
                        // The database stays valid, but its document table has an unknown name.
                        // The migration has to stop with an error rather than deliver a library
                        // that silently lacks the documents.
                        sqlite3 *db = nullptr;
                        ASSERT_EQ(sqlite3_open((oldPath + "/Database.sqlite").toUtf8().constData(), &db), SQLITE_OK);
                        EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE ZDOCUMENTENTITY RENAME TO ZDOCS", nullptr, nullptr, nullptr),
                                  SQLITE_OK);
                        sqlite3_close(db);
                    },
                    false},
        FailureCase{"targetNotEmpty", MigrationError::Code::targetNotEmpty,
                    [](const QString &, const QString &newPath) {
                        QDir().mkpath(newPath);
                        QFile file(newPath + "/keep.txt");
                        file.open(QIODevice::WriteOnly);
                        file.write("the user's");
                    },
                    true},
        FailureCase{"targetInsideOld", MigrationError::Code::targetNotEmpty,
                    [](const QString &, const QString &) {}, false, "old.tavrel/new.tavrelhub"}),
    [](const auto &info) { return std::string(info.param.name); });

// A full disk while the first transaction is written: the half-written
// library goes again.
TEST(FailedMigrationDisk, FullDiskLeavesNothing)
{
    const QString base = testsupport::freshDir("migrate-fail-disk");
    const QString oldPath = base + "/old.tavrel";
    {
        PreviousLibraryWriter old(oldPath);
        // Makes 409600 characters of content against a target disk of 131072 bytes. The old
        // library lies outside that disk, so only the new one runs out of room.
        old.insert("DocumentEntity", {{"uid", "doc-big"}, {"content", QString(400 * 1024, QLatin1Char('x'))}, {"index", 0}});
    }
    testsupport::SmallDisk disk(base + "/small", 128 * 1024);
    // Mounting needs rights that a test run may not have; the test then counts as skipped, not as
    // passed.
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    try {
        tavrel::create::migrateLibraryToNG(oldPath, base + "/small/new.tavrelhub", std::nullopt, {});
        FAIL() << "the migration succeeded on a full disk";
    } catch (const MigrationError &error) {
        EXPECT_EQ(error.code(), MigrationError::Code::writeFailed);
    }
    EXPECT_FALSE(QFileInfo::exists(base + "/small/new.tavrelhub"));
}

// The reader of property-list settings.
TEST(PropertyListSettings, FileValuesOverDefaultsAndWritesOnlyChanges)
{
    const QString base = testsupport::freshDir("plist-settings");
    const QString path = base + "/Settings.plist";
    PreviousLibraryWriter::writeSettingsFile(path, {{"a", qint64(2)}, {"b", qint64(3)}});
    {
        // The file says a is 2 and the defaults say 1: the file wins. c is in the defaults alone
        // and shows through, b is in the file alone.
        tavrel::create::KVTavrelSettings settings(QVariant(QUrl::fromLocalFile(path)), {{"a", qint64(1)}, {"c", "x"}});
        EXPECT_EQ(settings.object("a").toLongLong(), 2);
        EXPECT_EQ(settings.object("b").toLongLong(), 3);
        EXPECT_EQ(settings.object("c").toString(), "x");
        settings.setObject("b", qint64(3));
        EXPECT_FALSE(settings.isDirty()) << "an equal value is no change";
    }
    const QDateTime written = QFileInfo(path).lastModified();
    {
        // The settings take a plain path as well as a file URL. No defaults are given this time,
        // so the values come from the file and the calls below.
        tavrel::create::KVTavrelSettings settings(QVariant(path), {});
        // An invalid variant removes the key; after synchronize() it must be absent from the file,
        // not stored as an empty value.
        settings.setObject("a", QVariant());
        settings.setObject("d", "new");
        EXPECT_TRUE(settings.isDirty());
        EXPECT_TRUE(settings.synchronize());
    }
    // Reads the file directly, past the settings objects and their defaults, and must still find
    // the untouched b.
    const auto stored = tavrel::create::KVTavrelSettings::readDictionary(path);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains("a"));
    EXPECT_EQ(stored->value("d").toString(), "new");
    EXPECT_EQ(stored->value("b").toLongLong(), 3);
    Q_UNUSED(written);

    testsupport::LogCapture log;
    // The length is given because of the zero byte in the middle. Bytes of this kind yield no path
    // here, so the object works on its defaults alone.
    tavrel::create::KVTavrelSettings bookmark(QVariant(QByteArray("book\0mark", 9)), {{"a", qint64(1)}});
    EXPECT_FALSE(bookmark.path());
    EXPECT_EQ(bookmark.object("a").toLongLong(), 1);
}

} // namespace

namespace {

// useEncryption, password and removeStore are what goes in; sealed is what the finished library
// must be. In the storeGone case sealed is not looked at, as no library comes about.
struct CompletionCase
{
    const char *name;
    bool useEncryption;
    QString password;
    bool removeStore;
    bool sealed;
};

class MigrationCompletion : public ::testing::TestWithParam<CompletionCase>
{
};

// The create panel's completion: the form decides about sealing, success
// opens the new library, a failure is shown to the user and leaves nothing.
TEST_P(MigrationCompletion, SealsAsTheFormSaysOpensOrTells)
{
    const CompletionCase &c = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-complete-") + c.name);
    const QString oldPath = base + "/Books 2019.tavrel";
    writeRichLibrary(oldPath);
    if (c.removeStore)
        QFile::remove(oldPath + "/Database.sqlite");
    EXPECT_EQ(tavrel::create::proposedMigrationName(oldPath), "Books 2019");

    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>(); // handed, not process-wide
    // Shared, because the open callback holds on to it and may be called later, from the main
    // loop.
    auto opened = std::make_shared<QList<QUrl>>();
    tavrel::create::MigrationEnvironment environment;
    environment.open = [opened](const QUrl &url) { opened->append(url); };
    environment.alerts = alerts;
    tavrel::create::StateCreate state;
    state.setMode(tavrel::create::StateCreateMode::migrate);
    state.setUseEncryption(c.useEncryption);
    state.setPassword(c.password);
    state.setPasswordConfirm(c.password);
    testsupport::LogCapture log;
    const QString newPath = base + "/Books 2019.tavrelhub";
    // Unlike migrateLibraryToNG, which throws, this returns the failure as text and has already
    // told the user.
    const std::optional<QString> failure = tavrel::create::completeMigration(oldPath, newPath, state, environment);

    if (c.removeStore) {
        ASSERT_TRUE(failure);
        const auto records = alerts->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records.front().message.contains("Database.sqlite")) << records.front().message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(newPath));
        // Each matching line adds 1 through its bool, so the failure must be logged once, neither
        // lost nor repeated.
        int errorLines = 0;
        for (const auto &line : log.lines())
            errorLines += line.message.startsWith("Error migrating library: ");
        EXPECT_EQ(errorLines, 1);
        // Gives a wrongly queued opening the chance to run before its absence is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(opened->isEmpty());
    } else {
        ASSERT_FALSE(failure) << failure->toStdString();
        // The document whose file was gone and the values without a place
        // are named to the user.
        const auto records = alerts->records();
        // A success raises an alert here too, because writeRichLibrary leaves a lost file and
        // unplaced values to report.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::alert);
        ASSERT_TRUE(records.front().informativeText);
        EXPECT_TRUE(records.front().informativeText->contains("doc-paid asset"));
        EXPECT_TRUE(records.front().informativeText->contains("DocumentEntity doc-full: voucherNumber"));
        ASSERT_TRUE(testsupport::spinUntil([&] { return !opened->isEmpty(); }));
        EXPECT_EQ(opened->front(), QUrl::fromLocalFile(newPath));
        const auto info = tavrel::storage::readInfoFile(std::optional<QString>(newPath));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->encryption.has_value(), c.sealed);
    }
}

// The middle case has a password typed but encryption switched off: the library must stay
// unsealed, so the switch decides and not the password.
INSTANTIATE_TEST_SUITE_P(
    Forms, MigrationCompletion,
    ::testing::Values(CompletionCase{"encrypted", true, "a long passphrase here", false, true},
                      CompletionCase{"typedPasswordWithoutEncryption", false, "a long passphrase here", false, false},
                      CompletionCase{"storeGone", false, QString(), true, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

struct SettingsRow
{
    const char *name;
    QVariantMap file;
    QVariantMap defaults;
    const char *field;
    bool shared;
    // The field's value in its change form; null: the field is cleared.
    QJsonValue expected;
};

class MigratedSettingsRow : public ::testing::TestWithParam<SettingsRow>
{
};

// Old values of another kind than their row expects take the row's default.
TEST_P(MigratedSettingsRow, TakesTheValueOrTheDefault)
{
    const SettingsRow &row = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-settings-row-") + row.name);
    // Written even when the row has no values, so an absent key is tested in an existing file.
    PreviousLibraryWriter::writeSettingsFile(base + "/Settings.plist", row.file);
    tavrel::foundation::QzUserDefaults defaults(base + "/defaults.json");
    for (auto it = row.defaults.cbegin(); it != row.defaults.cend(); ++it)
        defaults.setValue(it.key(), it.value());
    // No defaults are passed, so a value here can come only from the file; the device's defaults
    // go in separately.
    const tavrel::create::KVTavrelSettings file(QVariant(base + "/Settings.plist"), {});
    const tavrel::create::MigratedSettings settings =
        tavrel::create::migratedSettings(file, defaults, utc(2026, 1, 1));
    const QJsonObject &record = row.shared ? settings.shared : settings.local;
    // A cleared field has to be there with an explicit null; value() on a missing key gives
    // undefined instead.
    ASSERT_TRUE(record.contains(QString::fromLatin1(row.field))) << row.field;
    EXPECT_EQ(record.value(QString::fromLatin1(row.field)), row.expected)
        << QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

// The rows pin down where a value may come from and what counts as valid. ExportCSV in the
// device's defaults and ExportDATEV in the file are both ignored, as each is looked for in the
// other place. 12.5 is not cut to 12 but gives 0, and 70000 falls back to 1 for the journal and to
// 0 for the PDF mode. An empty currency is kept, since it is text, whereas the number 5 as a name
// becomes empty text.
INSTANTIATE_TEST_SUITE_P(
    Rows, MigratedSettingsRow,
    ::testing::Values(
        SettingsRow{"journalOutOfRange", {{"JournalViewPerYear", qint64(70000)}}, {}, "sJournalViewPerYear", true, 1},
        SettingsRow{"debtorNameNumber", {{"SepaDebitorName", qint64(5)}}, {}, "sSepaDebitorName", true, ""},
        SettingsRow{"emptyCurrencyStays", {{"KVDefaultCurrency", ""}}, {}, "sCurrency", true, ""},
        SettingsRow{"templateTwoBytes", {{"exportPattern", QByteArray("\x01\x02", 2)}}, {}, "sTemplateExport", true, "AQI"},
        SettingsRow{"templateAbsentClears", {}, {}, "sTemplateReference", true, QJsonValue(QJsonValue::Null)},
        SettingsRow{"ratesRepeated", {{"KVPrefRatesVAT", QVariantList{19.0, 7.0, 19.0}}}, {}, "sTaxRates", true,
                    QJsonObject{{"19", QJsonObject{{"rate", 19}}}, {"7", QJsonObject{{"rate", 7}}}}},
        SettingsRow{"ratesEmptyList", {{"KVPrefRatesVAT", QVariantList{}}}, {}, "sTaxRates", true, QJsonObject{}},
        SettingsRow{"showTitleAbsent", {}, {}, "sShowTitle", true, true},
        SettingsRow{"showTitleZero", {}, {{"showTitle", 0}}, "sShowTitle", true, false},
        SettingsRow{"showTitleText", {}, {{"showTitle", "NO"}}, "sShowTitle", true, true},
        SettingsRow{"csvFromFileOnly", {}, {{"ExportCSV", true}}, "lExportCSV", false, false},
        SettingsRow{"datevFromDefaults", {{"ExportDATEV", true}}, {}, "lExportDATEV", false, false},
        SettingsRow{"pdfModeOutOfRange", {}, {{"ExportPDFMode", 70000}}, "lExportPDFMode", false, 0},
        SettingsRow{"counterWhole", {{"referenceCounter", 12.5}}, {}, "sReferenceCounter", true, 0},
        SettingsRow{"importDateAbsent", {}, {}, "sImportDateRecent", true, double(utc(2026, 1, 1).toSecsSinceEpoch())},
        SettingsRow{"marked", {}, {}, "sDidMigrateFromPlist", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

struct HostileSettingsFile
{
    const char *name;
    QByteArray bytes;
};

class HostileSettings : public ::testing::TestWithParam<HostileSettingsFile>
{
};

// The settings file comes with the old library: one that would overflow the
// property-list reader's recursion or multiply itself is not read, and the
// migration goes on with the defaults.
TEST_P(HostileSettings, IsPassedOverAndTheMigrationGoesOn)
{
    const HostileSettingsFile &c = GetParam();
    const QString base = testsupport::freshDir(QStringLiteral("migrate-hostile-settings-") + c.name);
    {
        PreviousLibraryWriter old(base + "/old.tavrel");
        old.insert("CategoryEntity", {{"uid", "cat-1"}, {"title", "One"}, {"index", 0}});
    }
    QFile file(base + "/old.tavrel/Settings.plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    // Read directly first: the default key "a" must be the only one, so the file has added no key
    // of its own.
    const tavrel::create::KVTavrelSettings settings(QVariant(file.fileName()), {{"a", qint64(1)}});
    EXPECT_EQ(settings.data().keys(), QStringList{"a"});
    const tavrel::create::MigrationReport report =
        tavrel::create::migrateLibraryToNG(base + "/old.tavrel", base + "/new.tavrelhub", std::nullopt, {});
    // The old library holds a single category, yet 3 changes are expected: the migration writes
    // more than the records it reads, also when the settings file is passed over.
    EXPECT_EQ(report.changes, 3);
}

// The first two are built with a depth of 200000, once as XML and once in binary form. The last
// breaks off after a key, before its value and the closing tags.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileSettings,
    ::testing::Values(HostileSettingsFile{"deepXml", testsupport::nestedXmlPlist(200000)},
                      HostileSettingsFile{"deepBinary", testsupport::nestedBinaryPlist(200000)},
                      HostileSettingsFile{"doublingBinary", testsupport::doublingBinaryPlist(60)},
                      HostileSettingsFile{"notAList", QByteArray("<plist><dict><key>a</key>")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
