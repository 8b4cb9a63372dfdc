// Copying documents: what the own formats carry, the promised files and
// their removal when the library closes.
#include "pastefixture.h"

#include "import/kvimport.h"

#include "foundation/pasteboardtypes.h"
#include "foundation/qzbundle.h"
#include "foundation/qzjson.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace pastetest;
using tavrel::foundation::QzJSONValue;
using tavrel::import::PasteboardHelper;
using tavrel::import::PasteboardMimeData;
using tavrel::model::DocumentSchema;

// Reads the text of one own format, with amounts as decimals. A format that is missing or cannot
// be parsed gives an empty value, so the comparisons that follow fail with their path instead of
// the test breaking off here.
QzJSONValue parsed(const QMimeData &data, const QString &typeId)
{
    tavrel::foundation::QzJSONReadOptions options;
    options.decimals = true;
    const auto value = tavrel::foundation::qzJSONParse(data.data(PasteboardHelper::mimeTypeFor(typeId)), options);
    return value.value_or(QzJSONValue());
}

// Placeholders in expected texts: $uidN, $contactN, $categoryN, $libuid,
// $creator, $version, $currency.
struct Expect
{
    const char *version; // "1", "2", "3"
    // Member names and list positions joined by slashes, counted from 0: items/1/title is the
    // title of the second document.
    const char *path;
    const char *expected;
};

// A library with three filled documents, and the helpers that turn the placeholders of the tables
// into the values of this run.
class PasteWriteTest : public OneLibraryTest
{
protected:
    void prepare() override
    {
        // Started before the documents are added, so that the log of a failure covers their
        // creation too.
        logScope = std::make_unique<librarytest::LogScope>();
        // The values differ with n, for instance a gross of 1234567.81 for document 1 and
        // 1234567.82 for document 2, so a value written into the wrong item is noticed.
        for (int n = 0; n < 3; ++n)
            documents.push_back(addDocument(*lib->library(), richValues(n)));
    }

    // Replaces the placeholders with uids and names known only at run time: "$uid1" becomes the
    // uid of the second document, and text without a placeholder comes back unchanged.
    QString expand(QString text) const
    {
        // Works only while there are at most ten documents, since "$uid1" would also match the
        // start of "$uid10". Each document needs a contact and a category, because both are
        // dereferenced.
        for (int n = 0; n < int(documents.size()); ++n) {
            const DocumentSchema &doc = *documents[size_t(n)];
            text.replace(QStringLiteral("$uid%1").arg(n), doc.uid());
            text.replace(QStringLiteral("$contact%1").arg(n), tavrel::model::qzContact(doc)->uid());
            text.replace(QStringLiteral("$category%1").arg(n), tavrel::model::qzCategory(doc)->uid());
            text.replace(QStringLiteral("$firsttag%1").arg(n), tavrel::model::qzTagsUIDList(doc).value(0));
        }
        text.replace(QStringLiteral("$libuid"), lib->library()->uid());
        text.replace(QStringLiteral("$creator"), tavrel::foundation::qzBundleName());
        text.replace(QStringLiteral("$version"), tavrel::foundation::qzBundleShortVersion());
        // The library's own currency, which is apart from the EUR that belongs to the document's
        // amounts.
        text.replace(QStringLiteral("$currency"), lib->library()->currency());
        return text;
    }

    static QString typeOf(const char *version)
    {
        using namespace tavrel::foundation;
        const QString v = QString::fromLatin1(version);
        // Any text other than "1" and "2" means version 3.
        return v == QLatin1String("1") ? qzPasteboardTypeV1 : v == QLatin1String("2") ? qzPasteboardTypeV2 : qzPasteboardTypeV3;
    }

    // In the order of their creation, which is also the order of the items in the copied texts.
    std::vector<DocumentSchema *> documents;
    std::unique_ptr<librarytest::LogScope> logScope;
    // The log of a failed test tells which step refused.
    void TearDown() override
    {
        // Passing tests print nothing.
        if (HasFailure())
            for (const QString &line : logScope->log->lines())
                std::cerr << line.toStdString() << '\n';
    }
};

