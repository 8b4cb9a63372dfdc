// A year of documents leaving the started program through the list's export
// sheet in every format, named by a template that uses every token, each
// file read back by programs other than ours; a second export cancelled from
// its progress window leaves nothing behind.
#include "appsession.h"
#include "exportfixture.h"

#include "foundation/decimal.h"
#include "foundation/qzbundle.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "settings/defaulttemplates.h"
#include "settings/templateexportnames.h"
#include "storage/qzpromisedfilenames.h"
#include "support/libraryfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;
using tavrel::settings::QzTemplate;
using tavrel::settings::QzTemplateToken;

// The default length of the library and the count the first test expects of PDFs, stored records,
// JSON items and archived files. 2025 is no leap year, so counting 365 days from January 1 ends on
// December 31.
constexpr int kDays = 365;

// An option left out stays nullopt, which is distinct from an option that is set to a text. In the
// list below only the document date and the id carry one.
QzTemplateToken token(const char *cls, const char *title, const char *key, std::optional<QString> option = std::nullopt)
{
    return QzTemplateToken{QString::fromLatin1(cls), QString::fromLatin1(title), QString::fromLatin1(key), std::move(option)};
}

// Every token of the template pane's palette, a blank between; the values
// hold none, so a name falls into one piece a token, and every name stays
// within the length a file name is cut to.
QzTemplate everyToken()
{
    // Thirteen tokens. The first test splits each rendered name at its blanks and expects exactly
    // 13 pieces, so a token added or removed here changes that number too.
    const QList<QzTemplateToken> tokens{
        token("KVTokenDate", "Date", "date", QStringLiteral("iso")), token("KVToken", "Reference", "name"),
        token("KVToken", "Title", "title"),           token("KVTokenAmount", "Amount", "gross"),
        token("KVTokenNet", "Net", "qzNet"),          token("KVTokenTax", "Tax", "tax"),
        token("KVTokenCurrency", "Currency", "currencyCode"), token("KVToken", "Contact", "contact"),
        token("KVToken", "Category", "category"),     token("KVTokenTags", "Tags", "tags"),
        token("KVToken", "Notes", "notes"),           token("KVTokenDate", "Payment Date", "paymentDate"),
        token("KVTokenUID", "Unique ID", "uid", QStringLiteral("short"))};
    QzTemplate items;
    for (const QzTemplateToken &t : tokens) {
        // The blank goes in front of each token but the first: 13 tokens and 12 blanks make 25
        // items. A blank at the start or the end would add an empty piece when the name is split.
        if (!items.isEmpty())
            items << QStringLiteral(" ");
        items << t;
    }
    return items;
}

// Whole cents as text with a point and two places: 11900 gives "119.00" and 1905 gives "19.05",
// the padding keeping the zero. Meant for amounts from zero up, since the quotient and the
// remainder of a negative one could each carry a sign.
QString money(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// One document a day of 2025, each with its own PDF, contact, category,
// tag, note and payment date; the export template uses every token.
QString makeYear(librarytest::Device &device, const QString &name = QStringLiteral("exportyear"), int days = kDays)
{
    // The name decides the folder, so each test that makes a library passes a name of its own. On
    // any failure from here on the result is an empty string, which the tests assert against
    // before they start the program.
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc);
    // The documents below key their tax by 19, which is one of the two rates set here.
    tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("7"), tavrel::model::TaxRate(7)},
                                             {QStringLiteral("19"), tavrel::model::TaxRate(19)}});
    // The template is saved with the library's settings, so the started program finds it there
    // when it opens the folder. The test renders the stored documents with it again to know which
    // names to expect.
    settings->setSTemplateExport(tavrel::settings::qzTemplateSerialize(everyToken()));
    const QDate first(2025, 1, 1);
    for (int n = 0; n < days; ++n) {
        // Net amounts grow with each day, so every document has its own gross. Day 0 has 10000
        // cents, day 1 has 10101 and day 364 has 46464; even from day 99 to day 100 the net still
        // rises, from 19999 to 20000.
        const qint64 net = (100 + n) * 100 + n % 100;
        // Whole-number division drops the fraction of a cent. For day 1, 10101 * 19 / 100 is 1919,
        // so the gross is 12020 cents, written "120.20".
        const qint64 tax = net * 19 / 100;
        // The title, reference, contact, category and note hold no blank, which the split of the
        // rendered names relies on. The PDF's text is "invoice 1", in lower case with a blank, so
        // it can be told from the title "Invoice1" when a report shows both.
        exporttest::DocSpec spec{.title = QStringLiteral("Invoice%1").arg(n + 1),
                                 .reference = QStringLiteral("RE-%1").arg(n + 1, 4, 10, QLatin1Char('0')),
                                 .date = first.addDays(n),
                                 .gross = money(net + tax),
                                 .taxes = {{19, money(tax)}},
                                 .contact = QStringLiteral("Supplier%1").arg(n % 7),
                                 .category = n % 2 ? QStringLiteral("Travel") : QStringLiteral("Office"),
                                 .notes = QStringLiteral("note%1").arg(n + 1),
                                 .pdf = exporttest::pdfSaying(QStringLiteral("invoice %1").arg(n + 1))};
        DocumentSchema *doc = exporttest::addDocument(library, spec);
        if (!doc)
            return {};
        // Blocks of 92 days rather than calendar quarters: days 0 to 91 get Q1, so April 1, day
        // 90, is still in it, and days 276 to 364 get Q4.
        tavrel::model::qzSetTags(*doc, {QStringLiteral("Q%1").arg(n / 92 + 1)});
        // Two weeks after the document's date, so the payments of late December fall in January
        // 2026.
        doc->setPaymentDate(QDateTime(first.addDays(n + 14), QTime(12, 0)));
    }
    // The context is saved first and the document after it; if the first fails, the second is not
    // tried and the caller gets the empty string.
    if (!moc->qzSaveAndHandleError() || !library.saveDocument())
        return {};
    // The maker lets go of the library before the program under test is started on its folder.
    library.close();
    return root;
}

