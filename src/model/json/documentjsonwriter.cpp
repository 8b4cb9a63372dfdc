/*
 * Builds the JSON form of a document as a value tree, on demand and without changing the document.
 * The public overloads differ in where the asset objects get their location: from the library's
 * server and plain copies, or from local files the caller hands in. Both run through the template
 * buildForm, which gathers the fields and calls back an asset builder for the two files. Small
 * helpers turn missing data into empty values, and a last pass makes the tree fit for JSON before
 * it is returned. The form for a category, contact or tag is built apart from this and keeps
 * explicit nulls.
 */
#include "model/json/documentjsonwriter.h"

#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/context/libraryassets.h"
#include "model/context/librarycontext.h"
#include "model/records/tagschema.h"
#include "foundation/qztypes.h"

#include "foundation/qzdates.h"
#include "foundation/qzid.h"
#include "foundation/qzjson.h"

namespace tavrel::model {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;

namespace {

// A null string becomes the empty value, which stands for an absent field; a string that is empty
// but not null stays as "".
QzJSONValue text(const QString &value) { return value.isNull() ? QzJSONValue() : QzJSONValue(value); }

// NaN has no JSON number or useful text, so it is treated like a missing amount. Other amounts go
// out as decimal text, which spares them the rounding of a floating-point number.
QzJSONValue amountText(const OptionalDecimal &value)
{
    return value && !value->isNaN() ? QzJSONValue(value->toString()) : QzJSONValue();
}

// Goes through the calendar day of the date before formatting, so the time of day does not reach
// the form. An invalid date, or one for which no day comes back, gives an absent value.
QzJSONValue dayText(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const auto day = tavrel::foundation::qzDayTavrel(date);
    if (!day)
        return {};
    return tavrel::foundation::qzJSONDateFormatter().stringFromDate(*day);
}

// A null record gives an absent value instead of an object with two empty fields, so a document
// without a contact has no "contact" object at all.
QzJSONValue recordObject(const BaseSchema *record)
{
    if (!record)
        return {};
    return Object{{QStringLiteral("id"), text(record->uid())}, {QStringLiteral("title"), text(record->title())}};
}

// The fields every asset object carries, from the asset URL alone.
Object describedAsset(const AssetDescription &description)
{
    // Both look-ups fall back to generic values: a MIME type without a known UTI is described as
    // "public.data", and a UTI without a known extension gets "data". The object therefore has
    // "uti" and "ext" in either case.
    const QString uti = tavrel::foundation::qzUTIForMIME(description.type).value_or(QStringLiteral("public.data"));
    return Object{
        {QStringLiteral("ext"), tavrel::foundation::qzFilenameExtensionForUTI(uti).value_or(QStringLiteral("data"))},
        {QStringLiteral("uti"), uti},
        {QStringLiteral("type"), description.type},
        {QStringLiteral("sha1"), description.checksum},
        {QStringLiteral("size"), QzJSONValue(std::int64_t(description.size))},
    };
}

// Adds the file's location to an asset object that is already described. Without a valid file the
// object stays as it is, so the reader still gets type, checksum and size. With alsoAsUrl the file
// address also takes the "url" key, which the plain form uses for the web server's address.
void putFile(Object &asset, const std::optional<QUrl> &file, bool alsoAsUrl)
{
    if (!file || !file->isValid())
        return;
    asset[QStringLiteral("fileurl")] = file->toString(QUrl::FullyEncoded);
    asset[QStringLiteral("path")] = file->toLocalFile();
    if (alsoAsUrl)
        asset[QStringLiteral("url")] = file->toString(QUrl::FullyEncoded);
}

// Asset builder of the plain form. An asset URL that cannot be described, or a missing library,
// gives an absent value. The server address and the plain file are independent of each other:
// either, both or neither may be added to the description.
QzJSONValue plainAsset(const DocumentSchema &doc, const std::shared_ptr<LibraryContext> &library, const QString &assetUrl,
                       const QString &docId, bool original)
{
    const auto description = qzDescribeAssetUrl(doc.managedObjectContext(), assetUrl);
    if (!description)
        return {};
    if (!library)
        return {};
    Object asset = describedAsset(*description);
    // The address is only handed out while the server listens; it carries
    // the server's token, without which the server answers nothing.
    if (const auto address = library->webServerAddress()) {
        // The path names the document, not the asset, so both files share one address and the
        // query tells them apart: ".../asset/<docId>" for the asset and the same with
        // "?original=true" for the original.
        asset[QStringLiteral("url")] = QStringLiteral("%1/asset/%2%3")
                                           .arg(*address, docId, original ? QStringLiteral("?original=true") : QString());
    }
    if (LibraryAssets *assets = library->assets())
        putFile(asset, assets->plainFileUrl(assetUrl), false);
    return asset;
}

// Asset builder of the pasteboard form. It needs no library, since the caller supplies the file;
// "url" and "fileurl" then carry the same address.
QzJSONValue pasteboardAsset(const DocumentSchema &doc, const QString &assetUrl, const std::optional<QUrl> &localFile)
{
    const auto description = qzDescribeAssetUrl(doc.managedObjectContext(), assetUrl);
    if (!description)
        return {};
    Object asset = describedAsset(*description);
    putFile(asset, localFile, true);
    return asset;
}

// assetFor is called as (assetUrl, id, original) and returns the asset object or an absent value.
// It runs before this function returns, so the callers' lambdas may capture by reference.
template <class AssetBuilder>
Object buildForm(const DocumentSchema &doc, const JSONFormRecords &records, AssetBuilder &&assetFor)
{
    // A document without a uid gets a fresh id for this form only; it is not written back. The id
    // is fixed once here because the asset addresses must name the same one as the "id" field.
    const QString id = doc.uid().isNull() ? tavrel::foundation::qzNewId() : doc.uid();

    QzJSONValue::Array tags;
    for (const TagSchema *tag : qzTags(doc))
        tags.push_back(recordObject(tag));

    // The percentage is a double and is turned into a Decimal for its text, while the amount is
    // brought to two digits.
    QzJSONValue::Array taxDetails;
    for (const TaxDetail &line : qzTaxDetailsList(doc)) {
        taxDetails.push_back(Object{
            {QStringLiteral("percent"), Decimal::fromDouble(line.percent()).toString()},
            {QStringLiteral("value"), line.amount().twoDigits().toString()},
        });
    }

    // Without a valid creation date the current time stands in, so "dateAdded" is present in the
    // form, unlike "date" and "datePayment", which may be missing.
    const QDateTime added = doc.dateCreated().isValid() ? doc.dateCreated() : QDateTime::currentDateTime();
    const QString asset = doc.asset();
    const QString original = doc.assetOriginal();
    Object form{
        {QStringLiteral("id"), QzJSONValue(id)},
        {QStringLiteral("isConfirmed"), QzJSONValue(doc.confirmed())},
        {QStringLiteral("isPaid"), QzJSONValue(doc.paymentDate().isValid())},
        {QStringLiteral("isMarked"), QzJSONValue(doc.star())},
        {QStringLiteral("isCredit"), QzJSONValue(doc.credit())},
        {QStringLiteral("isDocument"), QzJSONValue(qzIsDocument(doc))},
        {QStringLiteral("doctype"), text(doc.doctype())},
        {QStringLiteral("title"), text(doc.title())},
        {QStringLiteral("reference"), text(doc.name())},
        {QStringLiteral("notes"), text(doc.notes())},
        {QStringLiteral("text"), text(doc.content())},
        {QStringLiteral("category"), recordObject(records.category)},
        {QStringLiteral("contact"), recordObject(records.contact)},
        {QStringLiteral("tags"), QzJSONValue(std::move(tags))},
        {QStringLiteral("date"), dayText(doc.date())},
        {QStringLiteral("datePayment"), dayText(doc.paymentDate())},
        {QStringLiteral("dateAdded"), QzJSONValue(tavrel::foundation::qzJSONDateFormatter().stringFromDate(added))},
        {QStringLiteral("amounts"),
         QzJSONValue(Object{
             {QStringLiteral("net"), amountText(qzNetNormalized(doc))},
             {QStringLiteral("gross"), amountText(amountNormalized(doc))},
             {QStringLiteral("tax"), amountText(taxNormalized(doc))},
             {QStringLiteral("currency"), QzJSONValue(defaultCurrencyCode(doc))},
             {QStringLiteral("exchangeRate"), amountText(doc.exchangeRate())},
         })},
        {QStringLiteral("amountsOriginal"),
         QzJSONValue(Object{
             {QStringLiteral("net"), amountText(qzNet(doc))},
             {QStringLiteral("gross"), amountText(doc.gross())},
             {QStringLiteral("tax"), amountText(doc.tax())},
             {QStringLiteral("currency"), text(doc.currencyCode())},
             {QStringLiteral("taxDetails"), QzJSONValue(std::move(taxDetails))},
         })},
        {QStringLiteral("iban"), text(doc.iban())},
        {QStringLiteral("asset"), asset.isNull() ? QzJSONValue() : assetFor(asset, id, false)},
        {QStringLiteral("assetOriginal"), original.isNull() ? QzJSONValue() : assetFor(original, id, true)},
        {QStringLiteral("assetUrl"), qzDescribeAssetUrl(doc.managedObjectContext(), asset) ? text(asset) : QzJSONValue()},
        {QStringLiteral("assetUrlOriginal"),
         qzDescribeAssetUrl(doc.managedObjectContext(), original) ? text(original) : QzJSONValue()},
        {QStringLiteral("exportFileName"), QzJSONValue(qzPromisedFileName(doc, records.library.get()))},
    };
    // The form still holds empty values for absent fields at this point; this pass over the
    // finished tree is what callers rely on for leaving them out. Should the result not be an
    // object, an empty object is returned.
    const QzJSONValue safe = tavrel::foundation::qzJSONSafeValue(QzJSONValue(std::move(form)));
    return safe.kind() == QzJSONValue::Kind::object ? safe.toObject() : Object{};
}

// Looks up contact, category and library for a single document. Callers with many documents pass
// their own JSONFormRecords to save these look-ups.
JSONFormRecords recordsOf(const DocumentSchema &doc)
{
    // The server and the files of the library the document belongs to.
    return JSONFormRecords{qzContact(doc), qzCategory(doc), LibraryContext::of(doc.managedObjectContext())};
}

} // namespace

Object toJSONObject(const DocumentSchema &doc) { return toJSONObject(doc, recordsOf(doc)); }

Object toJSONObject(const DocumentSchema &doc, const JSONFormRecords &records)
{
    return buildForm(doc, records, [&doc, &records](const QString &assetUrl, const QString &id, bool original) {
        return plainAsset(doc, records.library, assetUrl, id, original);
    });
}

Object toJSONObjectForPasteboard(const DocumentSchema &doc, const std::optional<QUrl> &localAssetUrl,
                                 const std::optional<QUrl> &localAssetOriginalUrl)
{
    // The original flag picks the local file; the id is ignored because a local address does not
    // contain it.
    return buildForm(doc, recordsOf(doc), [&](const QString &assetUrl, const QString &, bool original) {
        return pasteboardAsset(doc, assetUrl, original ? localAssetOriginalUrl : localAssetUrl);
    });
}

Object toJSONObject(const BaseSchema &record)
{
    // An explicit Null is used here in place of the empty value, and the object does not pass
    // through the JSON-safe step, so both keys remain even when their values are missing.
    const auto orNull = [](const QString &value) {
        return value.isNull() ? QzJSONValue(QzJSONValue::Null{}) : QzJSONValue(value);
    };
    return Object{{QStringLiteral("id"), orNull(record.uid())}, {QStringLiteral("title"), orNull(record.title())}};
}

} // namespace tavrel::model