// Compares single values of all three versions with the table, then what does not fit into it: the
// number of items, the files' addresses, the tags and the tax split.
TEST_F(PasteWriteTest, EveryVersionCarriesEveryValueOfEveryDocument)
{
    const auto data = PasteboardHelper::shared().mimeData(documents, lib->library());
    ASSERT_TRUE(data);
    // The same dates look different by version. Version 3 gives the moment in UTC, so noon local
    // time is 11:00 on 11 March and 10:00 on 2 April, once summer time has begun; these texts hold
    // for a zone one hour ahead of UTC. The older versions write 12:00:00 +0000 for both days.
    const Expect table[] = {
        {"3", "apiVersion", "1.0"},
        {"3", "type", "tavrel"},
        {"3", "id", "$libuid"},
        {"3", "creator", "$creator"},
        {"3", "creatorVersion", "$version"},
        {"3", "items/0/title", "Invoice 0 «Bäckerei»"},
        {"3", "items/2/title", "Invoice 2 «Bäckerei»"},
        {"3", "items/1/reference", "RE-2024-101"},
        {"3", "items/1/notes", "paid by card\nsecond line 1"},
        {"3", "items/1/amountsOriginal/gross", "1234567.81"},
        {"3", "items/1/amountsOriginal/tax", "197.11"},
        {"3", "items/1/amountsOriginal/currency", "EUR"},
        {"3", "items/1/amountsOriginal/taxDetails/0/value", "197.11"},
        {"3", "items/1/contact/title", "Contact 1"},
        {"3", "items/1/category/title", "Travel 1"},
        {"3", "items/1/isPaid", "true"},
        {"3", "items/1/isCredit", "false"},
        {"3", "items/1/date", "2024-03-11T11:00:00.000Z"},
        {"3", "items/1/datePayment", "2024-04-02T10:00:00.000Z"},
        {"2", "version", "2"},
        {"2", "creator", "$creator $version"},
        {"2", "items/1/reference", "RE-2024-101"},
        {"2", "items/1/note", "paid by card\nsecond line 1"},
        {"2", "items/1/uuid", "$uid1"},
        {"2", "items/1/provider/title", "Contact 1"},
        {"2", "items/1/provider/uuid", "$contact1"},
        {"2", "items/1/category/title", "Travel 1"},
        {"2", "items/1/category/uuid", "$category1"},
        {"2", "items/1/tags/0", "$firsttag1"},
        {"2", "items/1/payment/paid", "true"},
        {"2", "items/1/payment/date", "2024-04-02 12:00:00 +0000"},
        {"2", "items/1/date", "2024-03-11 12:00:00 +0000"},
        {"2", "items/1/amounts/original/gross", "1234567.81"},
        {"2", "items/1/amounts/original/tax", "197.11"},
        {"2", "items/1/amounts/original/currency", "EUR"},
        {"2", "items/1/amounts/currency", "$currency"},
        {"1", "items/2/provider", "Contact 2"},
        {"1", "items/2/providerUUID", "$contact2"},
        {"1", "items/2/category", "Travel 2"},
        {"1", "items/2/categoryUUID", "$category2"},
        {"1", "items/2/documentAmounts/gross", "1234567.82"},
        {"1", "items/2/documentAmounts/tax", "197.12"},
        {"1", "items/2/documentAmounts/currency", "EUR"},
        {"1", "items/2/amounts/currency", "$currency"},
        {"1", "items/2/date", "2024-03-12 12:00:00 +0000"},
        {"1", "items/2/note", "paid by card\nsecond line 2"},
        {"1", "items/2/uuid", "$uid2"},
    };
    for (const Expect &row : table) {
        const QzJSONValue root = parsed(*data, typeOf(row.version));
        // Only the expected side is expanded; the copied text is compared as it stands. The
        // message names the version and the path, as many rows share one check.
        EXPECT_EQ(leafText(at(root, QString::fromUtf8(row.path))), expand(QString::fromUtf8(row.expected)))
            << "version " << row.version << ": " << row.path;
    }
    for (const char *version : {"1", "2", "3"}) {
        const QzJSONValue root = parsed(*data, typeOf(version));
        EXPECT_EQ(at(root, QStringLiteral("items")).toArray().size(), 3u) << "version " << version;
        // The stored file's location, in the rows of the older versions.
        if (QString::fromLatin1(version) != QLatin1String("3")) {
            EXPECT_TRUE(leafText(at(root, QStringLiteral("items/0/url"))).startsWith(QLatin1String("file://")));
        }
    }
    QStringList tagTitles;
    const QzJSONValue v3 = parsed(*data, typeOf("3"));
    for (const QzJSONValue &tag : at(v3, QStringLiteral("items/1/tags")).toArray())
        tagTitles << tag[QStringLiteral("title")].toString();
    // Sorted so that the check does not depend on the order in which the tags are written.
    tagTitles.sort();
    EXPECT_EQ(tagTitles, (QStringList{QStringLiteral("tag-a1"), QStringLiteral("tag-b")}));
    // The tax split of version 2 keeps its amount a number.
    const QzJSONValue details = at(parsed(*data, typeOf("2")), QStringLiteral("items/0/amounts/original/taxDetails"));
    // The split is an object here, while version 3 has a list. It must have exactly one entry,
    // whose key is not checked; the amount is that of document 0, hence 197.1 and not 197.11.
    ASSERT_EQ(details.toObject().size(), 1u);
    EXPECT_EQ(details.toObject().begin()->second.toDecimal().toString(), QStringLiteral("197.1"));
}