// A library of the given documents, named by the default export template;
// each document is handed to `adjust` before the library is saved.
QString makeLibraryOf(librarytest::Device &device, const QString &name, const std::vector<exporttest::DocSpec> &specs,
                      const std::function<void(DocumentSchema &, size_t)> &adjust = {})
{
    // Fails the same way as makeYear: an empty string stands for a library that could not be
    // opened, filled or saved.
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    tavrel::model::ManagedObjectContext *moc = library.moc().get();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc);
    // Set explicitly, so the names exported from this library follow the default template and not
    // the one with every token.
    settings->setSTemplateExport(tavrel::settings::qzDefaultTemplateExport());
    tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("7"), tavrel::model::TaxRate(7)},
                                             {QStringLiteral("19"), tavrel::model::TaxRate(19)}});
    for (size_t i = 0; i < specs.size(); ++i) {
        DocumentSchema *doc = exporttest::addDocument(library, specs[i]);
        if (!doc)
            return {};
        // Runs after the document has been built from its spec and before the save. This lets a
        // test read what only the stored record has, such as its uid, or change what the spec has
        // set, such as clearing the gross. The index is the position in specs.
        if (adjust)
            adjust(*doc, i);
    }
    if (!moc->qzSaveAndHandleError() || !library.saveDocument())
        return {};
    library.close();
    return root;
}

using testsupport::filesBelow;

// Takes the grouping commas out of an amount as the CSV shows it, so "1,234.50" becomes "1234.50"
// and can be compared with the stored amount. This fits the en_US locale the session sets, where a
// comma only groups digits.
QString amountText(const QString &shown)
{
    QString plain = shown;
    plain.remove(QLatin1Char(','));
    return plain;
}

