/*
 * Writes a library package in the older layout: a SQLite store, a folder of stored files and a
 * settings file. The constructor lays down the bookkeeping tables; record tables, columns and join
 * tables appear only when insert or link first needs them. Entity numbers, taken from the position
 * in one sorted list, tie the parts together, as they stand in the records and in the names of
 * join tables. insert returns the key that later calls pass on as a to-one value or to link, so
 * destinations are inserted first. Failed SQL and failed file writes surface as
 * std::runtime_error.
 */
#include "support/previousgeneration.h"

#include "create/migration/kvtavrelsettings.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>

namespace previousgeneration {

namespace {

// The old model's entities in the order the store numbered them (by name).
const QStringList &entityNames()
{
    // The position is the entity's number less one, so adding or moving a name renumbers those
    // after it, and with them the join tables: DocumentEntity is 5, TagEntity 13.
    static const QStringList names{
        "BankEntity",        "BaseEntity",          "CategoryEntity",    "ContactEntity",    "DocumentEntity",
        "DocumentTypeEntity", "FileEntity",         "FileReferenceEntity", "FileStorageEntity", "PaymentEntity",
        "SenderEntity",      "SourceEntity",        "TagEntity",         "TaxRateEntity",    "TaxValueEntity",
        "TransactionEntity", "WorkspaceEntity",     "WorkspaceRelatedEntity",
    };
    return names;
}

const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

QString declaredType(const QVariant &value)
{
    // Booleans and whole numbers fall to the default. insert chooses how to bind by the same
    // types, so the two switches should change together.
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("VARCHAR");
    case QMetaType::QDateTime:
        return QStringLiteral("TIMESTAMP");
    case QMetaType::QByteArray:
        return QStringLiteral("BLOB");
    case QMetaType::Double:
        return QStringLiteral("DECIMAL");
    default:
        return QStringLiteral("INTEGER");
    }
}

} // namespace

int PreviousLibraryWriter::entityNumber(const QString &entity)
{
    // An unknown name has index -1 and so gives 0, which is no entity's number.
    return int(entityNames().indexOf(entity)) + 1;
}

