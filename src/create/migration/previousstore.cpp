#include "create/migration/previousstore.h"

#include "foundation/decimal.h"
#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>

namespace tavrel::create {

namespace {

enum class Kind { text, date, data, decimal, number, integer };

struct Attribute
{
    const char *name;
    Kind kind;
};

// A to-many relationship: either the destination's to-one `inverse` column
// points back (one-to-many), or a join table holds the pairs (many-to-many).
struct ToMany
{
    const char *name;
    const char *destination;
    const char *inverse;
    bool joinTable;
};

struct Entity
{
    const char *name;
    std::vector<Attribute> attributes;
    std::vector<const char *> toOne;
    std::vector<ToMany> toMany;
};

const std::vector<Attribute> &baseAttributes()
{
    static const std::vector<Attribute> list{
        {"archived", Kind::number}, {"color", Kind::data},   {"dateCreated", Kind::date}, {"dateUpdated", Kind::date},
        {"deviceUID", Kind::text},  {"index", Kind::integer}, {"keyValueData", Kind::data}, {"name", Kind::text},
        {"notes", Kind::text},      {"title", Kind::text},   {"type", Kind::text},        {"uid", Kind::text},
    };
    return list;
}

// The entities the conversion reads, with the attributes and relationships
// of the old model. Entities it never reads are not loaded.
const std::vector<Entity> &entities()
{
    static const std::vector<Entity> list{
        {"CategoryEntity",
         {{"budget", Kind::decimal}, {"budgetMax", Kind::decimal}, {"budgetMin", Kind::decimal},
          {"reference", Kind::text}, {"sortIndex", Kind::number}},
         {"parent", "workspace"},
         {}},
        {"SenderEntity",
         {{"ceo", Kind::text},        {"company", Kind::text},     {"countryCode", Kind::text}, {"countryString", Kind::text},
          {"currency", Kind::text},   {"email", Kind::text},       {"faxNumber", Kind::text},   {"firstName", Kind::text},
          {"geoLat", Kind::number},   {"geoLon", Kind::number},    {"iban", Kind::text},        {"language", Kind::text},
          {"logoData", Kind::data},   {"mobile", Kind::text},      {"phone", Kind::text},       {"taxIdent", Kind::text},
          {"tradeIdent", Kind::text}, {"vatIdent", Kind::text},    {"website", Kind::text},     {"zip", Kind::text}},
         {"bank", "contact", "payment", "workspace"},
         {}},
        {"ContactEntity",
         {{"address", Kind::text},   {"city", Kind::text},      {"countryCode", Kind::text}, {"email", Kind::text},
          {"fax", Kind::text},       {"firstName", Kind::text}, {"geoLat", Kind::number},    {"geoLon", Kind::number},
          {"lastName", Kind::text},  {"organisation", Kind::text}, {"phone", Kind::text},    {"state", Kind::text},
          {"website", Kind::text},   {"zip", Kind::text}},
         {"contactBank", "me", "sender", "workspace"},
         {}},
        {"DocumentEntity",
         {{"amount", Kind::decimal},        {"author", Kind::text},           {"busy", Kind::number},
          {"confirmed", Kind::number},      {"content", Kind::text},          {"countryCode", Kind::text},
          {"countryString", Kind::text},    {"credit", Kind::number},         {"currencyCode", Kind::text},
          {"date", Kind::date},             {"deductible", Kind::decimal},    {"dueDate", Kind::date},
          {"endDate", Kind::date},          {"errorMessage", Kind::text},     {"exchangeRate", Kind::decimal},
          {"exchangeRateDate", Kind::date}, {"filePath", Kind::text},         {"gross", Kind::decimal},
          {"importGroupDate", Kind::date},  {"inbox", Kind::number},          {"invoiceNumber", Kind::text},
          {"languageCode", Kind::text},     {"metaData", Kind::text},         {"net", Kind::decimal},
          {"ocr", Kind::number},            {"originalFilePath", Kind::text}, {"otherAmount", Kind::decimal},
          {"payed", Kind::number},          {"paymentDate", Kind::date},      {"printed", Kind::number},
          {"recognizedFeatures", Kind::text}, {"reference", Kind::text},      {"repeating", Kind::number},
          {"repeatingInfo", Kind::data},    {"rotation", Kind::number},       {"sent", Kind::number},
          {"sourceType", Kind::text},       {"startDate", Kind::date},        {"statusCode", Kind::number},
          {"statusMessage", Kind::text},    {"tagsString", Kind::text},       {"tax", Kind::decimal},
          {"taxIdent", Kind::text},         {"tip", Kind::decimal},           {"urlString", Kind::text},
          {"vatIdent", Kind::text},         {"voucherNumber", Kind::text}},
         {"category", "documentFile", "documentType", "originalFile", "sender", "source", "workspace"},
         {{"banks", "BankEntity", "documents", true},
          {"tags", "TagEntity", "document", true},
          {"taxValues", "TaxValueEntity", "document", false}}},
        {"DocumentTypeEntity", {{"mode", Kind::text}}, {"workspace"}, {}},
        {"TagEntity", {}, {"workspace"}, {}},
        {"FileEntity", {}, {"document", "original", "storage", "workspace"}, {}},
        // Its "data" column is not read: the bytes that count are the
        // file in "Documents", and holding every blob at once would take
        // the size of the whole library.
        {"FileStorageEntity",
         {{"extension", Kind::text}, {"md5", Kind::text}, {"size", Kind::number}, {"uti", Kind::text}},
         {"file", "workspace"},
         {}},
        {"TaxValueEntity",
         {{"amount", Kind::decimal}, {"currencyCode", Kind::text}, {"percent", Kind::decimal}},
         {"document", "taxRate", "workspace"},
         {}},
        {"BankEntity",
         {{"account", Kind::text}, {"bic", Kind::text}, {"bnc", Kind::text}, {"countryCode", Kind::text},
          {"email", Kind::text}, {"iban", Kind::text}, {"paymentCounter", Kind::number}},
         {"contact", "sender", "workspace"},
         {}},
    };
    return list;
}

const Entity *entityNamed(const QString &name)
{
    for (const Entity &entity : entities())
        if (name == QLatin1String(entity.name))
            return &entity;
    return nullptr;
}

QString columnOf(const char *name)
{
    return QLatin1Char('Z') + QString::fromLatin1(name).toUpper();
}

QString sqliteError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The platform stored dates as seconds since the start of 2001, UTC.
QDateTime dateFromReferenceSeconds(double seconds)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.addMSecs(static_cast<qint64>(std::floor(seconds * 1000.0)));
}

std::optional<QVariant> columnValue(sqlite3_stmt *statement, int column, Kind kind)
{
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL)
        return std::nullopt;
    const auto text = [&] {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    };
    switch (kind) {
    case Kind::text:
        return QVariant(text());
    case Kind::date:
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return std::nullopt;
        return QVariant(dateFromReferenceSeconds(sqlite3_column_double(statement, column)));
    case Kind::data: {
        const void *bytes = sqlite3_column_blob(statement, column);
        return QVariant(QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(statement, column)));
    }
    case Kind::decimal: {
        // The store's decimal columns hold a number, or text where the
        // value did not fit one: keep every digit that is there.
        const tavrel::foundation::Decimal decimal = type == SQLITE_INTEGER
            ? tavrel::foundation::Decimal(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)))
            : type == SQLITE_FLOAT ? tavrel::foundation::Decimal::fromDouble(sqlite3_column_double(statement, column))
                                   : tavrel::foundation::Decimal::fromStringOrNaN(text());
        if (decimal.isNaN())
            return std::nullopt;
        return QVariant(decimal.toString());
    }
    case Kind::number:
        if (type == SQLITE_INTEGER)
            return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, column)));
        if (type == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(statement, column));
        return std::nullopt;
    case Kind::integer:
        if (type != SQLITE_INTEGER)
            return std::nullopt;
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, column)));
    }
    return std::nullopt;
}