// The started program on a library, exporting into a folder of its own,
// ready once its list shows the document titled last.
struct ExportSession
{
    // Everything the program is told through its environment has to be in place before
    // session.start, as a process gets its environment when it is launched. The folder is made
    // fresh, so whatever the tests find in it came from this session.
    ExportSession(const QString &name, const QString &root, const QString &last)
        : session(name), folder(testsupport::freshDir(name + QStringLiteral("-out")))
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.env.insert(QStringLiteral("TAVREL_TEST_EXPORT_TO"), folder);
        session.env.insert(QStringLiteral("TAVREL_TEST_PRINT_TO"), printed());
        // The tests look for English control names, amounts with a decimal point and dates such as
        // "2/4/25", so the locale is fixed and does not follow the machine's.
        session.setLocale(QStringLiteral("en_US.UTF-8"));
        // Without a bus the program is not started at all; ready stays false and the test stops at
        // its first assertion on the session.
        if (!session.busRunning())
            return;
        session.start({root});
        // Two waits in a row: first the program reports itself ready on this library, then the
        // list shows the last document. An export with nothing selected takes what is listed, so
        // starting it earlier could miss documents.
        ready = session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); })
                && testsupport::spinUntil([&] { return showing(last); }, 60000);
    }
    QString printed() const { return session.home + QStringLiteral("/printed.pdf"); }
    // False when the call gives back nothing or no true value. The tests use this to wait for a
    // window: they repeat the press until it succeeds, so the wait for a control also presses it.
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
    bool showing(const QString &text) { return session.windowTexts().contains(text); }
    // The file of an export that writes one: written in a hidden folder and
    // moved out as its last step, which may come before the progress window
    // has shown at all. Empty when it did not come out in time.
    QString oneFileWritten()
    {
        // Kept outside the condition, so the listing of the last try is still there when the wait
        // ends.
        QStringList written;
        const bool out = testsupport::spinUntil([&] {
            if (showing(QStringLiteral("Exporting…")))
                return false;
            // Listed only once no progress window shows. Since the window may not have shown yet
            // either, its absence alone proves nothing, and the checks below decide.
            written = filesBelow(folder);
            // The slash put in front lets a hidden folder at the top be found as well:
            // ".part/a.json" becomes "/.part/a.json", which contains "/.". The path is taken
            // relative to the export folder, so a hidden folder further up does not count.
            return written.size() == 1
                   && !(QLatin1Char('/') + QDir(folder).relativeFilePath(written.first())).contains(QStringLiteral("/."));
        }, 60000);
        return out ? written.first() : QString();
    }
    // The reply to the call is not looked at; what counts is that the process ends within a
    // minute.
    bool quit()
    {
        session.call(QStringLiteral("Quit"));
        return session.app.waitForFinished(60000);
    }
    AppSession session;
    QString folder;
    // Turns true only when both waits of the constructor succeed. Each test asserts it before it
    // presses anything.
    bool ready = false;
};

