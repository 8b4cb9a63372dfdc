/*
 * Checks both directions of the document JSON: the writer's plain and pasteboard forms, and the
 * reader that applies a form to a document. Expected texts are compared literally, so uid, title
 * and creation date are fixed first. The reader's third argument says whether the form is a
 * duplicate of the document, and an optional policy names the folders it may read asset files
 * from. Tests that read or store asset bytes open the fake library first, and the last one sends a
 * written form back through the reader.
 */
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/json/documentjsonreader.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/tagschema.h"

#include "docstorefixture.h"
#include "common/logcapture.h"

#include "foundation/qzjson.h"
#include "common/testsupport.h"

using testsupport::LogCapture;

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using namespace tavrel::model;

using testsupport::dec;

namespace {

const QDateTime added = QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30, 456), Qt::UTC);
// Only the URL exists: no bytes are stored behind it. Its size and checksum are read from the s
// and d items.
const QString pdfAsset = QStringLiteral("asset:///client/1/invoice.pdf?t=application/pdf&s=11&d=sum1");

class DocumentJSONTest : public DocStoreTest
{
protected:
    // A null title, unlike a set one, leaves the title key out of the form.
    DocumentSchema *bareDocument()
    {
        DocumentSchema *doc = newDocument(QStringLiteral("doc-uid"));
        doc->setTitle(QString());
        doc->setDateCreated(added);
        return doc;
    }
};

} // namespace

TEST_F(DocumentJSONTest, BareDocumentGivesTheMinimalForm)
{
    DocumentSchema *doc = bareDocument();
    // The document has no currency of its own, so amountsOriginal has no currency key, while
    // amounts takes EUR from the workspace default set by the fixture.
    EXPECT_EQ(json(toJSONObject(*doc)),
              QStringLiteral("{\"amounts\":{\"currency\":\"EUR\"},\"amountsOriginal\":{\"taxDetails\":[]},"
                             "\"dateAdded\":\"2024-01-31T10:20:30.456Z\",\"exportFileName\":\"tavrel-export.pdf\","
                             "\"id\":\"doc-uid\",\"isConfirmed\":false,\"isCredit\":false,\"isDocument\":false,"
                             "\"isMarked\":false,\"isPaid\":false,\"tags\":[]}"));
    doc->setTitle(QStringLiteral(""));
    EXPECT_EQ(toJSONObject(*doc).at(QStringLiteral("title")), QzJSONValue(""));
}

TEST_F(DocumentJSONTest, AmountsRelatedRecordsAndDates)
{
    DocumentSchema *doc = bareDocument();
    doc->setCurrencyCode(QStringLiteral("EUR"));
    doc->setGross(dec("119.00"));
    // Net is never set: it follows from gross and tax, 119 - 19 = 100. Amounts are written without
    // trailing zeros, so "119.00" comes out as "119".
    setTaxForRate(*doc, dec("19"), 19);
    doc->setName(QStringLiteral("RE-1"));
    // The reference key of the form is filled from the name, so this value must not appear in it.
    doc->setReference(QStringLiteral("not written"));
    // The payment date alone makes isPaid true. It is a local time, unlike the UTC creation date,
    // and the check below asks only that its key is present.
    doc->setPaymentDate(QDateTime(QDate(2024, 2, 1), QTime(23, 30)));
    auto *cat = CategorySchema::qzInsert(moc.get(), QStringLiteral("cat-uid"));
    cat->setTitle(QString());
    doc->setCategory(cat->uid());
    qzSetTags(*doc, {QStringLiteral("Travel")});

    const Object form = toJSONObject(*doc);
    EXPECT_EQ(json(form.at(QStringLiteral("amounts")).toObject()),
              QStringLiteral("{\"currency\":\"EUR\",\"gross\":\"119\",\"net\":\"100\",\"tax\":\"19\"}"));
    EXPECT_EQ(json(form.at(QStringLiteral("amountsOriginal")).toObject()),
              QStringLiteral("{\"currency\":\"EUR\",\"gross\":\"119\",\"net\":\"100\",\"tax\":\"19\","
                             "\"taxDetails\":[{\"percent\":\"19\",\"value\":\"19\"}]}"));
    EXPECT_EQ(form.at(QStringLiteral("reference")), QzJSONValue("RE-1"));
    EXPECT_EQ(form.at(QStringLiteral("isPaid")), QzJSONValue(true));
    EXPECT_TRUE(form.count(QStringLiteral("datePayment")));
    EXPECT_EQ(json(form.at(QStringLiteral("category")).toObject()), QStringLiteral("{\"id\":\"cat-uid\"}"));
    ASSERT_EQ(form.at(QStringLiteral("tags")).toArray().size(), 1u);
    EXPECT_EQ(form.at(QStringLiteral("tags")).toArray()[0][QStringLiteral("title")], QzJSONValue("Travel"));
    // The cast selects the form for any record, which writes a missing title as null. The category
    // embedded in the document form leaves the key out instead.
    EXPECT_EQ(json(toJSONObject(static_cast<const BaseSchema &>(*cat))),
              QStringLiteral("{\"id\":\"cat-uid\",\"title\":null}"));
}