class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK && m_statement; }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_ERROR;
};

} // namespace

std::optional<QString> PreviousRecord::text(const QString &key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<QDateTime> PreviousRecord::date(const QString &key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return it->toDateTime();
}

std::optional<QByteArray> PreviousRecord::data(const QString &key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || it->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return it->toByteArray();
}

std::optional<QString> PreviousRecord::decimal(const QString &key) const
{
    return text(key);
}

std::optional<double> PreviousRecord::number(const QString &key) const
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    if (it->typeId() == QMetaType::LongLong)
        return static_cast<double>(it->toLongLong());
    if (it->typeId() == QMetaType::Double)
        return it->toDouble();
    return std::nullopt;
}

bool PreviousRecord::flag(const QString &key) const
{
    const std::optional<double> value = number(key);
    return value && *value == 1.0;
}

struct PreviousStore::Private
{
    QHash<QString, std::vector<PreviousRecord>> records;
    // entity → Z_PK → position in records[entity]
    QHash<QString, QHash<qint64, qsizetype>> byPk;
    // "DocumentEntity.tags" → document Z_PK → destination Z_PKs
    QHash<QString, QHash<qint64, QList<qint64>>> links;
    QHash<QString, int> entityNumbers;
    QHash<int, int> supers; // entity number → its parent's (0 for none)
    QHash<int, QString> names;
    QSet<QString> used; // entities that have had records (Z_MAX above 0)
    // The table an entity's records live in, and whether other entities
    // share it (a model with entity inheritance keeps a whole tree in its
    // root's table, told apart by Z_ENT).
    std::optional<std::pair<QString, bool>> tableOf(const QString &entity) const;
    QSet<QString> tables;

