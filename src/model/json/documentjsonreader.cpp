/*
 * Applies a JSON object to a document record, field by field. For a duplicate, the onDuplicate
 * keys first decide whether anything happens and which keys remain. Small strict readers then turn
 * each entry into an optional, so for most fields a missing or wrongly typed value leaves the
 * record as it was. The order of the fields matters where one setter affects another, as with
 * credit and doctype or tax details and tax. Assets come last and go through the library's
 * storage.
 */
#include "model/json/documentjsonreader.h"

#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/context/libraryassets.h"
#include "model/context/librarycontext.h"

#include "foundation/log.h"
#include "foundation/qzdates.h"
#include "foundation/qzdecimalconversion.h"
#include "foundation/qzjson.h"

#include <QRegularExpression>


namespace tavrel::model {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Kind = QzJSONValue::Kind;
using Object = QzJSONValue::Object;

namespace {

// Returns a reference into the object, or to one shared absent value, so a lookup needs no null
// check. The reference is good as long as the object lives and the entry is not erased.
const QzJSONValue &entry(const Object &object, const char *key)
{
    static const QzJSONValue absent;
    const auto it = object.find(QString::fromLatin1(key));
    return it == object.end() ? absent : it->second;
}

// Tells a key with a null value from a missing key, where entry followed by a reader gives nullopt
// for both.
bool has(const Object &object, const char *key) { return object.count(QString::fromLatin1(key)) != 0; }

// No conversion takes place: the number 5 is not taken as the text "5".
std::optional<QString> textOf(const QzJSONValue &value)
{
    return value.kind() == Kind::string ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> boolOf(const QzJSONValue &value)
{
    return value.kind() == Kind::boolean ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// All or nothing: one element that is not a string rejects the whole list. An empty array gives an
// empty list, not nullopt.
std::optional<QStringList> textListOf(const QzJSONValue &value)
{
    if (value.kind() != Kind::array)
        return std::nullopt;
    QStringList list;
    for (const QzJSONValue &element : value.toArray()) {
        if (element.kind() != Kind::string)
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

OptionalDecimal decimalOf(const QzJSONValue &value)
{
    if (value.isAbsentOrNull())
        return std::nullopt;
    return tavrel::foundation::qzDecimalNumberFromAny(value);
}

// NaN is passed on as it is; other numbers are cut to the two-digit form.
OptionalDecimal roundedOf(const QzJSONValue &value)
{
    const OptionalDecimal decimal = decimalOf(value);
    return decimal && !decimal->isNaN() ? OptionalDecimal(decimal->twoDigits()) : decimal;
}

QString describe(const QzJSONValue &value) { return tavrel::foundation::qzJSONStringify(value); }

// Accepts pairs such as [[19, 3.8]] or objects such as [{"percent": 19, "value": 3.8}]; the first
// element decides which form all must have. An empty array is valid and clears the details.
void applyTaxDetails(DocumentSchema &doc, const QzJSONValue &details)
{
    if (details.kind() != Kind::array)
        return;
    const auto &elements = details.toArray();
    const bool pairs = !elements.empty() && elements.front().kind() == Kind::array;
    for (const QzJSONValue &element : elements) {
        const bool ok = pairs ? element.kind() == Kind::array : element.kind() == Kind::object;
        if (!ok)
            return; // not one of the two forms: leave the details alone
    }
    // Old values go after the whole list has passed the form check, so a malformed list does not
    // wipe them. Past this point a bad element is skipped alone: [[19, 3.8], [7]] stores 19 and
    // logs a warning for 7.
    removeAllTaxValues(doc);
    for (const QzJSONValue &element : elements) {
        QzJSONValue percentValue;
        QzJSONValue amountValue;
        if (pairs) {
            const auto &pair = element.toArray();
            if (!pair.empty())
                percentValue = pair[0];
            if (pair.size() > 1)
                amountValue = pair[1];
        } else {
            percentValue = element[QStringLiteral("percent")];
            amountValue = element[QStringLiteral("value")];
        }
        const OptionalDecimal percent = decimalOf(percentValue);
        if (!percent) {
            QZ_LOG_WARNING(QStringLiteral("Invalid tax detail percent: ") + describe(element));
            continue;
        }
        const OptionalDecimal amount = roundedOf(amountValue);
        if (!amount) {
            QZ_LOG_WARNING(QStringLiteral("Invalid tax detail value: ") + describe(element));
            continue;
        }
        qzSetTaxDetail(doc, percent->toDouble(), amount);
    }
    qzTaxUpdateSum(doc);
}

// An id wins if a record with it exists in the document's context. Otherwise the title is used, so
// {"id": "x", "title": "Rent"} with an unknown id is assigned by "Rent". With neither, the present
// reference stays.
template <class Record>
void applyReference(DocumentSchema &doc, const QzJSONValue &value, void (*assign)(DocumentSchema &, const QString &),
                    void (DocumentSchema::*setUid)(const QString &))
{
    std::optional<QString> title;
    if (value.kind() == Kind::object) {
        if (const auto id = textOf(value[QStringLiteral("id")])) {
            ManagedObjectContext *moc = doc.managedObjectContext();
            if (moc && Record::qzGetRecord(moc, *id)) {
                (doc.*setUid)(*id);
                return;
            }
        }
        title = textOf(value[QStringLiteral("title")]);
    } else {
        title = textOf(value);
    }
    if (title)
        assign(doc, *title);
}

// The library the caller names, else the one the document belongs to.
std::shared_ptr<LibraryContext> targetLibrary(const DocumentSchema &doc, const AssetSourcePolicy &policy)
{
    return policy.library ? policy.library : LibraryContext::of(doc.managedObjectContext());
}

// Hands the present asset, if any, to the store call along with the new bytes. If storing fails
// the document is unchanged; content that already has text is kept.
void setFile(DocumentSchema &doc, const AssetBytes &asset, const AssetSourcePolicy &policy)
{
    const auto library = targetLibrary(doc, policy);
    LibraryAssets *assets = library ? library->assets() : nullptr;
    if (!assets) {
        QZ_LOG_WARNING(QStringLiteral("#import No library storage for the asset ") + asset.name);
        return;
    }
    const QString present = doc.asset();
    const auto url = assets->store(asset.bytes, asset.name, asset.type,
                                   present.isNull() ? std::nullopt : std::optional<QString>(present));
    if (!url)
        return;
    doc.setAsset(*url);
    if (doc.content().isEmpty()) {
        const QString text = library->pdfText(asset.bytes);
        doc.setContent(text.isNull() ? QString(QLatin1String("")) : text);
    }
}

// Unlike setFile, this leaves the content alone and gives up without a warning when there is no
// storage.
void setOriginal(DocumentSchema &doc, const AssetBytes &asset, const AssetSourcePolicy &policy)
{
    const auto library = targetLibrary(doc, policy);
    LibraryAssets *assets = library ? library->assets() : nullptr;
    if (!assets)
        return;
    const QString present = doc.assetOriginal();
    const auto url = assets->store(asset.bytes, asset.name, asset.type,
                                   present.isNull() ? std::nullopt : std::optional<QString>(present));
    if (url)
        doc.setAssetOriginal(*url);
}

// Works on its own copy of the policy, so the library's temporary folders are added for this
// import and the caller's policy stays as it was.
AssetSourcePolicy withLibraryFolders(const DocumentSchema &doc, AssetSourcePolicy policy)
{
    if (const auto library = targetLibrary(doc, policy)) {
        if (LibraryAssets *assets = library->assets())
            policy.allowedFolders += assets->temporaryFolders();
    }
    return policy;
}

} // namespace

// Takes a valid QDateTime wrapped in the value, or a string such as "2024-03-05T10:20:30.000Z".
// "2024-03-05" gives nullopt. The pattern checks the shape alone; the formatter does the parsing.
std::optional<QDateTime> dateFromJSONValue(const QzJSONValue &value)
{
    if (value.kind() == Kind::other && value.otherValue().typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.otherValue().toDateTime();
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }
    if (value.kind() != Kind::string)
        return std::nullopt;
    // Only the form the writer produces; a text without milliseconds or "Z"
    // is some other program's date and is left alone rather than guessed.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z$"));
    if (!form.match(value.toString()).hasMatch())
        return std::nullopt;
    return tavrel::foundation::qzJSONDateFormatter().dateFromString(value.toString());
}

// Filters a copy, since given is const and the onDuplicate options are read from it. Text fields
// are set even to an empty string when the key is present.
void fromJSONObject(DocumentSchema &doc, const Object &given, bool isDuplicate, const AssetSourcePolicy &policy)
{
    Object form = given;
    if (isDuplicate) {
        // Checked before any setter runs, so a skipped duplicate is not touched at all. Skipping
        // is off unless asked for, while unarchiving and flagging are on unless refused.
        if (boolOf(entry(given, "onDuplicateSkip")).value_or(false))
            return;
        if (boolOf(entry(given, "onDuplicateUnarchive")).value_or(true) && doc.archived().value_or(false)) {
            doc.setDeleted_(false);
            doc.setArchived(false);
            doc.setStatusCode(333);
        }
        if (boolOf(entry(given, "onDuplicateFlag")).value_or(true))
            doc.setStatusCode(333);
        // With ["title", "tags"], a form of title, notes and tags loses notes. An empty list
        // removes every key, so no field below is applied.
        if (const auto include = textListOf(entry(given, "onDuplicateIncludeKeys"))) {
            for (auto it = form.begin(); it != form.end();) {
                if (include->contains(it->first))
                    ++it;
                else
                    it = form.erase(it);
            }
        }
        if (const auto exclude = textListOf(entry(form, "onDuplicateExcludeKeys"))) {
            for (const QString &key : *exclude)
                form.erase(key);
        }
    }

    if (const auto title = textOf(entry(form, "title")))
        doc.setTitle(*title);
    if (const auto notes = textOf(entry(form, "notes")))
        doc.setNotes(*notes);
    if (const auto reference = textOf(entry(form, "reference")))
        doc.setName(*reference);
    if (const auto date = dateFromJSONValue(entry(form, "date")))
        setDayDate(doc, *date);
    if (const auto date = dateFromJSONValue(entry(form, "datePayment")))
        doc.setPaymentDate(*date);
    // A duplicate keeps the creation date it already has.
    if (!isDuplicate) {
        if (const auto date = dateFromJSONValue(entry(form, "dateAdded")))
            doc.setDateCreated(*date);
    }
    if (const auto confirmed = boolOf(entry(form, "isConfirmed")))
        doc.setConfirmed(*confirmed);
    if (const auto marked = boolOf(entry(form, "isMarked")))
        doc.setStar(*marked);
    // Setting the credit flag clears the doctype, so an explicit doctype has to be read after it
    // or it would be lost.
    if (const auto credit = boolOf(entry(form, "isCredit"))) {
        doc.setCredit(*credit);
        doc.setDoctype(QString());
    }
    if (const auto doctype = textOf(entry(form, "doctype")))
        doc.setDoctype(*doctype);

    if (const QzJSONValue &original = entry(form, "amountsOriginal"); original.kind() == Kind::object) {
        const Object &amounts = original.toObject();
        if (const auto currency = textOf(entry(amounts, "currency")))
            doc.setCurrencyCode(*currency);
        // Within amountsOriginal a missing gross clears the stored one, unlike most other fields.
        doc.setGross(roundedOf(entry(amounts, "gross")));
        applyTaxDetails(doc, entry(amounts, "taxDetails"));
        // Set after the tax details, so a given tax has the last word over their sum. A null tax
        // clears the field; a missing key leaves it.
        if (has(amounts, "tax"))
            doc.setTax(roundedOf(entry(amounts, "tax")));
    }
    // Read after amountsOriginal, because the default currency test looks at the document and
    // needs the new currency code. A missing exchangeRate clears the rate, but a missing gross
    // keeps the amount.
    if (const QzJSONValue &normalized = entry(form, "amounts"); normalized.kind() == Kind::object) {
        const Object &amounts = normalized.toObject();
        doc.setExchangeRate(decimalOf(entry(amounts, "exchangeRate")));
        if (!qzIsDefaultCurrency(doc)) {
            if (const OptionalDecimal amount = roundedOf(entry(amounts, "gross")))
                doc.setAmount(amount);
        }
    }

    if (const QzJSONValue &tags = entry(form, "tags"); tags.kind() == Kind::array) {
        QStringList titles;
        bool ofObjects = true;
        for (const QzJSONValue &tag : tags.toArray())
            ofObjects = ofObjects && tag.kind() == Kind::object;
        // An empty array counts as objects and sets an empty tag list. A mix of objects and
        // strings fits neither branch and leaves the tags alone.
        if (ofObjects) {
            for (const QzJSONValue &tag : tags.toArray()) {
                if (const auto title = textOf(tag[QStringLiteral("title")]))
                    titles.append(*title);
            }
            qzSetTags(doc, titles);
        } else if (const auto list = textListOf(tags)) {
            qzSetTags(doc, *list);
        }
    }

    if (has(form, "category"))
        applyReference<CategorySchema>(doc, entry(form, "category"), &qzAssignCategoryWithTitle,
                                       &DocumentSchema::setCategory);
    // The presence of contact decides, not its value: a null contact still keeps provider from
    // being read.
    if (has(form, "contact"))
        applyReference<ContactSchema>(doc, entry(form, "contact"), &qzAssignContactWithTitle,
                                      &DocumentSchema::setContact);
    else if (has(form, "provider"))
        applyReference<ContactSchema>(doc, entry(form, "provider"), &qzAssignContactWithTitle,
                                      &DocumentSchema::setContact);

    if (const auto iban = textOf(entry(form, "iban")); iban && !iban->isEmpty() && !iban->contains(QLatin1Char('@')))
        doc.setIban(*iban);

    const QzJSONValue &asset = entry(form, "asset");
    const QzJSONValue &assetOriginal = entry(form, "assetOriginal");
    // The folders are looked up just when there is an asset to read, and both assets share the
    // result.
    if (asset.kind() == Kind::object || assetOriginal.kind() == Kind::object) {
        const AssetSourcePolicy sources = withLibraryFolders(doc, policy);
        if (asset.kind() == Kind::object) {
            if (const auto bytes = qzAssetBytesFromJSON(asset.toObject(), sources))
                setFile(doc, *bytes, sources);
        }
        if (assetOriginal.kind() == Kind::object) {
            if (const auto bytes = qzAssetBytesFromJSON(assetOriginal.toObject(), sources))
                setOriginal(doc, *bytes, sources);
        }
    }

    // Done last, once all fields and assets are in. For a duplicate the busy state is left as it
    // is.
    if (!isDuplicate && doc.busy())
        doc.setBusy(false);
}

} // namespace tavrel::model