TEST_F(DocumentJSONTest, AssetObjectsNameOnlyLivePlainFiles)
{
    DocumentSchema *doc = bareDocument();
    doc->setAsset(pdfAsset);
    doc->setAssetOriginal(QStringLiteral("asset:///client/2/x.bin?t=application/x-unknown&s=3&d=sum2"));

    // No library open: the plain form has no asset objects, but their URLs.
    Object form = toJSONObject(*doc);
    EXPECT_FALSE(form.count(QStringLiteral("asset")));
    EXPECT_EQ(form.at(QStringLiteral("assetUrl")), QzJSONValue(pdfAsset));

    FakeLibraryContext &lib = openLibrary();
    // The stored text has 10 bytes, which is the size expected below.
    const QString stored = *lib.assetStore.store("%PDF-plain", QStringLiteral("invoice.pdf"),
                                                 QStringLiteral("application/pdf"), std::nullopt);
    doc->setAsset(stored);
    // A url is written only for a positive port. A missing port, 0 and -1 still give the asset
    // object, but without that key.
    const struct { std::optional<int> port; bool hasUrl; } rows[] = {{std::nullopt, false}, {0, false}, {-1, false}, {8123, true}};
    for (const auto &row : rows) {
        lib.port = row.port;
        form = toJSONObject(*doc);
        const Object asset = form.at(QStringLiteral("asset")).toObject();
        // -99 only labels the row without a port in a failure message.
        EXPECT_EQ(asset.count(QStringLiteral("url")) != 0, row.hasUrl) << row.port.value_or(-99);
        if (row.hasUrl) {
            EXPECT_EQ(asset.at(QStringLiteral("url")), QzJSONValue("http://localhost:8123/asset/doc-uid"));
            // Both assets are served under the document's uid; the query tells the original apart.
            EXPECT_EQ(form.at(QStringLiteral("assetOriginal"))[QStringLiteral("url")],
                      QzJSONValue("http://localhost:8123/asset/doc-uid?original=true"));
        }
        EXPECT_EQ(asset.at(QStringLiteral("uti")), QzJSONValue("com.adobe.pdf"));
        EXPECT_EQ(asset.at(QStringLiteral("ext")), QzJSONValue("pdf"));
        EXPECT_EQ(asset.at(QStringLiteral("size")), QzJSONValue(10));
        // The file handed out holds the plain bytes, not the sealed store file.
        QFile file(asset.at(QStringLiteral("path")).toString());
        // The path must lead to a readable file even when no port is set, so the form is usable
        // without a server.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("%PDF-plain"));
    }
    const Object original = form.at(QStringLiteral("assetOriginal")).toObject();
    // A MIME type that is not recognised falls back to the general type and extension; the .bin in
    // the file name is not used.
    EXPECT_EQ(original.at(QStringLiteral("uti")), QzJSONValue("public.data"));
    EXPECT_EQ(original.at(QStringLiteral("ext")), QzJSONValue("data"));
}

TEST_F(DocumentJSONTest, PasteboardFormPointsAtTheCallersCopies)
{
    DocumentSchema *doc = bareDocument();
    doc->setAsset(pdfAsset);
    const QUrl local = QUrl::fromLocalFile(folder + QStringLiteral("/copy.pdf"));
    // No library is open here: the locations come from the URL passed in, and the checksum from
    // the document's asset URL.
    const Object form = toJSONObjectForPasteboard(*doc, local, std::nullopt);
    const Object asset = form.at(QStringLiteral("asset")).toObject();
    EXPECT_EQ(asset.at(QStringLiteral("url")), QzJSONValue(local.toString()));
    EXPECT_EQ(asset.at(QStringLiteral("fileurl")), QzJSONValue(local.toString()));
    EXPECT_EQ(asset.at(QStringLiteral("path")), QzJSONValue(local.toLocalFile()));
    EXPECT_EQ(asset.at(QStringLiteral("sha1")), QzJSONValue("sum1"));
}