    bool load(sqlite3 *db, QString *error);
    bool loadEntity(sqlite3 *db, const Entity &entity, QString *error);
    bool loadLinks(sqlite3 *db, const Entity &entity, const ToMany &relation, QString *error);
    void indexInverse(const Entity &entity, const ToMany &relation);
};

// One-to-many sets are read from the destination's back-pointer; indexed
// once so that a document's set costs no scan over every tax value.
void PreviousStore::Private::indexInverse(const Entity &entity, const ToMany &relation)
{
    auto &pairs = links[QString::fromLatin1(entity.name) + QLatin1Char('.') + QString::fromLatin1(relation.name)];
    const QString inverse = QString::fromLatin1(relation.inverse);
    for (const PreviousRecord &candidate : records[QString::fromLatin1(relation.destination)])
        if (const auto owner = candidate.toOne.constFind(inverse); owner != candidate.toOne.constEnd())
            pairs[*owner].append(candidate.pk);
}

PreviousStore::PreviousStore() : d(std::make_unique<Private>()) {}
PreviousStore::~PreviousStore() = default;

std::unique_ptr<PreviousStore> PreviousStore::open(const QString &storePath, QString *error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        *error = QStringLiteral("No private folder for the store copy: ") + folder.errorString();
        return nullptr;
    }
    const QString copy = folder.filePath(QStringLiteral("Database.sqlite"));
    if (!QFile::copy(storePath, copy)) {
        *error = QStringLiteral("Could not copy ") + storePath;
        return nullptr;
    }
    // Committed records may still sit in the write-ahead log or a journal
    // beside the file; without them the copy would miss them or be damaged.
    for (const char *suffix : {"-wal", "-journal"}) {
        const QString side = storePath + QLatin1String(suffix);
        if (QFileInfo(side).isFile() && !QFile::copy(side, copy + QLatin1String(suffix))) {
            *error = QStringLiteral("Could not copy ") + side;
            return nullptr;
        }
    }

    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<PreviousStore> store(new PreviousStore);
    const bool loaded = rc == SQLITE_OK && store->d->load(db, error);
    if (rc != SQLITE_OK)
        *error = QStringLiteral("Could not open the store: ") + (db ? sqliteError(db) : QString());
    sqlite3_close(db);
    if (!loaded)
        return nullptr;
    return store;
}

bool PreviousStore::Private::load(sqlite3 *db, QString *error)
{
    {
        Statement tableList(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        if (!tableList.ok()) {
            *error = QStringLiteral("Not a store: ") + sqliteError(db);
            return false;
        }
        while (sqlite3_step(tableList.get()) == SQLITE_ROW)
            tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(tableList.get(), 0))));
    }
    if (!tables.contains(QStringLiteral("Z_PRIMARYKEY"))) {
        *error = QStringLiteral("Not a store of a previous-generation library (no entity table)");
        return false;
    }
    {
        Statement numbers(db, QStringLiteral("SELECT Z_ENT, Z_NAME, Z_SUPER, Z_MAX FROM Z_PRIMARYKEY"));
        if (!numbers.ok()) {
            *error = QStringLiteral("Unreadable entity table: ") + sqliteError(db);
            return false;
        }
        while (sqlite3_step(numbers.get()) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(numbers.get(), 1)));
            entityNumbers.insert(name, sqlite3_column_int(numbers.get(), 0));
            supers.insert(sqlite3_column_int(numbers.get(), 0), sqlite3_column_int(numbers.get(), 2));
            names.insert(sqlite3_column_int(numbers.get(), 0), name);
            if (sqlite3_column_int64(numbers.get(), 3) > 0)
                used.insert(name);
        }
    }
    for (const Entity &entity : entities())
        if (!loadEntity(db, entity, error))
            return false;
    for (const Entity &entity : entities()) {
        for (const ToMany &relation : entity.toMany) {
            if (!relation.joinTable)
                indexInverse(entity, relation);
            else if (!loadLinks(db, entity, relation, error))
                return false;
        }
    }
    return true;
}