TEST(ExportApp, AYearLeavesInEveryFormatNamedByItsTemplateAndACancelLeavesNothing)
{
    // Programs without which the main checks cannot run skip the whole test. LibreOffice is not
    // among them: where it is missing, only the workbook's check further down is left out.
    for (const char *tool : {"python3", "qpdf", "pdftotext", "unzip", "xmllint"})
        if (!exporttest::haveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    librarytest::Device maker(QStringLiteral("exportyear-maker"));
    const QString root = makeYear(maker);
    ASSERT_FALSE(root.isEmpty());

    // The year's last title is "Invoice365", from day 364 plus one.
    ExportSession s(QStringLiteral("exportyear"), root, QStringLiteral("Invoice%1").arg(kDays));
    ASSERT_TRUE(s.ready);
    const QString &folder = s.folder;
    const auto press = [&](const QString &control) { return s.press(control); };
    const auto showing = [&](const QString &text) { return s.showing(text); };

    // Nothing selected: the export takes every listed document.
    ASSERT_TRUE(press(QStringLiteral("list:doExport")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("Documents as PDF")); }, 20000)) << "the export sheet opens";
    // The sheet is open once the first output could be pressed, so these four follow without a
    // wait of their own.
    for (const char *output : {"Excel File", "CSV File", "JSON File", "DATEV"})
        ASSERT_TRUE(press(QString::fromLatin1(output))) << output;
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("confirmExport")); }, 20000));
    // Kept across the tries. Before the progress window opens there is none to see either, so its
    // absence counts as the end of the export only after it has been seen once.
    bool sawProgress = false;
    QStringList written;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const bool busy = showing(QStringLiteral("Exporting…"));
        sawProgress = sawProgress || busy;
        // Listed after the look at the progress window. The other way round, a listing from the
        // middle of the export could be paired with a window that closed just afterwards. The last
        // listing is also what the cancelled export is measured against.
        written = filesBelow(folder);
        return sawProgress && !busy && !written.isEmpty();
    }, 240000)) << written.size();
    EXPECT_TRUE(sawProgress) << "the progress window showed";

    // Picks from the finished listing and keeps its order; the folder is not read again.
    const auto withSuffix = [&](const char *suffix) {
        QStringList found;
        for (const QString &path : written)
            if (path.endsWith(QLatin1String(suffix)))
                found << path;
        return found;
    };
    const QStringList csv = withSuffix(".csv");
    const QStringList json = withSuffix(".json");
    const QStringList xlsx = withSuffix(".xlsx");
    const QStringList zips = withSuffix(".zip");
    const QStringList pdfs = withSuffix(".pdf");
    // One file each for the table, the items, the workbook and the archive, however many documents
    // there are. These are assertions because the code below takes the first entry of each list.
    ASSERT_EQ(csv.size(), 1) << written.join(u'|').toStdString();
    ASSERT_EQ(json.size(), 1);
    ASSERT_EQ(xlsx.size(), 1);
    ASSERT_EQ(zips.size(), 1);
    EXPECT_EQ(pdfs.size(), kDays);

    // What the other installation reads back of the store.
    librarytest::OpenedLibrary reopened = librarytest::openLibrary(maker, root);
    // The maker opens the same folder while the started program is still running. The expected
    // amounts, ids and names are read from the store and not from the numbers makeYear worked out.
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    const auto stored = reopened.library->moc()->qzFetchRecords<DocumentSchema>(
        tavrel::model::Predicate::format(QStringLiteral("deleted_ <> TRUE")));
    ASSERT_EQ(stored.size(), kDays);
    QStringList grossAmounts;
    QSet<QString> names;
    // Keyed by uid because a JSON item carries its id, so its amount can be checked against its
    // own document. The CSV and the workbook are checked as sorted lists of amounts instead.
    QMap<QString, QString> grossById;
    const auto renderer = tavrel::settings::makeTemplateExportNames();
    for (const DocumentSchema *doc : stored) {
        grossAmounts << exporttest::cents(doc->gross());
        grossById.insert(doc->uid(), exporttest::cents(doc->gross()));
        const auto rendered = renderer->render(*doc);
        ASSERT_TRUE(rendered) << doc->title().toStdString();
        // Every token gave its piece.
        EXPECT_EQ(rendered->split(QLatin1Char(' ')).size(), 13) << rendered->toStdString();
        // The rendered text goes through the storage's own shortening of file names before the
        // suffix is added, so the expected name is the one a file would have on disk.
        names << tavrel::storage::qzPromisedFileNameTorso(rendered) + QStringLiteral(".pdf");
    }
    // Sorted as text, as are the lists it is compared with. The order of the rows then does not
    // matter, while a missing, doubled or altered amount still shows.
    grossAmounts.sort();

    // The documents under the names their template gives.
    QSet<QString> pdfNames;
    for (const QString &path : pdfs)
        pdfNames << QFileInfo(path).fileName();
    QStringList missing;
    // Goes one way only, from the expected names to the files. Files too many are caught by the
    // count of the PDFs above.
    for (const QString &name : names)
        if (!pdfNames.contains(name))
            missing << name;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " not written, as " << missing.value(0).toStdString() << " beside "
                                   << QStringList(pdfNames.values()).value(0).toStdString();
    for (int month = 0; month < 12; ++month) {
        // Twelve samples spread over the listing: with 365 files the positions are 0, 30, 60, 91
        // and so on up to 334.
        const QString &path = pdfs[month * pdfs.size() / 12];
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_TRUE(QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
                        .contains(QStringLiteral("invoice "))) << path.toStdString();
    }

    // CSV and JSON as Python reads them.
    const QJsonArray rows = exporttest::readBack(QStringLiteral("csv"), csv.first());
    // The header and a row for each document, 366 in all.
    ASSERT_EQ(rows.size(), kDays + 1);
    const QStringList header = rows[0].toVariant().toStringList();
    // The heading names the library's currency, so it is put together from the reopened library.
    // indexOf gives -1 when there is no such column, which the next line catches.
    const int amountColumn = int(header.indexOf(QStringLiteral("Amount in ") + reopened.library->currency()));
    ASSERT_GE(amountColumn, 0) << header.join(u'|').toStdString();
    QStringList csvAmounts;
    // Starts at 1 to pass over the header. value() gives an empty text for a row that is too
    // short, which then shows up as a difference in the comparison.
    for (int i = 1; i < rows.size(); ++i)
        csvAmounts << amountText(rows[i].toVariant().toStringList().value(amountColumn));
    csvAmounts.sort();
    EXPECT_TRUE(csvAmounts == grossAmounts) << "every amount, digit for digit: " << csvAmounts.value(0).toStdString() << " against "
                                            << grossAmounts.value(0).toStdString();
    const QJsonArray items = exporttest::readBack(QStringLiteral("json"), json.first());
    ASSERT_EQ(items.size(), kDays);
    for (const QJsonValue &item : items) {
        const QString id = item.toObject().value(QStringLiteral("id")).toString();
        // toString gives an empty text for a JSON value that is not a string, so the gross has to
        // arrive as text and not as a number.
        const QString gross = item.toObject().value(QStringLiteral("amountsOriginal")).toObject().value(QStringLiteral("gross")).toString();
        // Asserted before the lookup below, where an unknown id would silently give an empty
        // amount to compare with.
        ASSERT_TRUE(grossById.contains(id)) << id.toStdString();
        EXPECT_EQ(exporttest::cents(tavrel::foundation::Decimal::fromString(gross)), grossById.value(id)) << gross.toStdString();
    }

    // The workbook as LibreOffice opens it.
    if (!exporttest::soffice().isEmpty()) {
        const auto sheets = exporttest::sheetsOf(xlsx.first(), testsupport::freshDir(QStringLiteral("exportyear-xlsx")));
        ASSERT_FALSE(sheets.isEmpty());
        const QJsonArray sheet = sheets.first();
        ASSERT_EQ(sheet.size(), kDays + 1 + 1) << "the header, a row each and the sums";
        QStringList cells;
        // Rows 1 to 365 hold the documents; row 0 is the header and row 366 the sums, which must
        // not get into the list. The column found in the CSV's header is used here too, so both
        // files have to keep the same order of columns.
        for (int i = 1; i <= kDays; ++i)
            cells << exporttest::cents(tavrel::foundation::Decimal::fromString(sheet[i].toVariant().toStringList().value(amountColumn)));
        cells.sort();
        EXPECT_TRUE(cells == grossAmounts) << cells.value(0).toStdString() << " against " << grossAmounts.value(0).toStdString();
    }

    // The DATEV archive: whole, and its document list well-formed.
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zips.first()});
    // Unpacked into a fresh folder outside the export folder, so these files do not appear in the
    // listing the cancelled export is compared with.
    const QString unpacked = testsupport::freshDir(QStringLiteral("exportyear-datev"));
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-q"), zips.first(), QStringLiteral("-d"), unpacked});
    exporttest::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), unpacked + QStringLiteral("/document.xml")});
    int archived = 0;
    for (const QString &file : filesBelow(unpacked))
        archived += file.endsWith(QLatin1String(".pdf")) ? 1 : 0;
    EXPECT_EQ(archived, kDays) << "every document";
    reopened.library->close();

    // A second export, cancelled from its progress window: not a file more.
    ASSERT_TRUE(press(QStringLiteral("list:doExport")));
    // No output is pressed this time; the run takes what the sheet opens with.
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("confirmExport")); }, 20000));
    // Cancel is a button of the progress window, so the window has to be up first. A whole year of
    // documents keeps the export going long enough to be caught.
    ASSERT_TRUE(testsupport::spinUntil([&] { return showing(QStringLiteral("Exporting…")); }, 20000));
    ASSERT_TRUE(press(QStringLiteral("Cancel")));
    // The folder is listed only after the window has gone, as the run may still be clearing up
    // until then.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !showing(QStringLiteral("Exporting…")); }, 60000));
    const QStringList after = filesBelow(folder);
    EXPECT_EQ(after.size(), written.size()) << "the cancelled run left nothing";
    // The same paths in the same order, so a file swapped for another is noticed even when the
    // count agrees.
    EXPECT_TRUE(after == written);
    ASSERT_TRUE(s.quit());
}