// A set of several documents is written as one text for all and one file for each. Repeating the
// texts on every item would carry the whole set three times.
TEST_F(PasteWriteTest, OnlyTheFirstItemCarriesTheTextsAndEveryItemItsFile)
{
    const auto data = PasteboardHelper::shared().mimeData(documents, lib->library());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->items().size(), 3u);
    EXPECT_TRUE(data->items()[0].r1 && data->items()[0].r2 && data->items()[0].r3);
    // Starts at 1, since the first item was checked above. These carry no text but must still name
    // their file, or only one PDF would arrive.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(data->items()[i].r1 || data->items()[i].r2 || data->items()[i].r3);
        EXPECT_TRUE(data->items()[i].assetUrl);
        EXPECT_TRUE(data->items()[i].tmpFilePath);
    }
    using namespace tavrel::foundation;
    // The list is compared in order: the newest own version comes first and the files last, so
    // that a reader going from the top meets the richest format first.
    EXPECT_EQ(data->formats(), (QStringList{PasteboardHelper::mimeTypeFor(qzPasteboardTypeV3),
                                             PasteboardHelper::mimeTypeFor(qzPasteboardTypeV2),
                                             PasteboardHelper::mimeTypeFor(qzPasteboardTypeV1),
                                             QStringLiteral("text/uri-list")}));
    // The promise: each document's PDF as a file of its own.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 3);
    // Each address must lead to a file that can be opened by the time urls() has returned, with
    // the full bytes of the PDF.
    for (const QUrl &url : urls) {
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        EXPECT_EQ(file.readAll(), samplePdf());
    }
}

