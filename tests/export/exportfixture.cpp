/*
 * Builds the library that export tests run against and reads their results back through outside
 * programs. SetUp opens a fresh library on a test device, and add turns a DocSpec into a saved
 * document and appends it to docs, the list a test hands to its export. The free functions below
 * don't need the fixture: run starts a program and reports its failure to the test, and readBack
 * and sheetsOf build on it to turn CSV, JSON and workbook files into JSON arrays. The default
 * QLocale is state of the whole process, set in SetUp and reset in TearDown.
 */
#include "exportfixture.h"

#include "support/pdffixtures.h"

#include "library/kvtavrellibrary.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"

#include <QDir>
#include <QMap>
#include <QJsonDocument>
#include <QJsonArray>
#include <QFileInfo>
#include <QFile>
#include <QDirIterator>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

namespace exporttest {

using tavrel::foundation::Decimal;

namespace {

// The export file-name template "{title}": the document's title as it is,
// so that a test decides what a rendered name holds.
class TitleNames final : public tavrel::model::ExportNameRenderer
{
public:
    // An empty title gives no name at all rather than an empty one.
    std::optional<QString> render(const tavrel::model::DocumentSchema &doc) const override
    {
        if (doc.title().isEmpty())
            return std::nullopt;
        return doc.title();
    }
};

} // namespace

// The name renderer is put on the device before the library is opened with that device. A failed
// ASSERT leaves SetUp at once, and GoogleTest then skips the test body, so tests can rely on an
// open library with its tax rates saved.
void ExportLibraryTest::SetUp()
{
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    device = std::make_unique<librarytest::Device>(name);
    alertPresenter = device->scriptedAlerts;
    device->exportNames = std::make_shared<TitleNames>();
    root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"));
    opened = librarytest::openLibrary(*device, root);
    ASSERT_FALSE(opened.readError);
    ASSERT_TRUE(opened.library->isReady());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tavrel::model::SettingsSchema *settings = library().settingsShare();
    ASSERT_TRUE(settings);
    tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("7"), tavrel::model::TaxRate(7)},
                                             {QStringLiteral("19"), tavrel::model::TaxRate(19)}});
    save();
}

// A test may set another default locale, as the DATEV test does with Thai; the reset keeps it from
// reaching the tests that follow in the same process.
void ExportLibraryTest::TearDown()
{
    QLocale::setDefault(QLocale::c());
    FreshLibraryTest::TearDown();
}

// A failed ASSERT returns from this method only. The caller goes on, though the test is marked as
// failed.
void ExportLibraryTest::save()
{
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
}

