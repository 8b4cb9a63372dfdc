/*
 * Converts between documents, pasted data and import records. For copying, two builders turn a
 * document into a JSON object and write a fallback text where a value is missing, so that the keys
 * stay the same from row to row. For pasting, parsePastedPropertyList() reads an XML property list
 * or JSON into one common value type. importMoneyMoneyTransactions() maps transaction rows to
 * import records and submits them as one batch.
 */
#include "import/paste/pasteboardhelper.h"
#include "storage/storagecontract.h"

#include "import/queue/kvimport.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzid.h"
#include "foundation/qzjson.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "storage/qzstorageerror.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace tavrel::import {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using Array = QzJSONValue::Array;

namespace {

QzJSONValue textOrEmpty(const QString &text) { return text.isNull() ? QString(QLatin1String("")) : text; }

// NaN is treated like a missing value, so that it does not reach a reader as if it were an amount.
QzJSONValue decimalText(const std::optional<Decimal> &value)
{
    if (!value || value->isNaN())
        return QString(QLatin1String(""));
    return value->toString();
}

// Dates of the rows as readers of the older formats have always seen them.
QzJSONValue dateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString(QLatin1String(""));
    // Converting to UTC first is what makes the fixed "+0000" true, and it can change the day:
    // 2024-03-01 00:30 at +01:00 becomes "2024-02-29 23:30:00 +0000".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Resolves the document's asset to an encoded file URL, with a space as "%20". A document without
// an asset, a missing storage or a storage exception gives the fallback text, so one bad asset
// does not cost the whole row.
QzJSONValue assetFileText(const tavrel::model::DocumentSchema &doc, const tavrel::storage::QzLibraryAssets *assets)
{
    const QString empty(QLatin1String(""));
    const auto info = tavrel::storage::assetInfoFromAssetUrl(doc.asset());
    const auto storage = assets ? assets->storage() : nullptr;
    if (!info || !storage)
        return empty;
    try {
        return QUrl::fromLocalFile(storage->fileUrl(storage->numberedPath(QString(tavrel::storage::contract::assetsFolder), info->clientId, info->index)))
            .toString(QUrl::FullyEncoded);
    } catch (const tavrel::storage::QzStorageException &) {
        return empty;
    }
}

template <class Record>
std::pair<QzJSONValue, QzJSONValue> titleAndUid(const Record *record)
{
    if (!record)
        return {QString(QLatin1String("")), QString(QLatin1String(""))};
    return {textOrEmpty(record->title()), textOrEmpty(record->uid())};
}

} // namespace

// The flat, older row. "amounts" pairs the normalized gross with the default currency, while
// "documentAmounts" has the figures and currency as the document stores them; the two currencies
// can differ, so the figures must not be mixed.
Object toPasteboardRowV1(const tavrel::model::DocumentSchema &doc, const tavrel::storage::QzLibraryAssets *assets)
{
    using namespace tavrel::model;
    const auto [provider, providerUid] = titleAndUid(qzContact(doc));
    const auto [category, categoryUid] = titleAndUid(qzCategory(doc));
    return Object{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("providerUUID"), providerUid},
        {QStringLiteral("category"), category},
        {QStringLiteral("categoryUUID"), categoryUid},
        {QStringLiteral("amounts"),
         Object{{QStringLiteral("gross"), decimalText(amountNormalized(doc))},
                {QStringLiteral("currency"), defaultCurrencyCode(doc)}}},
        {QStringLiteral("documentAmounts"),
         Object{{QStringLiteral("gross"), decimalText(doc.gross())},
                {QStringLiteral("tax"), decimalText(doc.tax())},
                {QStringLiteral("currency"), textOrEmpty(doc.currencyCode())}}},
        {QStringLiteral("date"), dateText(doc.date())},
        {QStringLiteral("note"), textOrEmpty(doc.notes())},
        {QStringLiteral("url"), assetFileText(doc, assets)},
        {QStringLiteral("uuid"), textOrEmpty(doc.uid())},
    };
}