TEST_F(DocumentJSONTest, DuplicateControlKeys)
{
    struct Row
    {
        const char *what;
        Object form;
        bool archivedBefore;
        // nullopt means the import left the status alone; 333 is what it sets when it flags a
        // duplicate.
        std::optional<qint64> status;
        bool archivedAfter;
        QString notes;
    };
    // The empty form shows the defaults: a duplicate is flagged and unarchived. Skip stops
    // everything, including the notes, while the two false switches turn off just those defaults.
    // With an include list of "notes", the title "t" in the same form is ignored.
    const Row rows[] = {
        {"skip", {{"onDuplicateSkip", true}, {"notes", "n"}}, true, std::nullopt, true, "before"},
        {"empty form", {}, true, 333, false, "before"},
        {"no flag, no unarchive", {{"onDuplicateFlag", false}, {"onDuplicateUnarchive", false}}, true, std::nullopt, true, "before"},
        {"include notes only", {{"onDuplicateIncludeKeys", QzJSONValue::Array{"notes"}}, {"notes", "n"}, {"title", "t"}}, false, 333, false, "n"},
        {"exclude notes", {{"onDuplicateExcludeKeys", QzJSONValue::Array{"notes"}}, {"notes", "n"}}, false, 333, false, "before"},
        // An include list that leaves out the exclude list voids it.
        {"include voids exclude", {{"onDuplicateIncludeKeys", QzJSONValue::Array{"notes"}}, {"onDuplicateExcludeKeys", QzJSONValue::Array{"notes"}}, {"notes", "n"}}, false, 333, false, "n"},
    };
    for (const Row &row : rows) {
        DocumentSchema *doc = bareDocument();
        doc->setNotes(QStringLiteral("before"));
        doc->setTitle(QStringLiteral("title"));
        // Soft deletion is used to start out archived, because qzIsArchived is true for deleted
        // documents as well; unarchiving therefore has to undo the deletion.
        if (row.archivedBefore)
            doc->setQzIsDeleted(true);
        fromJSONObject(*doc, row.form, true);
        EXPECT_EQ(doc->statusCode(), row.status) << row.what;
        EXPECT_EQ(doc->qzIsArchived(), row.archivedAfter) << row.what;
        EXPECT_EQ(doc->notes(), row.notes) << row.what;
        // Holds for every row: the one form that carries a title does not include it in its key
        // list.
        EXPECT_EQ(doc->title(), QStringLiteral("title")) << row.what;
    }
}

TEST_F(DocumentJSONTest, ReaderAppliesKeysInOrder)
{
    DocumentSchema *doc = bareDocument();
    // Set so that the check at the end can show that reading a form clears it.
    doc->setBusy(true);
    doc->setCurrencyCode(QStringLiteral("EUR"));
    doc->setAmount(dec("5"));
    doc->setGross(dec("9"));
    doc->setDate(added);
    // The tax pair for rate 7 is rounded from 0.704 to 0.7 and becomes the tax total, while the
    // pair with rate "x" is dropped. The gross of 100 under amounts is not taken, because the
    // document is in the home currency. The iban value is not a valid one and leaves the field
    // null.
    fromJSONObject(*doc,
                   {{"onDuplicateSkip", true}, // ignored: not a duplicate
                    {"isCredit", true},
                    {"doctype", "type-uid"},
                    {"dateAdded", "2023-05-06T07:08:09.010Z"},
                    {"date", "2024-03-01T10:00:00Z"}, // no fraction: does not parse
                    {"amountsOriginal", Object{{"taxDetails", QzJSONValue::Array{QzJSONValue::Array{7, "0.704"}, QzJSONValue::Array{"x", 1}}}}},
                    {"amounts", Object{{"gross", "100"}}},
                    {"iban", "me@example.com"}},
                   false);
    EXPECT_TRUE(doc->credit());
    EXPECT_EQ(doc->doctype(), QStringLiteral("type-uid"));
    EXPECT_EQ(doc->dateCreated(), QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 10), Qt::UTC));
    // A date that fails to parse keeps the earlier value instead of clearing it.
    EXPECT_EQ(doc->date(), added);
    EXPECT_FALSE(doc->gross()) << "amountsOriginal without gross clears it";
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{\"7\":0.7}"));
    EXPECT_EQ(doc->tax(), std::optional<Decimal>(dec("0.7")));
    EXPECT_FALSE(doc->exchangeRate());
    EXPECT_EQ(doc->amount(), std::optional<Decimal>(dec("5"))) << "home currency keeps its amount";
    EXPECT_TRUE(doc->iban().isNull());
    EXPECT_FALSE(doc->busy());

    // In a foreign currency the home amount does come from amounts: 11.111 is stored as 11.11.
    // Money is rounded to two places, 10.456 to 10.46 and 1.234 to 1.23, but the exchange rate
    // keeps all six. With an empty taxDetails list, the total is taken from the tax key.
    fromJSONObject(*doc, {{"amountsOriginal", Object{{"currency", "USD"}, {"gross", 10.456}, {"taxDetails", QzJSONValue::Array{}}, {"tax", "1.234"}}},
                          {"amounts", Object{{"gross", "11.111"}, {"exchangeRate", "1.111111"}}}},
                   false);
    EXPECT_EQ(doc->gross(), std::optional<Decimal>(dec("10.46")));
    EXPECT_EQ(doc->tax(), std::optional<Decimal>(dec("1.23")));
    EXPECT_EQ(doc->taxDetailsJson(), QStringLiteral("{}"));
    EXPECT_EQ(doc->exchangeRate(), std::optional<Decimal>(dec("1.111111")));
    EXPECT_EQ(doc->amount(), std::optional<Decimal>(dec("11.11")));
}