// Readers of the older versions find every key even when the document has nothing to put there.
TEST_F(PasteWriteTest, ADocumentWithoutValuesGivesEmptyTextsNotMissingKeys)
{
    DocumentValues bare;
    bare.title = QStringLiteral("bare");
    // Without an asset there is no stored file, so the url stays empty and no file is offered.
    bare.withAsset = false;
    DocumentSchema *doc = addDocument(*lib->library(), bare);
    const auto data = PasteboardHelper::shared().mimeData({doc}, lib->library());
    ASSERT_TRUE(data);
    // An empty text is not the same as a missing key, which leafText shows as "<absent>". Lists
    // and objects without content come as [] and {}, and the paid flag as false.
    const Expect table[] = {
        {"1", "items/0/provider", ""},       {"1", "items/0/providerUUID", ""},
        {"1", "items/0/category", ""},       {"1", "items/0/categoryUUID", ""},
        {"1", "items/0/url", ""},            {"1", "items/0/date", ""},
        {"1", "items/0/documentAmounts/gross", ""},
        {"2", "items/0/provider/title", ""}, {"2", "items/0/provider/uuid", ""},
        {"2", "items/0/category/title", ""}, {"2", "items/0/payment/paid", "false"},
        {"2", "items/0/payment/date", ""},   {"2", "items/0/reference", ""},
        {"2", "items/0/amounts/original/taxDetails", "{}"},
        {"2", "items/0/tags", "[]"},
    };
    for (const Expect &row : table) {
        const QzJSONValue root = parsed(*data, typeOf(row.version));
        EXPECT_EQ(leafText(at(root, QString::fromUtf8(row.path))), QString::fromUtf8(row.expected))
            << "version " << row.version << ": " << row.path;
    }
    // Nothing to promise: no file list at all rather than an empty file.
    EXPECT_TRUE(data->urls().isEmpty());
}

// Copying from a library with a password puts readable files on disk. The test follows them from
// the copy to the closing, after which none may be left or come back.
TEST(PasteSealedLibrary, PlainCopiesOfASealedLibraryGoWhenItCloses)
{
    // The second argument is the password, which makes this library a sealed one.
    PasteLibrary sealed(QStringLiteral("write-sealed"), QStringLiteral("secret-pass"));
    ASSERT_TRUE(sealed.library() && sealed.library()->isReady());
    DocumentSchema *doc = addDocument(*sealed.library(), richValues(0));
    const auto data = PasteboardHelper::shared().mimeData({doc}, sealed.library());
    ASSERT_TRUE(data);
    sealed.drainImports();
    // A missing path becomes an empty string, so the check on the next line fails cleanly instead
    // of reading an empty optional.
    const QString prepared = data->items()[0].tmpFilePath.value_or(QString());
    ASSERT_TRUE(QFileInfo(prepared).isFile()) << prepared.toStdString();
    // Asking for the addresses yields the files that another program would read. Both these and
    // the copy prepared earlier have to go at the close.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    QFile promised(urls[0].toLocalFile());
    ASSERT_TRUE(promised.open(QIODevice::ReadOnly));
    EXPECT_EQ(promised.readAll(), samplePdf());
    // Closed before the library is, since some systems, Windows among them, do not remove a file
    // that is still open.
    promised.close();

    sealed.library()->close();
    EXPECT_FALSE(QFileInfo::exists(urls[0].toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(prepared));
    // Asked again after the close, the data writes nothing anew.
    PasteboardMimeData again(data->items(), sealed.library());
    EXPECT_TRUE(again.urls().isEmpty());
}

} // namespace

namespace {

// Takes the way of a real copy, through the clipboard of the application, while the other tests
// look at the data directly.
TEST_F(PasteWriteTest, CopyPutsTheSetOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard);
    PasteboardHelper::shared().write(documents, *clipboard, lib->library());
    // The clipboard owns this object, so it is only read here and never deleted.
    const QMimeData *data = clipboard->mimeData();
    ASSERT_TRUE(data);
    // Reading version 3 back shows that the set got through the clipboard whole, with its three
    // items and the id of the library it came from.
    const QzJSONValue v3 = parsed(*data, tavrel::foundation::qzPasteboardTypeV3);
    EXPECT_EQ(at(v3, QStringLiteral("items")).toArray().size(), 3u);
    EXPECT_EQ(leafText(v3[QStringLiteral("id")]), lib->library()->uid());
}

} // namespace