// Holds what the first row form has, but nests title and uuid, puts the document's own figures
// under "amounts.original", and adds net, exchange rate, tax details, tags and payment. A valid
// payment date is what marks a document as paid.
Object toPasteboardRowV2(const tavrel::model::DocumentSchema &doc, const tavrel::storage::QzLibraryAssets *assets)
{
    using namespace tavrel::model;
    const auto [provider, providerUid] = titleAndUid(qzContact(doc));
    const auto [category, categoryUid] = titleAndUid(qzCategory(doc));
    Array tags;
    for (const QString &uid : qzTagsUIDList(doc))
        tags.emplace_back(uid);
    Object taxDetails;
    for (const auto &[percent, amount] : qzTaxDetailsObject(doc))
        taxDetails[percent] = amount;
    const QDateTime paid = doc.paymentDate();
    return Object{
        {QStringLiteral("provider"), Object{{QStringLiteral("title"), provider}, {QStringLiteral("uuid"), providerUid}}},
        {QStringLiteral("category"), Object{{QStringLiteral("title"), category}, {QStringLiteral("uuid"), categoryUid}}},
        {QStringLiteral("amounts"),
         Object{
             {QStringLiteral("net"), decimalText(qzNetNormalized(doc))},
             {QStringLiteral("tax"), decimalText(taxNormalized(doc))},
             {QStringLiteral("gross"), decimalText(amountNormalized(doc))},
             {QStringLiteral("currency"), defaultCurrencyCode(doc)},
             {QStringLiteral("exchangeRate"), decimalText(doc.exchangeRate())},
             {QStringLiteral("original"),
              Object{
                  {QStringLiteral("net"), decimalText(qzNet(doc))},
                  {QStringLiteral("gross"), decimalText(doc.gross())},
                  {QStringLiteral("tax"), decimalText(doc.tax())},
                  {QStringLiteral("currency"), textOrEmpty(doc.currencyCode())},
                  {QStringLiteral("taxDetails"), std::move(taxDetails)},
              }},
         }},
        {QStringLiteral("tags"), std::move(tags)},
        {QStringLiteral("payment"),
         Object{{QStringLiteral("paid"), paid.isValid()}, {QStringLiteral("date"), dateText(paid)}}},
        {QStringLiteral("reference"), textOrEmpty(doc.name())},
        {QStringLiteral("date"), dateText(doc.date())},
        {QStringLiteral("note"), textOrEmpty(doc.notes())},
        {QStringLiteral("url"), assetFileText(doc, assets)},
        {QStringLiteral("uuid"), textOrEmpty(doc.uid())},
    };
}