// The File menu's "Export with Options…" shows the options window on the
// library window; its start exports the listed documents.
TEST(ExportApp, TheOptionsWindowOfTheFileMenuExportsTheList)
{
    librarytest::Device maker(QStringLiteral("exportoptions-maker"));
    // Three documents are enough here, as the test is about the way into the export and not about
    // its size.
    const QString root = makeYear(maker, QStringLiteral("exportoptions"), 3);
    ASSERT_FALSE(root.isEmpty());
    ExportSession s(QStringLiteral("exportoptions"), root, QStringLiteral("Invoice3"));
    ASSERT_TRUE(s.ready);
    const auto press = [&](const QString &control) { return s.press(control); };
    ASSERT_TRUE(press(QStringLiteral("Export with Options…")));
    // JSON is the one output pressed, which is what oneFileWritten needs: it waits for a folder
    // that holds exactly one file.
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("JSON File")); }, 20000)) << "the options window opens";
    ASSERT_TRUE(testsupport::spinUntil([&] { return press(QStringLiteral("confirmExport")); }, 20000));
    const QString written = s.oneFileWritten();
    ASSERT_FALSE(written.isEmpty()) << filesBelow(s.folder).join(u'|').toStdString();
    ASSERT_TRUE(written.endsWith(QLatin1String(".json")));
    EXPECT_EQ(exporttest::readBack(QStringLiteral("json"), written).size(), 3);
    ASSERT_TRUE(s.quit());
}

