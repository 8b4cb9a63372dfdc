/*
 * Checks how a rendered template becomes a file name for export: first a torso without the .pdf
 * extension or parent folder parts, then a name that is unique within its batch and at the
 * destination. The last batch is remembered in shared state, so a call to uniquePromisedFileNames
 * also affects later calls to promisedFileName.
 */
#include "storage/qzfileio.h"
#include "storage/qzpromisedfilenames.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

using namespace tavrel::storage;

TEST(PromisedFileNames, TorsoFromTheRenderedTemplate)
{
    struct Row { std::optional<QString> rendered; QString torso; };
    // A trailing .pdf goes in either letter case, as do empty, . and .. parts, while other folders
    // stay. So ../../etc/passwd gives etc/passwd, and .pdf, with nothing left, gives the fallback.
    const Row rows[] = {
        {std::nullopt, "tavrel-export"},
        {QString(""), "tavrel-export"},
        {QString("Invoice.PDF"), "Invoice"},
        {QString("2024/Invoice"), "2024/Invoice"},
        {QString("../../etc/passwd"), "etc/passwd"},
        {QString("/abs/olute"), "abs/olute"},
        {QString("a/./b//c"), "a/b/c"},
        {QString("what: a*name?"), "what- a-name-"},
        {QString(".pdf"), "tavrel-export"},
        {QString("../.."), "tavrel-export"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(qzPromisedFileNameTorso(r.rendered), r.torso) << r.rendered.value_or("<none>").toStdString();
}

TEST(PromisedFileNames, BatchNamesAreUniqueIgnoringCase)
{
    using E = QzPromisedFileNames::Entry;
    struct Row
    {
        const char *name;
        std::vector<E> docs;
        bool withoutFolder;
        QStringList expected;
    };
    // Numbers start at 1 and skip names already given: with Invoice 1 and Invoice taken, another
    // Invoice becomes Invoice 2. Letter case is ignored in comparing but kept in the result.
    const Row rows[] = {
        {"defaults", {{"a", "tavrel-export"}, {"b", "tavrel-export"}, {"c", "tavrel-export"}}, false,
         {"tavrel-export.pdf", "tavrel-export 1.pdf", "tavrel-export 2.pdf"}},
        {"numbered name taken earlier", {{"a", "Invoice 1"}, {"b", "Invoice"}, {"c", "Invoice"}}, false,
         {"Invoice 1.pdf", "Invoice.pdf", "Invoice 2.pdf"}},
        {"letter case", {{"a", "Invoice"}, {"b", "invoice"}}, false, {"Invoice.pdf", "invoice 1.pdf"}},
        {"folders kept", {{"a", "2024/Invoice"}, {"b", "2025/Invoice"}}, false, {"2024/Invoice.pdf", "2025/Invoice.pdf"}},
        {"folders dropped", {{"a", "a/Invoice"}, {"b", "b/Invoice"}}, true, {"Invoice.pdf", "Invoice 1.pdf"}},
        {"same document twice", {{"a", "Invoice"}, {"a", "Invoice"}}, false, {"Invoice.pdf", "Invoice 1.pdf"}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(QzPromisedFileNames::uniquePromisedFileNames(r.docs, r.withoutFolder), r.expected) << r.name;
}

TEST(PromisedFileNames, ExistingFilesAtTheDestinationAreNotOverwritten)
{
    const QString dest = testsupport::freshDir("export");
    qzAtomicWriteFile(dest + "/Invoice.pdf", "earlier export");
    qzAtomicWriteFile(dest + "/INVOICE 1.pdf", "x");
    // Both entries come down to Invoice, and Invoice.pdf is already on disk, so the numbering
    // starts with the first document.
    const QStringList names = QzPromisedFileNames::uniquePromisedFileNames({{"a", "Invoice"}, {"b", "../Invoice"}}, false, dest);
    EXPECT_EQ(names, QStringList({"Invoice 1.pdf", "Invoice 2.pdf"}));
    for (const QString &n : names)
        EXPECT_TRUE(qzIsInsideFolder(dest, n));
    EXPECT_FALSE(qzIsInsideFolder(dest, "../x.pdf"));
}

TEST(PromisedFileNames, BatchNamesAreRememberedUntilTheNextBatch)
{
    QzPromisedFileNames::uniquePromisedFileNames({{"a", "Invoice"}, {"b", "Invoice"}}, false);
    EXPECT_EQ(QzPromisedFileNames::promisedFileName("b", "Invoice"), "Invoice 1.pdf");
    QzPromisedFileNames::uniquePromisedFileNames({{"c", "Other"}}, false);
    // The second batch has replaced the first, so b is back to its plain name.
    EXPECT_EQ(QzPromisedFileNames::promisedFileName("b", "Invoice"), "Invoice.pdf");
}