std::optional<std::pair<QString, bool>> PreviousStore::Private::tableOf(const QString &entity) const
{
    const QString own = QLatin1Char('Z') + entity.toUpper();
    if (tables.contains(own))
        return std::make_pair(own, false);
    // Up the tree; the walk ends at the root, and a cycle ends it as well.
    int number = entityNumbers.value(entity, 0);
    for (int step = 0; number != 0 && step < 64; ++step) {
        number = supers.value(number, 0);
        const QString table = QLatin1Char('Z') + names.value(number).toUpper();
        if (number != 0 && tables.contains(table))
            return std::make_pair(table, true);
    }
    return std::nullopt;
}

bool PreviousStore::Private::loadEntity(sqlite3 *db, const Entity &entity, QString *error)
{
    const QString name = QString::fromLatin1(entity.name);
    auto &list = records[name];
    // A model version that had no records of a kind may have no table for it.
    const auto place = tableOf(name);
    if (!place && used.contains(name)) {
        // Records were made but lie nowhere this reader looks: converting
        // would give a library without them and call it a success.
        *error = QStringLiteral("No table of the store holds the records of ") + name;
        return false;
    }
    if (!place)
        return true;
    const QString &table = place->first;
    Statement select(db, QStringLiteral("SELECT * FROM ") + table
                             + (place->second ? QStringLiteral(" WHERE Z_ENT = %1").arg(entityNumbers.value(name)) : QString())
                             + QStringLiteral(" ORDER BY Z_PK"));
    if (!select.ok()) {
        *error = QStringLiteral("Unreadable table ") + table + QStringLiteral(": ") + sqliteError(db);
        return false;
    }
    // Columns by name; an attribute an older model version lacked has none,
    // and reads as absent.
    struct Column
    {
        int index;
        QString name;
        Kind kind;
    };
    std::vector<Column> attributeColumns;
    std::vector<Column> relationColumns;
    int pkColumn = -1;
    QHash<QString, int> columns;
    for (int i = 0; i < sqlite3_column_count(select.get()); ++i)
        columns.insert(QString::fromUtf8(sqlite3_column_name(select.get(), i)).toUpper(), i);
    pkColumn = columns.value(QStringLiteral("Z_PK"), -1);
    if (pkColumn < 0) {
        *error = QStringLiteral("Table ") + table + QStringLiteral(" has no record numbers");
        return false;
    }
    const auto addAttributes = [&](const std::vector<Attribute> &attributes) {
        for (const Attribute &attribute : attributes)
            if (const int column = columns.value(columnOf(attribute.name), -1); column >= 0)
                attributeColumns.push_back({column, QString::fromLatin1(attribute.name), attribute.kind});
    };
    addAttributes(baseAttributes());
    addAttributes(entity.attributes);
    for (const char *relation : entity.toOne)
        if (const int column = columns.value(columnOf(relation), -1); column >= 0)
            relationColumns.push_back({column, QString::fromLatin1(relation), Kind::integer});

    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        PreviousRecord record;
        record.entity = name;
        record.pk = sqlite3_column_int64(select.get(), pkColumn);
        for (const Column &column : attributeColumns)
            if (auto value = columnValue(select.get(), column.index, column.kind))
                record.values.insert(column.name, std::move(*value));
        for (const Column &column : relationColumns)
            if (sqlite3_column_type(select.get(), column.index) == SQLITE_INTEGER)
                record.toOne.insert(column.name, sqlite3_column_int64(select.get(), column.index));
        byPk[name].insert(record.pk, qsizetype(list.size()));
        list.push_back(std::move(record));
    }
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Could not read table ") + table + QStringLiteral(": ") + sqliteError(db);
        return false;
    }
    return true;
}