// Each ledger of the DATEV archive names the program that made it: its
// name, its version and its build.
TEST(ExportApp, TheDatevLedgersNameTheProgramItsVersionAndBuild)
{
    if (!exporttest::haveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "unzip is needed";
    librarytest::Device maker(QStringLiteral("exportdatevinfo-maker"));
    const QString root = makeYear(maker, QStringLiteral("exportdatevinfo"), 2);
    ASSERT_FALSE(root.isEmpty());
    ExportSession s(QStringLiteral("exportdatevinfo"), root, QStringLiteral("Invoice2"));
    ASSERT_TRUE(s.ready);
    ASSERT_TRUE(s.press(QStringLiteral("Export with Options…")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("DATEV")); }, 20000)) << "the options window opens";
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("confirmExport")); }, 20000));
    const QString written = s.oneFileWritten();
    // An export that did not come out in time gives an empty path, which fails here too, and the
    // message then lists what the folder holds.
    ASSERT_TRUE(written.endsWith(QLatin1String(" DATEV.zip"))) << filesBelow(s.folder).join(u'|').toStdString();
    ASSERT_TRUE(s.quit());

    const QString unpacked = testsupport::freshDir(QStringLiteral("exportdatevinfo-unpacked"));
    exporttest::run(QStringLiteral("unzip"), {QStringLiteral("-q"), written, QStringLiteral("-d"), unpacked});
    const QString build = tavrel::foundation::qzBuildNumber();
    // An empty build number is expected as 0, so the text then ends in "(0)".
    const QString expected = QStringLiteral("Tavrel %1 (%2)")
                                 .arg(QStringLiteral(TAVREL_VERSION), build.isEmpty() ? QStringLiteral("0") : build);
    int ledgers = 0;
    for (const QString &path : filesBelow(unpacked)) {
        // document.xml is the archive's list of its documents and not a ledger. The slash in the
        // suffix makes it match only a file of exactly that name.
        if (!path.endsWith(QLatin1String(".xml")) || path.endsWith(QLatin1String("/document.xml")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&file);
        // Moves to the root element, the one whose attributes are read. A missing attribute gives
        // an empty text and fails the comparison.
        ASSERT_TRUE(xml.readNextStartElement()) << path.toStdString();
        EXPECT_EQ(xml.attributes().value(QStringLiteral("generator_info")).toString().toStdString(), expected.toStdString())
            << path.toStdString();
        ++ledgers;
    }
    // Without this count the loop would pass on an archive that holds no ledger at all.
    EXPECT_EQ(ledgers, 2) << "a ledger for each document";
}

// The list's report, saved and printed with the documents attached, each
// PDF checked by qpdf and read by pdftotext.
TEST(ExportApp, TheReportSavesAndPrintsWithItsDocumentsAttached)
{
    for (const char *tool : {"qpdf", "pdftotext"})
        if (!exporttest::haveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    librarytest::Device maker(QStringLiteral("exportreport-maker"));
    const QString root = makeYear(maker, QStringLiteral("exportreport"), 3);
    ASSERT_FALSE(root.isEmpty());
    ExportSession s(QStringLiteral("exportreport"), root, QStringLiteral("Invoice3"));
    ASSERT_TRUE(s.ready);
    // Runs qpdf's check over the file before its text is read, for the saved and the printed PDF
    // alike.
    const auto text = [](const QString &pdf) {
        exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        return QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    };

    ASSERT_TRUE(s.press(QStringLiteral("list:doReport")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("Attach Documents")); }, 20000)) << "the report sheet opens";
    ASSERT_TRUE(s.press(QStringLiteral("saveReport")));
    const QString saved = s.folder + QStringLiteral("/Report.pdf");
    // A new QFileInfo for each try, so the size is read afresh; a file that does not exist yet
    // counts as 0. The sheet's button has to be gone as well, since the next step opens the sheet
    // again.
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo(saved).size() > 0 && !s.showing(QStringLiteral("Save as PDF...")); }, 60000));
    const QString savedText = text(saved);
    // The note is not in any attached PDF, so finding it shows that the report's own row is there.
    EXPECT_TRUE(savedText.contains(QStringLiteral("note1"))) << "the report's row";
    // The lower-case text with a blank comes from the attached PDFs; the report's rows would say
    // "Invoice1".
    for (const char *page : {"invoice 1", "invoice 2", "invoice 3"})
        EXPECT_TRUE(savedText.contains(QString::fromLatin1(page))) << page << " attached";

    ASSERT_TRUE(s.press(QStringLiteral("list:doReport")));
    // "Attach Documents" is not pressed again, yet the attached pages are expected below, so the
    // choice made for the first report has to carry over to this one.
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("printReport")); }, 20000));
    // Only the file is waited for and not the closing of the sheet, because the sheet stays open
    // here.
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo(s.printed()).size() > 0; }, 60000));
    const QString printedText = text(s.printed());
    EXPECT_TRUE(printedText.contains(QStringLiteral("note3"))) << "the report's row";
    for (const char *page : {"invoice 1", "invoice 2", "invoice 3"})
        EXPECT_TRUE(printedText.contains(QString::fromLatin1(page))) << page << " printed after the report";
    // Its button is there to press: the sheet stays open after printing
    // with attached documents.
    EXPECT_TRUE(s.press(QStringLiteral("saveReport")));
    ASSERT_TRUE(s.quit());
}