tavrel::model::LocalSchema &ExportLibraryTest::local()
{
    return *library().settingsLocal();
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value; the document is
// returned and listed even when saving failed. docs holds plain pointers and doesn't own the
// documents.
tavrel::model::DocumentSchema *ExportLibraryTest::add(const DocSpec &spec)
{
    tavrel::model::DocumentSchema *doc = addDocument(library(), spec);
    EXPECT_TRUE(library().moc()->qzSaveAndHandleError());
    docs << doc;
    return doc;
}

tavrel::model::DocumentSchema *addDocument(tavrel::library::KVTavrelLibrary &library, const DocSpec &spec)
{
    using namespace tavrel::model;
    ManagedObjectContext *moc = library.moc().get();
    DocumentSchema *doc = qzNewDocument(moc);
    doc->setTitle(spec.title);
    doc->setName(spec.reference);
    // Noon keeps the calendar day when the time is converted to UTC from any zone less than twelve
    // hours away; midnight would slip to the day before in zones east of Greenwich. An invalid
    // date leaves the document's date untouched.
    if (spec.date.isValid())
        doc->setDate(QDateTime(spec.date, QTime(12, 0)));
    // What counts is whether a gross is given, not its value: "0.00" still takes this branch.
    // Without a gross, credit and taxes of the spec are ignored.
    if (spec.gross) {
        qzSetIsCredit(*doc, spec.credit);
        doc->setGross(Decimal::fromString(*spec.gross));
        for (const auto &[rate, amount] : spec.taxes)
            qzSetTaxDetail(*doc, rate, Decimal::fromString(amount));
        // Comes after the loop so that the sum covers every tax detail just set.
        qzTaxUpdateSum(*doc);
    } else {
        qzSetIsDocument(*doc, true);
    }
    // An empty currency, contact or category leaves the new document as it was created, whereas
    // notes and IBAN are written even when empty.
    if (!spec.currency.isEmpty())
        doc->setCurrencyCode(spec.currency);
    if (!spec.contact.isEmpty())
        qzAssignContactWithTitle(*doc, spec.contact);
    if (!spec.category.isEmpty())
        qzAssignCategoryWithTitle(*doc, spec.category);
    doc->setNotes(spec.notes);
    doc->setIban(spec.iban);
    tavrel::storage::QzDocumentRecord record(*doc);
    // The storage writes no file on the main thread, as the import does not.
    const auto assets = library.libraryAssets();
    // Runs the store call on another thread and hands back its result, so the references it
    // captures stay valid throughout. A failed store marks the test as failed but doesn't stop the
    // document from being built.
    const auto store = [&](const QByteArray &bytes, const QString &name, const QString &type) {
        const auto url = testsupport::offMainThread(
            [&] { return assets->qzAssetStoreInLibrary(bytes, name, type, std::nullopt); });
        EXPECT_TRUE(url) << name.toStdString();
        return url;
    };
    // The stored name comes from the title, so "Chair" is stored as "Chair.pdf", and its original
    // below as "Chair.jpg".
    if (spec.pdf)
        tavrel::storage::QzDocumentAssets::setQzAsset(record, store(*spec.pdf, spec.title + QStringLiteral(".pdf"),
                                                                    QStringLiteral("application/pdf")));
    if (spec.original)
        tavrel::storage::QzDocumentAssets::setQzAssetOriginal(
            record, store(*spec.original, spec.title + QStringLiteral(".jpg"), QStringLiteral("image/jpeg")));
    return doc;
}

// The text passes through Latin-1, so characters outside it are lost; a test that searches the PDF
// for its text should keep to that range.
QByteArray pdfSaying(const QString &text)
{
    return pdftest::makePdf({pdftest::textPage(text.toLatin1())});
}

// With a status pointer the exit code is handed to the caller and isn't judged; without one,
// anything but 0 fails the test and prints the program's error output. If the program doesn't
// start, the test fails, the result is empty and status isn't written.
QByteArray run(const QString &program, const QStringList &arguments, int *status, const QString &workingDir)
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return {};
    }
    // While waiting, QProcess collects both output channels in its own buffers, so a program with
    // much output doesn't block on a full pipe. Error output stays separate from the returned
    // bytes.
    process.waitForFinished(120000);
    if (status)
        *status = process.exitCode();
    else
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Sorted because the iterator gives no fixed order; two trees can then be compared as lists.
QStringList fileTree(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

bool haveProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// No amount gives an empty string, which stays distinct from "0.00".
QString cents(const std::optional<Decimal> &amount)
{
    return amount ? amount->toFixedString(2) : QString();
}

// Python's reading of a CSV or JSON export (readback.py).
QJsonArray readBack(const QString &kind, const QString &file)
{
    // The path is joined to the macro at compile time, so TAVREL_SOURCE_DIR has to be a string
    // literal.
    const QByteArray out = exporttest::run(QStringLiteral("python3"),
                                           {QStringLiteral(TAVREL_SOURCE_DIR "/tests/export/readback.py"), kind, file});
    // Output that doesn't parse, or whose top level isn't an array, comes out as an empty array.
    return QJsonDocument::fromJson(out).array();
}

// LibreOffice's program, empty when it is not installed.
QString soffice()
{
    // The first name found wins, so soffice is preferred where both exist.
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")})
        if (exporttest::haveProgram(name))
            return name;
    return {};
}

// Every sheet of the workbook as LibreOffice reads it, raw values, by sheet name.
QMap<QString, QJsonArray> sheetsOf(const QString &xlsx, const QString &out)
{
    QDir().mkpath(out);
    // A profile of its own below out keeps the run apart from the user's LibreOffice settings and
    // from an instance already open. out has to be an absolute path, as it becomes part of a file
    // URL. The last filter value, -1, asks for every sheet, each in its own CSV file. When
    // LibreOffice isn't installed the program name is empty and run fails the test, so callers
    // check soffice() first.
    exporttest::run(soffice(), {QStringLiteral("-env:UserInstallation=file://") + out + QStringLiteral("/profile"),
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,-1"),
                                QStringLiteral("--outdir"), out, xlsx});
    QMap<QString, QJsonArray> sheets;
    const QString stem = QFileInfo(xlsx).completeBaseName();
    // LibreOffice names the files after workbook and sheet: "Books.xlsx" with a sheet "Taxes"
    // gives "Books-Taxes.csv".
    for (const QFileInfo &csv : QDir(out).entryInfoList({stem + QStringLiteral("-*.csv")}, QDir::Files)) {
        QFile file(csv.filePath());
        QByteArray bytes = (file.open(QIODevice::ReadOnly), file.readAll());
        // The copy with the byte order mark ends in ".csv.bom", so it doesn't match the pattern
        // above and isn't taken for a sheet when out is used again.
        QFile bom(csv.filePath() + QStringLiteral(".bom"));
        bom.open(QIODevice::WriteOnly);
        bom.write("\xEF\xBB\xBF" + bytes);
        // Closing writes out the buffered bytes; the Python process started next would otherwise
        // find an incomplete file.
        bom.close();
        // Cuts the workbook's name and the hyphen off the front: for "Books-Taxes" the stem has 5
        // characters, and the key starts at position 6, "Taxes".
        sheets.insert(csv.completeBaseName().mid(stem.size() + 1), readBack(QStringLiteral("csv"), bom.fileName()));
    }
    return sheets;
}

} // namespace exporttest
