/*
 * Opens a throwaway library with its import modules and fills it with documents whose values are
 * known in advance. PasteLibrary builds the device, the folder and the opened library in that
 * order, and OneLibraryTest wraps it so that prepare() and the test body run only on a ready
 * library. richValues() supplies the values that addDocument() stores and saves. at() and
 * leafText() then read pasteboard JSON back as text, so that a test can compare it with those
 * values.
 */
#include "pastefixture.h"

#include "import/kvimport.h"
#include "import/ui/importselections.h"

#include "foundation/qzjson.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"
#include "sync/qzsyncmanager.h"
#include "support/heldmodifierkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <thread>

namespace pastetest {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;

// The device has to exist before the folder can be opened on it. A failed opening is not reported
// here: the caller checks library() and isReady().
PasteLibrary::PasteLibrary(const QString &name, const std::optional<QString> &password)
    : device(std::make_unique<librarytest::Device>(name))
{
    // As the application does at launch: the record model reads asset
    // descriptions and promised file names through the storage.
    librarytest::LibrarySpec spec;
    // The password goes into the new folder here and is handed over again at opening; the two must
    // agree.
    spec.password = password;
    root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"), spec);
    // Set before openLibrary(), which receives the device with this factory in place. importer()
    // later relies on the modules being ImportModules.
    device->makeModules = [](tavrel::library::KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
        return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
    };
    opened = librarytest::openLibrary(*device, root, password ? QStringList{*password} : QStringList{});
    // Without a ready library there are no import modules to use, so the queue is left alone.
    if (opened.library && opened.library->isReady()) {
        // As the library window does once it is loaded.
        tavrel::import::ui::showImportsInWindows(importer());
        importer().resumeImports();
    }
}

// Needs an opened library, as the pointer is dereferenced unchecked.
tavrel::import::KVImport &PasteLibrary::importer()
{
    return tavrel::import::ImportModules::of(*opened.library)->importModule();
}

void OneLibraryTest::SetUp()
{
    lib = std::make_unique<PasteLibrary>(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    alerts = lib->device->scriptedAlerts;
    // A fatal failure here leaves SetUp before prepare(), and GoogleTest then skips the test body
    // too.
    ASSERT_TRUE(lib->library() && lib->library()->isReady());
    prepare();
}

void PasteLibrary::drainImports() { importer().importQueue().waitUntilAllOperationsAreFinished(); }

QList<tavrel::model::DocumentSchema *> documentsOf(tavrel::library::KVTavrelLibrary &library)
{
    using tavrel::model::DocumentSchema;
    QList<DocumentSchema *> docs = library.moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate());
    // Gives tests a fixed order. Titles compare as text, so "Invoice 10" would come before
    // "Invoice 2".
    std::sort(docs.begin(), docs.end(), [](DocumentSchema *a, DocumentSchema *b) { return a->title() < b->title(); });
    return docs;
}

// The number tells the documents apart. For n = 2 the gross is 1234567.82, the tax 197.12, the
// date 12 March 2024 and the payment 3 April. Keep n between 0 and 21: from 22 on the March date
// is invalid, and addDocument() would leave it out.
DocumentValues richValues(int n)
{
    DocumentValues v;
    // The umlaut and the quotation marks lie outside ASCII, so a loss in text encoding shows up in
    // a comparison.
    v.title = QStringLiteral("Invoice %1 «Bäckerei»").arg(n);
    v.reference = QStringLiteral("RE-2024-%1").arg(100 + n);
    v.notes = QStringLiteral("paid by card\nsecond line %1").arg(n);
    v.gross = QStringLiteral("1234567.8%1").arg(n); // more digits than a 32-bit float holds
    v.tax = QStringLiteral("197.1%1").arg(n);
    v.currency = QStringLiteral("EUR");
    v.contact = QStringLiteral("Contact %1").arg(n);
    v.category = QStringLiteral("Travel %1").arg(n);
    // The first tag belongs to one document, while tag-b is shared by all that are made here.
    v.tags = {QStringLiteral("tag-a%1").arg(n), QStringLiteral("tag-b")};
    // At noon UTC the calendar day stays the same in time zones less than twelve hours away.
    v.date = QDateTime(QDate(2024, 3, 10 + n), QTime(12, 0), QTimeZone::utc());
    v.paid = QDateTime(QDate(2024, 4, 1 + n), QTime(12, 0), QTimeZone::utc());
    v.taxDetail = std::make_pair(19.0, QStringLiteral("197.1%1").arg(n));
    return v;
}

// WriteOnly replaces an existing file; pass Append to extend it. The file is closed when the
// function returns, so the bytes are then in place. A failure ends only this function and the
// caller carries on.
void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

// Gives empty bytes when the sample cannot be read, without failing the test itself.
QByteArray samplePdf()
{
    QFile file(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty texts and invalid dates are skipped, so those properties keep what the new document came
// with.
tavrel::model::DocumentSchema *addDocument(tavrel::library::KVTavrelLibrary &library, const DocumentValues &v)
{
    using namespace tavrel::model;
    ManagedObjectContext *moc = library.moc().get();
    DocumentSchema *doc = qzNewDocument(moc);
    doc->setTitle(v.title);
    doc->setName(v.reference);
    doc->setNotes(v.notes);
    qzSetIsCredit(*doc, false);
    if (!v.currency.isEmpty())
        doc->setCurrencyCode(v.currency);
    if (!v.gross.isEmpty())
        doc->setGross(Decimal::fromString(v.gross));
    if (!v.tax.isEmpty())
        doc->setTax(Decimal::fromString(v.tax));
    if (!v.exchangeRate.isEmpty())
        doc->setExchangeRate(Decimal::fromString(v.exchangeRate));
    if (v.taxDetail)
        qzSetTaxDetail(*doc, v.taxDetail->first, Decimal::fromString(v.taxDetail->second));
    if (!v.contact.isEmpty())
        qzAssignContactWithTitle(*doc, v.contact);
    if (!v.category.isEmpty())
        qzAssignCategoryWithTitle(*doc, v.category);
    if (!v.tags.isEmpty())
        qzSetTags(*doc, v.tags);
    if (v.date.isValid())
        doc->setDate(v.date);
    if (v.paid.isValid())
        doc->setPaymentDate(v.paid);
    if (v.withAsset) {
        // Asset files are written off the main thread, as imports write them.
        std::optional<QString> asset;
        // The thread works on local variables by reference. That holds because join() comes before
        // any of them is read or goes out of scope.
        std::thread writer([&] {
            asset = library.libraryAssets()->qzAssetStoreInLibrary(samplePdf(), v.title + QStringLiteral(".pdf"),
                                                                   QStringLiteral("application/pdf"), std::nullopt);
        });
        writer.join();
        // When the store returns nothing the document is saved without an asset, and no failure is
        // raised here.
        if (asset)
            doc->setAsset(*asset);
    }
    moc->qzSaveAndHandleError();
    // Saving comes first, then the wait, so the document's writes are done before a test goes on.
    library.sync()->waitForWrites();
    return doc;
}

// Walks down one path part at a time: "items/0/title" takes a key, an index and a key. The result
// refers into root, which must outlive it, or to one shared absent value when the path leads
// nowhere.
const QzJSONValue &at(const QzJSONValue &root, const QString &path)
{
    static const QzJSONValue absent;
    const QzJSONValue *node = &root;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // A number counts as an index only inside an array; in an object "0" is looked up as a
        // key.
        if (isIndex && node->kind() == QzJSONValue::Kind::array) {
            // The negative test has to come first, since the cast would turn -1 into a huge
            // unsigned number.
            if (index < 0 || size_t(index) >= node->toArray().size())
                return absent;
            node = &node->toArray()[size_t(index)];
        } else if (node->kind() == QzJSONValue::Kind::object) {
            node = &(*node)[part];
        } else {
            // Reached when parts are left over at a plain value, or when an array is given a part
            // that is no number, as in "items/title".
            return absent;
        }
    }
    return *node;
}

// Strings come out without quotes, so the string "null" and a JSON null give the same text. A
// missing value stays distinct as "<absent>".
QString leafText(const QzJSONValue &value)
{
    switch (value.kind()) {
    case QzJSONValue::Kind::string:
        return value.toString();
    case QzJSONValue::Kind::integer:
    case QzJSONValue::Kind::decimal:
    case QzJSONValue::Kind::real:
        // The three number kinds share one path through Decimal, so a comparison does not depend
        // on how the number was stored.
        return value.toDecimal().toString();
    case QzJSONValue::Kind::boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QzJSONValue::Kind::null:
        return QStringLiteral("null");
    case QzJSONValue::Kind::absent:
        return QStringLiteral("<absent>");
    default:
        // Arrays and objects arrive here and are given as JSON text.
        return QString::fromUtf8(tavrel::foundation::qzJSONStringifyUtf8(value));
    }
}

} // namespace pastetest