// Two documents of one long contact, on one day: the default template
// names them by date, contact and id, and the names shortened to what a
// file name holds keep the id that tells them apart.
TEST(ExportApp, NamesShortenedForLongContactsKeepWhatMakesThemUnique)
{
    librarytest::Device maker(QStringLiteral("exportlongnames-maker"));
    // 116 characters, but 121 bytes in UTF-8 because each of the five umlauts takes two. The
    // contact alone is thus longer than the 120 bytes checked below, and the date and the id come
    // on top.
    const QString contact = QStringLiteral("Überregionale Fachgesellschaft für Gebäudetechnik, Energieberatung und ") +
                            QStringLiteral("Instandhaltung öffentlicher Einrichtungen Süd");
    std::vector<exporttest::DocSpec> specs;
    // Only the title and the PDF's text differ, and the default template does not use the title,
    // so the id alone has to keep the two names apart.
    for (const char *title : {"Long One", "Long Two"})
        specs.push_back({.title = QString::fromLatin1(title), .date = QDate(2025, 3, 4), .gross = QStringLiteral("10.00"), .contact = contact,
                         .pdf = exporttest::pdfSaying(QString::fromLatin1(title))});
    QStringList uids;
    // The hook changes nothing; it collects the uids while the maker still has the library open.
    const QString root = makeLibraryOf(maker, QStringLiteral("exportlongnames"), specs,
                                       [&](DocumentSchema &doc, size_t) { uids << doc.uid(); });
    ASSERT_FALSE(root.isEmpty());
    ExportSession s(QStringLiteral("exportlongnames"), root, QStringLiteral("Long Two"));
    ASSERT_TRUE(s.ready);
    ASSERT_TRUE(s.press(QStringLiteral("list:doExport")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("Documents as PDF")); }, 20000)) << "the export sheet opens";
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("confirmExport")); }, 20000));
    QStringList pdfs;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        // Emptied for each try, otherwise names from earlier looks would pile up and the count of
        // two would be wrong.
        pdfs.clear();
        for (const QString &path : filesBelow(s.folder))
            if (path.endsWith(QLatin1String(".pdf")))
                pdfs << QFileInfo(path).fileName();
        return pdfs.size() == 2 && !s.showing(QStringLiteral("Exporting…"));
    }, 60000)) << pdfs.join(QLatin1Char('\n')).toStdString();
    for (const QString &uid : uids) {
        // The default template ends a name with the id's last six characters.
        const QStringList named = pdfs.filter(uid.right(6) + QStringLiteral(".pdf"));
        // One match for each id: none would mean the id was cut off, and two that it does not tell
        // the files apart.
        EXPECT_EQ(named.size(), 1) << uid.toStdString() << " in " << pdfs.join(QLatin1Char('\n')).toStdString();
    }
    for (const QString &name : pdfs) {
        // Counted in bytes of UTF-8, not in characters, and with the suffix included.
        EXPECT_LE(name.toUtf8().size(), 120) << name.toStdString();
        // The start of the name survives as well, so the shortening has to take its characters
        // from between the contact's first word and the id.
        EXPECT_TRUE(name.startsWith(QStringLiteral("2025-03-04-Überregionale"))) << name.toStdString();
    }
    ASSERT_TRUE(s.quit());
}