PreviousLibraryWriter::PreviousLibraryWriter(const QString &packagePath, Layout layout)
    : m_path(packagePath), m_layout(layout)
{
    QDir().mkpath(packagePath);
    QDir(packagePath).mkpath(QStringLiteral("Documents"));
    // The folder must not hold an earlier store: SQLite would open it, and the CREATE TABLE
    // statements below would then throw.
    if (sqlite3_open(QDir(packagePath).filePath(QStringLiteral("Database.sqlite")).toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot create the store");
    // With a rollback journal that is deleted at each commit, the committed data sits in
    // Database.sqlite alone, with no write-ahead log beside it.
    exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    exec(QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER)"));
    exec(QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)"));
    exec(QStringLiteral("CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB)"));
    exec(QStringLiteral("INSERT INTO Z_METADATA VALUES (1, '5B1A3D54-1C62-4C36-9E52-8A1F0B7D2C11', NULL)"));
    const int base = entityNumber(QStringLiteral("BaseEntity"));
    const int related = entityNumber(QStringLiteral("WorkspaceRelatedEntity"));
    for (const QString &name : entityNames()) {
        // Three levels: BaseEntity has no parent (0), WorkspaceEntity and WorkspaceRelatedEntity
        // stand under it (2), and the others under WorkspaceRelatedEntity (18).
        const int super = name == QLatin1String("BaseEntity") ? 0
            : name == QLatin1String("WorkspaceEntity") || name == QLatin1String("WorkspaceRelatedEntity") ? base
                                                                                                          : related;
        exec(QStringLiteral("INSERT INTO Z_PRIMARYKEY VALUES (%1, '%2', %3, 0)").arg(entityNumber(name)).arg(name).arg(super));
    }
}

PreviousLibraryWriter::~PreviousLibraryWriter()
{
    sqlite3_close(m_db);
}

// The message is copied before it is freed, and the statement is added to it, so a failing test
// shows which SQL was refused.
void PreviousLibraryWriter::exec(const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = std::string(message ? message : "") + " in " + sql.toStdString();
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

qint64 PreviousLibraryWriter::insert(const QString &entity, const QVariantMap &values, const QHash<QString, qint64> &toOne)
{
    // With inheritance the entities share one table and one run of keys, and only Z_ENT tells the
    // records apart.
    const QString table = m_layout == Layout::inheritance ? QStringLiteral("ZBASEENTITY") : QLatin1Char('Z') + entity.toUpper();
    // Remembers the columns each table has, so that a column is added once. An empty list means
    // the table has not been made yet; Z_PK is entered on creation to end that state.
    QStringList &columns = m_columns[table];
    if (columns.isEmpty()) {
        exec(QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER)").arg(table));
        columns << QStringLiteral("Z_PK");
    }
    // Z_PK is left out so that SQLite assigns it. names and bound must grow in step, because
    // values are matched to columns by position alone.
    QStringList names{QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
    QVariantList bound{entityNumber(entity), 1};
    const auto addColumn = [&](const QString &name, const QString &type) {
        const QString column = QLatin1Char('Z') + name.toUpper();
        if (!columns.contains(column)) {
            exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
            columns << column;
        }
        names << column;
    };
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        addColumn(it.key(), declaredType(it.value()));
        bound << it.value();
    }
    for (auto it = toOne.cbegin(); it != toOne.cend(); ++it) {
        addColumn(it.key(), QStringLiteral("INTEGER"));
        bound << it.value();
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    sqlite3_stmt *statement = nullptr;
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u','));
    // Preparing has to wait until the columns are added, as SQLite checks their names here.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // SQLite counts parameters from 1, hence i + 1 throughout.
    for (int i = 0; i < bound.size(); ++i) {
        const QVariant &value = bound.at(i);
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone at the end of this
            // block, before the statement runs.
            sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime:
            // Seconds with milliseconds as the fraction: midnight UTC on 2 January 2001 is
            // 86400.0, and earlier dates are negative.
            sqlite3_bind_double(statement, i + 1, double(referenceDate().msecsTo(value.toDateTime())) / 1000.0);
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
            sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        // true is stored as 1 and false as 0; an invalid QVariant also ends as 0, not as NULL.
        default:
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
    }
    const int rc = sqlite3_step(statement);
    // Finalized before the result is checked, so the statement is released on failure too; the
    // connection still holds the error text.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    const qint64 pk = sqlite3_last_insert_rowid(m_db);
    // Keeps the entity's Z_MAX at the key just handed out.
    exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = %1 WHERE Z_ENT = %2").arg(pk).arg(entityNumber(entity)));
    return pk;
}

void PreviousLibraryWriter::link(const QString &entity, const QString &relationship, qint64 pk,
                                 const QString &destination, const QString &inverse, qint64 destinationPk)
{
    const QString source = QString::number(entityNumber(entity));
    const QString target = QString::number(entityNumber(destination));
    // Linking DocumentEntity (5) by "tags" to TagEntity (13) with the inverse "documents" gives
    // table Z_5TAGS with the columns Z_5DOCUMENTS and Z_13TAGS. Each column carries the number of
    // the entity whose key it holds, and the name of the relationship that leads to it.
    const QString table = QStringLiteral("Z_") + source + relationship.toUpper();
    const QString sourceColumn = QStringLiteral("Z_") + source + inverse.toUpper();
    const QString targetColumn = QStringLiteral("Z_") + target + relationship.toUpper();
    // The pair is the primary key, so linking the same two records twice throws. Whether the
    // records exist is not checked.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 INTEGER, %3 INTEGER, PRIMARY KEY (%2, %3))")
             .arg(table, sourceColumn, targetColumn));
    exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(table).arg(pk).arg(destinationPk));
}

void PreviousLibraryWriter::storedFile(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(m_path).filePath(QStringLiteral("Documents/") + name));
    // WriteOnly empties a file already there under this name. A short write counts as a failure
    // too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a stored file");
}

void PreviousLibraryWriter::settings(const QVariantMap &values)
{
    writeSettingsFile(QDir(m_path).filePath(QStringLiteral("Settings.plist")), values);
}

// Needs no writer and no open store, so a settings file can be made by itself; a false from the
// product's writer becomes an exception here.
void PreviousLibraryWriter::writeSettingsFile(const QString &path, const QVariantMap &values)
{
    // The file's form is the platform's XML property list, which the
    // product's own writer produces too.
    if (!tavrel::create::KVTavrelSettings::writeDictionary(path, values))
        throw std::runtime_error("cannot write the settings file");
}

} // namespace previousgeneration