bool PreviousStore::Private::loadLinks(sqlite3 *db, const Entity &entity, const ToMany &relation, QString *error)
{
    const QString source = QString::fromLatin1(entity.name);
    const QString destination = QString::fromLatin1(relation.destination);
    if (!entityNumbers.contains(source) || !entityNumbers.contains(destination))
        return true;
    const QString sourceNumber = QString::number(entityNumbers.value(source));
    const QString destinationNumber = QString::number(entityNumbers.value(destination));
    const QString name = QString::fromLatin1(relation.name).toUpper();
    const QString inverse = QString::fromLatin1(relation.inverse).toUpper();
    // The join table is named after either side of the relationship.
    QString table = QStringLiteral("Z_") + sourceNumber + name;
    if (!tables.contains(table))
        table = QStringLiteral("Z_") + destinationNumber + inverse;
    if (!tables.contains(table))
        return true;
    const QString sourceColumn = QStringLiteral("Z_") + sourceNumber + inverse;
    const QString destinationColumn = QStringLiteral("Z_") + destinationNumber + name;
    Statement select(db, QStringLiteral("SELECT %1, %2 FROM %3").arg(sourceColumn, destinationColumn, table));
    if (!select.ok()) {
        *error = QStringLiteral("Unreadable join table ") + table + QStringLiteral(": ") + sqliteError(db);
        return false;
    }
    auto &pairs = links[source + QLatin1Char('.') + QString::fromLatin1(relation.name)];
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        pairs[sqlite3_column_int64(select.get(), 0)].append(sqlite3_column_int64(select.get(), 1));
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("Could not read join table ") + table + QStringLiteral(": ") + sqliteError(db);
        return false;
    }
    return true;
}

const std::vector<PreviousRecord> &PreviousStore::fetch(const QString &entity) const
{
    static const std::vector<PreviousRecord> none;
    const auto it = d->records.constFind(entity);
    return it == d->records.constEnd() ? none : *it;
}

namespace {

const char *destinationOf(const QString &relationship)
{
    // To-one destinations the conversion follows.
    static const QHash<QString, const char *> destinations{
        {QStringLiteral("category"), "CategoryEntity"},   {QStringLiteral("sender"), "SenderEntity"},
        {QStringLiteral("documentFile"), "FileEntity"},   {QStringLiteral("originalFile"), "FileEntity"},
        {QStringLiteral("storage"), "FileStorageEntity"}, {QStringLiteral("documentType"), "DocumentTypeEntity"},
        {QStringLiteral("contact"), "ContactEntity"},     {QStringLiteral("parent"), "CategoryEntity"},
        {QStringLiteral("document"), "DocumentEntity"},   {QStringLiteral("original"), "DocumentEntity"},
    };
    return destinations.value(relationship, nullptr);
}

} // namespace

const PreviousRecord *PreviousStore::toOne(const PreviousRecord &record, const QString &relationship) const
{
    const auto pk = record.toOne.constFind(relationship);
    const char *destination = destinationOf(relationship);
    if (pk == record.toOne.constEnd() || !destination)
        return nullptr;
    const QString entity = QString::fromLatin1(destination);
    const auto position = d->byPk.value(entity).constFind(*pk);
    if (position == d->byPk.value(entity).constEnd())
        return nullptr;
    return &d->records[entity][*position];
}

std::vector<const PreviousRecord *> PreviousStore::toMany(const PreviousRecord &record, const QString &relationship) const
{
    std::vector<const PreviousRecord *> out;
    const Entity *entity = entityNamed(record.entity);
    if (!entity)
        return out;
    for (const ToMany &relation : entity->toMany) {
        if (relationship != QLatin1String(relation.name))
            continue;
        const QString destination = QString::fromLatin1(relation.destination);
        const auto &destinationRecords = d->records[destination];
        const QList<qint64> pks = d->links.value(record.entity + QLatin1Char('.') + relationship).value(record.pk);
        const QHash<qint64, qsizetype> &positions = d->byPk[destination];
        for (qint64 pk : pks)
            if (const auto it = positions.constFind(pk); it != positions.constEnd())
                out.push_back(&destinationRecords[*it]);
    }
    return out;
}

QStringList migrationTexts(const std::vector<const PreviousRecord *> &records, const QString &key)
{
    QStringList texts;
    for (const PreviousRecord *record : records)
        if (const auto value = record->text(key))
            texts.append(*value);
    return texts;
}

void migrationTaxDetails(const std::vector<const PreviousRecord *> &taxValues, QJsonObject &into)
{
    for (const PreviousRecord *value : taxValues) {
        const auto percent = value->decimal(QStringLiteral("percent"));
        const auto amount = value->decimal(QStringLiteral("amount"));
        if (!percent || !amount)
            continue;
        into.insert(*percent, tavrel::foundation::Decimal::fromStringOrNaN(*amount).toDouble());
    }
}

QJsonObject migrationTagsObject(const std::optional<QStringList> &uids)
{
    QJsonObject tags;
    if (uids)
        for (const QString &uid : *uids)
            tags.insert(uid, true);
    return tags;
}

} // namespace tavrel::create