namespace {

// The amount as the row gives it: integers and decimal texts exactly; a
// binary floating-point number through its shortest round-trip text.
std::optional<Decimal> amountOf(const QzJSONValue &value)
{
    switch (value.kind()) {
    case QzJSONValue::Kind::integer:
    case QzJSONValue::Kind::decimal:
    case QzJSONValue::Kind::real: {
        const Decimal d = value.toDecimal();
        if (d.isNaN())
            return std::nullopt;
        return d;
    }
    // A text is refused even if it looks like a number: the string "12.50" gives no amount, and
    // moneyMoneyRecord() then drops the row.
    default:
        return std::nullopt;
    }
}

// Keeps the key in the record with an explicit null when the row lacks the field.
QzJSONValue orNull(const QzJSONValue &value) { return value.isAbsent() ? QzJSONValue(nullptr) : value; }

// Drops the sign, which the record carries as "isCredit" instead: -12.5 gives "12.5" and -12 gives
// "12.0".
QString grossText(const Decimal &amount)
{
    QString text = amount.abs().toString();
    // Readers have always been given at least one digit after the point.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Maps one transaction row to an import record. A numeric amount is the one field a row must have;
// without it there is no record. Other missing fields become null, except contact and category,
// which are left out.
std::optional<Object> moneyMoneyRecord(const Object &row)
{
    if (row.empty())
        return std::nullopt;
    const auto it = row.find(QStringLiteral("amount"));
    if (it == row.end())
        return std::nullopt;
    const std::optional<Decimal> amount = amountOf(it->second);
    if (!amount)
        return std::nullopt;
    // Returns a reference either into the row or to a static absent value, so it stays valid for
    // as long as the row does.
    const auto value = [&row](const char *key) -> const QzJSONValue & {
        static const QzJSONValue absent;
        const auto found = row.find(QString::fromLatin1(key));
        return found == row.end() ? absent : found->second;
    };

    // A row's own id gives the same record id on each paste: 4711 and "4711" both become
    // "MoneyMoney-4711". A row without a text or number as id gets a new one each time, so its
    // record cannot be matched with an earlier paste.
    QString id;
    const QzJSONValue &rowId = value("id");
    if (rowId.kind() == QzJSONValue::Kind::string)
        id = rowId.toString();
    else if (rowId.kind() == QzJSONValue::Kind::integer || rowId.kind() == QzJSONValue::Kind::decimal
             || rowId.kind() == QzJSONValue::Kind::real)
        id = rowId.toDecimal().toString();
    else
        id = tavrel::foundation::qzNewId();

    // The sign decides "isCredit": 30 is a credit, while -30 and 0 are not.
    Object record{
        {QStringLiteral("id"), QStringLiteral("MoneyMoney-") + id},
        {QStringLiteral("date"), orNull(value("bookingDate"))},
        {QStringLiteral("datePayment"), orNull(value("valueDate"))},
        {QStringLiteral("title"), orNull(value("purpose"))},
        {QStringLiteral("notes"), orNull(value("comment"))},
        {QStringLiteral("amountsOriginal"),
         Object{{QStringLiteral("gross"), grossText(*amount)}, {QStringLiteral("currency"), orNull(value("currency"))}}},
        {QStringLiteral("iban"), orNull(value("accountNumber"))},
        {QStringLiteral("isCredit"), *amount > Decimal(0)},
        {QStringLiteral("tags"), Array{QzJSONValue(QStringLiteral("MoneyMoney"))}},
    };
    if (value("name").kind() == QzJSONValue::Kind::string)
        record[QStringLiteral("contact")] = value("name");
    if (value("category").kind() == QzJSONValue::Kind::string) {
        // Categories come as a path, of which the last non-empty segment is kept: "Living\Rent"
        // gives "Rent". A text of backslashes alone sets no category.
        const QStringList segments = value("category").toString().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        if (!segments.isEmpty())
            record[QStringLiteral("category")] = segments.last();
    }
    return record;
}

// Rows that are no objects or have no usable amount are skipped without stopping the rest. The
// batch is submitted once, even if it ended up empty.
void importMoneyMoneyTransactions(const Array &rows, KVImport &importer, const ImportSessionPtr &session)
{
    ImportBatch batch;
    for (const QzJSONValue &row : rows) {
        if (row.kind() != QzJSONValue::Kind::object)
            continue;
        if (const auto record = moneyMoneyRecord(row.toObject()))
            batch.records << QzJSONValue(*record);
    }
    importer.submit(batch, session);
}

// --- Property lists

namespace {

// Nothing real nests nearly this deep; the reader below recurses once per
// level, so text from outside must not choose how deep it goes.
constexpr int kMaxPastedPlistDepth = 512;

// Declared ahead because dictionaries and values read each other recursively.
std::optional<QzJSONValue> readPlistValue(QXmlStreamReader &xml, int depth);

// Expects the reader on the opening dict tag and consumes up to its end tag. A value with no key
// before it refuses the dictionary, which is why the key is reset after each use. For a repeated
// key the last value wins, and a final key without a value is dropped.
std::optional<QzJSONValue> readPlistDict(QXmlStreamReader &xml, int depth)
{
    Object object;
    std::optional<QString> key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
            continue;
        }
        auto value = readPlistValue(xml, depth + 1);
        if (!value || !key)
            return std::nullopt;
        object[*key] = std::move(*value);
        key.reset();
    }
    if (xml.hasError())
        return std::nullopt;
    return QzJSONValue(std::move(object));
}

std::optional<QzJSONValue> readPlistValue(QXmlStreamReader &xml, int depth)
{
    const auto name = xml.name();
    // The outermost value has depth 1, so 512 nested containers pass and the 513th is refused.
    // Raising an error on the reader, beyond returning nothing, also ends the loops further out
    // and lets the caller tell this case from malformed XML.
    if ((name == QLatin1String("dict") || name == QLatin1String("array")) && depth > kMaxPastedPlistDepth) {
        xml.raiseError(QStringLiteral("nested deeper than %1 levels").arg(kMaxPastedPlistDepth));
        return std::nullopt;
    }
    if (name == QLatin1String("dict"))
        return readPlistDict(xml, depth);
    if (name == QLatin1String("array")) {
        Array array;
        while (xml.readNextStartElement()) {
            auto value = readPlistValue(xml, depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        if (xml.hasError())
            return std::nullopt;
        return QzJSONValue(std::move(array));
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool b = name == QLatin1String("true");
        // Moves to the end tag, so that the caller's next readNextStartElement() finds the
        // following sibling and does not take this end tag for the container's.
        xml.skipCurrentElement();
        return QzJSONValue(b);
    }
    // Child elements inside a scalar make readElementText() raise an error, which refuses the
    // value.
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    if (name == QLatin1String("string"))
        return QzJSONValue(text);
    if (name == QLatin1String("integer")) {
        bool ok = false;
        // Integers beyond 64 bits are kept as decimals: 9223372036854775807 still fits,
        // 9223372036854775808 takes the second way.
        const qint64 i = text.trimmed().toLongLong(&ok);
        if (ok)
            return QzJSONValue(std::int64_t(i));
        if (const auto d = Decimal::fromString(text))
            return QzJSONValue(*d);
        return std::nullopt;
    }
    if (name == QLatin1String("real")) {
        // The decimal text itself, never a binary floating-point detour.
        if (const auto d = Decimal::fromString(text))
            return QzJSONValue(*d);
        return std::nullopt;
    }
    if (name == QLatin1String("date")) {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // Stays a date object inside the value, not a text, so code that reads "date" fields must
        // expect this kind as well.
        return QzJSONValue::other(QVariant(date));
    }
    // Property lists often wrap base64 over indented lines; fromBase64() skips such characters by
    // default.
    if (name == QLatin1String("data"))
        return QzJSONValue(QByteArray::fromBase64(text.toLatin1()));
    // An unknown element refuses the whole list, since each enclosing container gives up when one
    // of its values does.
    return std::nullopt;
}

} // namespace

std::optional<QzJSONValue> parsePastedPropertyList(const QByteArray &bytes)
{
    // The format is judged by the first 64 bytes, with leading white space ignored. Whatever does
    // not start like XML is tried as JSON.
    const QByteArray head = bytes.left(64).trimmed();
    if (head.startsWith("<?xml") || head.startsWith("<plist") || head.startsWith("<!DOCTYPE")) {
        QXmlStreamReader xml(bytes);
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
            return std::nullopt;
        // Steps from the plist element to its first child, the one value that is read. An empty
        // plist has none and gives nothing.
        if (!xml.readNextStartElement())
            return std::nullopt;
        auto value = readPlistValue(xml, 1);
        // Only the depth limit raises a custom error here, so plain syntax errors return nothing
        // without this message.
        if (xml.error() == QXmlStreamReader::CustomError)
            QZ_LOG_WARNING(QStringLiteral("#paste Refused a property list: ") + xml.errorString());
        return value;
    }
    tavrel::foundation::QzJSONReadOptions options;
    options.decimals = true;
    return tavrel::foundation::qzJSONParse(bytes, options);
}

} // namespace tavrel::import