TEST_F(DocumentJSONTest, ReaderFindsRelatedRecords)
{
    ContactSchema *acme = ContactSchema::qzInsert(moc.get(), QStringLiteral("acme-uid"), QStringLiteral("Acme"));
    moc->qzSaveAndHandleError();
    DocumentSchema *doc = bareDocument();
    // The id decides when it matches a record; the title next to it neither renames the contact
    // nor creates another.
    fromJSONObject(*doc, {{"contact", Object{{"id", "acme-uid"}, {"title", "ignored"}}}}, false);
    EXPECT_EQ(doc->contact(), acme->uid());
    fromJSONObject(*doc, {{"contact", 42}, {"provider", "Provider Ltd"}}, false);
    EXPECT_EQ(doc->contact(), acme->uid()) << "a contact of the wrong kind hides the provider";
    // Without a contact key the provider is used as a title, and since no such contact exists, one
    // is created.
    fromJSONObject(*doc, {{"provider", "Provider Ltd"}}, false);
    ASSERT_FALSE(doc->contact().isNull());
    EXPECT_EQ(ContactSchema::qzGetRecord(moc.get(), doc->contact())->title(), QStringLiteral("Provider Ltd"));

    // Plain strings are taken as tag titles, and missing tags are created.
    fromJSONObject(*doc, {{"tags", QzJSONValue::Array{"A", "B"}}}, false);
    EXPECT_EQ(qzTagsUIDList(*doc).size(), 2);
    // The id matches no tag, so nothing is added, yet the list still replaces the two earlier
    // tags.
    fromJSONObject(*doc, {{"tags", QzJSONValue::Array{Object{{"id", "x"}}}}}, false);
    EXPECT_EQ(doc->tagsJson(), QStringLiteral("{}"));
}

TEST_F(DocumentJSONTest, AssetBytesFromOutsideAreChecked)
{
    FakeLibraryContext &lib = openLibrary();
    DocumentSchema *doc = bareDocument();
    const QString outside = folder + QStringLiteral("/outside.pdf");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-outside");
    file.close();

    LogCapture log;
    // No policy is passed, so the default one applies. The refusal leaves the asset null and logs
    // one warning with the asset's name.
    fromJSONObject(*doc, {{"asset", Object{{"path", outside}, {"name", "a.pdf"}}}}, false);
    EXPECT_TRUE(doc->asset().isNull()) << "a path outside the allowed folders is not read";
    EXPECT_EQ(log.countStartingWith(QStringLiteral("No asset data found for a.pdf")), 1);

    AssetSourcePolicy policy;
    // The same form is accepted once its folder is listed, so the policy alone decides.
    policy.allowedFolders = {folder};
    fromJSONObject(*doc, {{"asset", Object{{"path", outside}, {"name", "a.pdf"}}}}, false, policy);
    ASSERT_FALSE(doc->asset().isNull());
    EXPECT_EQ(lib.assetStore.bytesOf(doc->asset()), QByteArray("%PDF-outside"));
    EXPECT_EQ(doc->content(), QString(QLatin1String("")));

    // Bytes given directly in the form involve no path, so they are stored without a policy.
    fromJSONObject(*doc, {{"assetOriginal", Object{{"data", QByteArray("orig")}, {"mime", "text/plain"}}}}, false);
    EXPECT_EQ(lib.assetStore.bytesOf(doc->assetOriginal()), QByteArray("orig"));
}

TEST_F(DocumentJSONTest, DuplicateActionCopiesPlainBytes)
{
    FakeLibraryContext &lib = openLibrary();
    DocumentSchema *source = bareDocument();
    source->setAsset(*lib.assetStore.store("%PDF-secret", QStringLiteral("s.pdf"), QStringLiteral("application/pdf"),
                                           std::nullopt));
    source->setTitle(QStringLiteral("Source"));
    // The form names a file with the plain bytes, so the library has to be open when it is
    // written.
    const Object form = toJSONObject(*source);

    DocumentSchema *copy = newDocument();
    // The default policy must accept the file that the writer handed out; otherwise the copy would
    // have no asset.
    fromJSONObject(*copy, form, false);
    EXPECT_EQ(copy->title(), QStringLiteral("Source"));
    ASSERT_FALSE(copy->asset().isNull());
    EXPECT_EQ(lib.assetStore.bytesOf(copy->asset()), QByteArray("%PDF-secret"));
}