// The report's columns are as wide as what they hold, within a page whose
// amount and tax columns leave little room; and only an amount that could
// not be converted is marked so: a document without one has nothing to
// convert, whatever its currency.
TEST(ExportApp, TheReportsColumnsHoldTheirTextsAndOnlyAmountsGoUnconverted)
{
    for (const char *tool : {"qpdf", "pdftotext"})
        if (!exporttest::haveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    librarytest::Device maker(QStringLiteral("exportreportcolumns-maker"));
    // Four cases by position: 0 fills the columns with texts, 1 is in euros without an amount, 2
    // is in the library's own currency without an amount, and 3 has an amount in euros that is
    // left unconverted. Only the last may be marked.
    const std::vector<exporttest::DocSpec> specs{
        {.title = QStringLiteral("Wide"), .date = QDate(2025, 2, 1), .gross = QStringLiteral("119.00"), .taxes = {{19, QStringLiteral("19.00")}},
         .contact = QStringLiteral("Bergmann Elektrotechnik GmbH"), .category = QStringLiteral("Tools"),
         .notes = QStringLiteral("Card")},
        {.title = QStringLiteral("Euro without amount"), .date = QDate(2025, 2, 2), .gross = QStringLiteral("1.00"), .currency = QStringLiteral("EUR")},
        {.title = QStringLiteral("Home without amount"), .date = QDate(2025, 2, 3), .gross = QStringLiteral("1.00")},
        {.title = QStringLiteral("Euro unconverted"), .date = QDate(2025, 2, 4), .gross = QStringLiteral("50.00"), .currency = QStringLiteral("EUR")}};
    const QString root = makeLibraryOf(maker, QStringLiteral("exportreportcolumns"), specs, [](DocumentSchema &doc, size_t i) {
        // The specs give these two a gross of 1.00, which is taken away again here, leaving
        // documents with no amount at all. The indexes follow the order of the specs above.
        if (i == 1 || i == 2)
            doc.setGross(std::nullopt);
        if (i == 0)
            tavrel::model::qzSetTags(doc, {QStringLiteral("Q1")});
    });
    ASSERT_FALSE(root.isEmpty());
    ExportSession s(QStringLiteral("exportreportcolumns"), root, QStringLiteral("Euro unconverted"));
    ASSERT_TRUE(s.ready);
    ASSERT_TRUE(s.press(QStringLiteral("list:doReport")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("saveReport")); }, 20000)) << "the report sheet opens";
    const QString saved = s.folder + QStringLiteral("/Report.pdf");
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo(saved).size() > 0 && !s.showing(QStringLiteral("Save as PDF...")); }, 60000));
    exporttest::run(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved});
    // With -layout, pdftotext keeps what stands side by side on the page on one line, so a row of
    // the report can be looked for as a line of text.
    const QString layout = QString::fromUtf8(exporttest::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), saved, QStringLiteral("-")}));
    // A text cut or wrapped in a narrow column falls apart over lines.
    const QStringList lines = layout.split(QLatin1Char('\n'));
    // A contact broken into "Bergmann" and "Elektrotechnik GmbH" would match on no line. Each text
    // belongs to the first document only, so exactly one line is expected.
    for (const char *whole : {"Bergmann Elektrotechnik GmbH", "Tools", "Card", "Q1"})
        EXPECT_EQ(lines.filter(QString::fromUtf8(whole)).size(), 1) << whole << " on one line of:\n" << layout.toStdString();
    // Draws the first page as a picture for a person to look at; nothing is checked against it,
    // and it is left out where pdftoppm is missing. With -singlefile no page number is added to
    // the picture's name.
    if (exporttest::haveProgram(QStringLiteral("pdftoppm")))
        exporttest::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"),
                                                     QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                     saved, QStringLiteral(TAVREL_GRAB_DIR "/export-report-columns")});
    // The lookahead passes over the words where a comma follows them directly, so a sentence that
    // goes on after "not converted," does not count as a marked row.
    const QStringList marked = lines.filter(QRegularExpression(QStringLiteral("not converted(?!,)")));
    ASSERT_EQ(marked.size(), 1) << layout.toStdString();
    // February 4, 2025 as the en_US locale writes it. Each document has a date of its own, so this
    // ties the mark to the fourth one.
    EXPECT_TRUE(marked.first().contains(QStringLiteral("2/4/25"))) << "the row of the amount without its conversion: " << marked.first().toStdString();
    ASSERT_TRUE(s.quit());
}

} // namespace
