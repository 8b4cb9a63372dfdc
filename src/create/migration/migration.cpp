/*
 * Reads the records of an old library package and writes them as a new library: an info file,
 * numbered asset files and one first transaction. completeMigration wraps migrateLibraryToNG with
 * the form's password, alerts and the opening of the result. migrateLibraryToNG passes the fetched
 * records through one Converter, which collects JSON changes in memory and notes in the shared
 * MigrationReport what found no place. The transaction is written after the assets its documents
 * point to, and it needs the hash of the info file, so that file comes first. Until the run is
 * marked done, TargetGuard clears the target on the way out.
 */
#include "create/migration/migration.h"

#include "create/migration/kvtavrelsettings.h"
#include "create/migration/previousfiles.h"
#include "create/migration/previousstore.h"
#include "create/migration/settingsmigration.h"
#include "create/newlibrary.h"
#include "create/statecreate.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"
#include "model/context/deviceidentity.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/synctransaction.h"
#include "sync/syncvalues.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace tavrel::create {

namespace {

const QString kStoreFile = QStringLiteral("Database.sqlite");

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Seconds since 1970, the fraction dropped toward zero.
qint64 seconds(const QDateTime &date)
{
    // Integer division cuts toward zero on both sides of 1970: 1500 ms gives 1 and -1500 ms gives
    // -1.
    return date.toMSecsSinceEpoch() / 1000;
}

// Each kind method follows one cycle: base starts the change and resets m_used, put and use mark
// the old fields that are dealt with, and finish reports the remaining ones and appends the
// change. The converter keeps references only, so the store, environment and report must outlive
// it.
class Converter
{
public:
    Converter(const PreviousStore &store, const MigrationEnvironment &environment, MigrationReport &report)
        : m_store(store), m_environment(environment), m_report(report)
    {
    }

    // Grows in the order the records are converted; migrateLibraryToNG appends the settings
    // records before it writes the list out.
    std::vector<QJsonObject> changes;

    void category(const PreviousRecord &record)
    {
        QJsonObject change = base(record, "category");
        // This silences only plain values of these names. finish looks at the parent relation
        // without asking m_used, so a parent that resolves is still reported.
        use("parent");
        use("children");
        // Categories have no hierarchy any more: a sub-category becomes a
        // category of its own, and the parent it had is reported.
        finish(record, change);
    }

    void contact(const PreviousRecord &record)
    {
        QJsonObject change = base(record, "contact");
        // The company stands in only when base found no title. When both are present, company
        // stays unmarked and finish lists it as unplaced, so the text is at least named to the
        // user.
        if (!change.contains(QLatin1String("title")))
            put(change, "title", record, "company");
        put(change, "iban", record, "iban");
        put(change, "email", record, "email");
        put(change, "website", record, "website");
        put(change, "vatId", record, "vatIdent");
        // The landline wins and mobile is only a fallback. A contact with both keeps phone, and
        // mobile goes into the report; the country code and country text below work the same way.
        if (!put(change, "phone", record, "phone"))
            put(change, "phone", record, "mobile");
        if (!put(change, "country", record, "countryCode"))
            put(change, "country", record, "countryString");
        // The postal address lived on the linked address-book card; the
        // sender itself only knew the postcode.
        const PreviousRecord *card = m_store.toOne(record, QStringLiteral("contact"));
        QStringList address;
        if (card)
            if (const auto street = card->text(QStringLiteral("address")); street && !street->isEmpty())
                address << *street;
        const std::optional<QString> zip = record.text(QStringLiteral("zip"));
        QStringList place;
        // The sender's own postcode goes before the card's. It is marked as used only here,
        // because finish checks the sender's values and not those of the card.
        if (zip && !zip->isEmpty()) {
            place << *zip;
            use("zip");
        } else if (card && card->text(QStringLiteral("zip")))
            place << *card->text(QStringLiteral("zip"));
        if (card && card->text(QStringLiteral("city")))
            place << *card->text(QStringLiteral("city"));
        // Street and place become separate lines, with postcode and city joined by a space: "Main
        // St 1", "10115" and "Berlin" give "Main St 1", a line break, then "10115 Berlin". Without
        // a street the address is the place line alone.
        if (!place.isEmpty())
            address << place.join(QLatin1Char(' '));
        if (!address.isEmpty())
            change.insert(QStringLiteral("address"), address.join(QLatin1Char('\n')));
        finish(record, change);
    }

    void doctype(const PreviousRecord &record)
    {
        QJsonObject change = base(record, "doctype");
        put(change, "mode", record, "mode");
        finish(record, change);
    }

    // The counter belongs to the caller and runs on across documents, so asset numbers stay unique
    // within the client. A fresh counter per document would make the numbers collide.
    void document(const PreviousRecord &record, const QString &documentsFolder, tavrel::storage::QzStorage &storage,
                  const QString &clientId, qint64 &counter)
    {
        QJsonObject change = base(record, "doc");
        QZ_LOG_INFO(QStringLiteral("Migrating document: uid=") + record.text(QStringLiteral("uid")).value_or(QStringLiteral("?"))
                    + QStringLiteral(" title=") + record.text(QStringLiteral("title")).value_or(QStringLiteral("unknown")));
        // Follows two relations, from the document to its file record and from there to the
        // storage record. Only a document that has a storage record but yields no URL counts as a
        // missing file; one that never had a file is passed over quietly.
        const auto file = [&](const char *relation, const char *key) {
            const PreviousRecord *fileRecord = m_store.toOne(record, text(relation));
            const PreviousRecord *stored = fileRecord ? m_store.toOne(*fileRecord, QStringLiteral("storage")) : nullptr;
            const std::optional<QString> url = copyStorage(stored, documentsFolder, storage, clientId, counter);
            if (url)
                change.insert(text(key), *url);
            else if (stored)
                m_report.missingFiles << change.value(QLatin1String("_id")).toString() + QLatin1Char(' ') + text(key);
        };
        file("documentFile", "asset");
        file("originalFile", "assetOriginal");

        // The invoice number was the document's reference where no other
        // reference was given.
        if (!record.text(QStringLiteral("name")))
            put(change, "name", record, "invoiceNumber");
        put(change, "reference", record, "reference");
        put(change, "content", record, "content");
        put(change, "metaData", record, "metaData");
        put(change, "url", record, "urlString");
        put(change, "currency", record, "currencyCode");
        put(change, "statusMessage", record, "statusMessage");
        put(change, "errorMessage", record, "errorMessage");
        for (const char *key : {"gross", "amount", "tax", "exchangeRate"})
            if (const auto value = record.decimal(text(key))) {
                // The key is marked only once the value has been read as a decimal, so a value
                // that does not convert still turns up in the report.
                change.insert(text(key), *value);
                use(key);
            }
        // Net is gross less tax in the current records, not a field.
        use("net");
        if (const auto code = record.number(QStringLiteral("statusCode"))) {
            change.insert(QStringLiteral("statusCode"), qint64(*code));
            use("statusCode");
        }
        // Flags are written even when false, unlike the optional fields above. The old inbox flag
        // becomes star, and busy starts as false whatever the old record held.
        change.insert(QStringLiteral("credit"), record.flag(QStringLiteral("credit")));
        change.insert(QStringLiteral("star"), record.flag(QStringLiteral("inbox")));
        change.insert(QStringLiteral("ocr"), record.flag(QStringLiteral("ocr")));
        change.insert(QStringLiteral("confirmed"), record.flag(QStringLiteral("confirmed")));
        change.insert(QStringLiteral("busy"), false);
        // Includes names that are not copied as they stand: busy is reset above, and the tags are
        // taken from the relation below instead of from tagsString.
        for (const char *key : {"credit", "inbox", "ocr", "confirmed", "busy", "tagsString"})
            use(key);
        for (const char *key : {"date", "dueDate", "exchangeRateDate", "importGroupDate", "paymentDate"})
            if (const auto value = record.date(text(key))) {
                // These are whole day numbers, whereas created and updated from base are seconds
                // since 1970. Keep the two units apart when adding a date.
                change.insert(text(key), qint64(tavrel::sync::daysFromDateTime(*value)));
                use(key);
            }
        // Paid is a payment date now; a paid document without one takes the
        // day it was last changed.
        use("payed");
        // Has to follow the date loop, which may already have set paymentDate, and relies on base
        // having written updated. That value is in seconds, so it is turned back into a UTC date
        // before it is counted in days.
        if (record.flag(QStringLiteral("payed")) && !change.contains(QLatin1String("paymentDate")))
            change.insert(QStringLiteral("paymentDate"),
                          qint64(tavrel::sync::daysFromDateTime(
                              QDateTime::fromSecsSinceEpoch(change.value(QLatin1String("updated")).toInteger(), Qt::UTC))));

        reference(change, "category", record, "category");
        reference(change, "contact", record, "sender");
        reference(change, "doctype", record, "documentType");

        // Tags are linked by uid, the same value that tag records take as their _id, so it does
        // not matter that the tag records are converted after the documents.
        const auto tags = m_store.toMany(record, QStringLiteral("tags"));
        change.insert(QStringLiteral("tags"), migrationTagsObject(migrationTexts(tags, QStringLiteral("uid"))));
        QJsonObject taxDetails;
        migrationTaxDetails(m_store.toMany(record, QStringLiteral("taxValues")), taxDetails);
        change.insert(QStringLiteral("taxDetails"), taxDetails);
        // The change has a single iban field, so the first IBAN found among the linked banks fills
        // it, and the key is left out when there is none.
        const QStringList ibans = migrationTexts(m_store.toMany(record, QStringLiteral("banks")), QStringLiteral("iban"));
        if (!ibans.isEmpty())
            change.insert(QStringLiteral("iban"), ibans.first());
        finish(record, change);
    }

    void tag(const PreviousRecord &record)
    {
        QJsonObject change = base(record, "tag");
        finish(record, change);
    }

private:
    // Takes the old field name, not the new one: inbox is marked here, although the change calls
    // it star.
    void use(const char *key) { m_used.insert(text(key)); }

    // Returns whether the old record had the text, which lets callers chain a fallback. An absent
    // value leaves both the change and m_used untouched.
    bool put(QJsonObject &change, const char *key, const PreviousRecord &record, const char *oldKey)
    {
        const auto value = record.text(text(oldKey));
        if (!value)
            return false;
        change.insert(text(key), *value);
        use(oldKey);
        return true;
    }

    // Stores the target's uid as the link. A target without a uid is given a fresh id by base that
    // is not kept for lookup, so in that case the key is left out.
    void reference(QJsonObject &change, const char *key, const PreviousRecord &record, const char *relation)
    {
        if (const PreviousRecord *target = m_store.toOne(record, text(relation)))
            if (const auto uid = target->text(QStringLiteral("uid")))
                change.insert(text(key), *uid);
    }

    // What every kind carries: id, title, name, notes, hidden flag and the
    // two dates. A missing date takes the other one, and the migration time
    // when both are missing, so no record claims to be from 1970.
    QJsonObject base(const PreviousRecord &record, const char *type)
    {
        // The set is shared by all records, so it must be emptied before the first put. Otherwise
        // a field handled for one record would hide the same field left over in the next.
        m_used.clear();
        QJsonObject change{{QStringLiteral("_v"), 0}, {QStringLiteral("_type"), text(type)}};
        // A record without a uid still needs an identity, so it gets a new id. Such an id differs
        // from run to run.
        change.insert(QStringLiteral("_id"), record.text(QStringLiteral("uid")).value_or(tavrel::foundation::qzNewId()));
        put(change, "title", record, "title");
        put(change, "name", record, "name");
        put(change, "notes", record, "notes");
        change.insert(QStringLiteral("hide"), record.flag(QStringLiteral("archived")));
        const std::optional<QDateTime> created = record.date(QStringLiteral("dateCreated"));
        const std::optional<QDateTime> updated = record.date(QStringLiteral("dateUpdated"));
        change.insert(QStringLiteral("created"), seconds(created.value_or(updated.value_or(m_environment.now))));
        change.insert(QStringLiteral("updated"), seconds(updated.value_or(created.value_or(m_environment.now))));
        // The names from index onward are not copied anywhere. Marking them keeps them from being
        // listed as unplaced for nearly every record.
        for (const char *key : {"uid", "archived", "dateCreated", "dateUpdated", "index", "deviceUID", "color",
                                "keyValueData", "workspace"})
            use(key);
        // Documents are logged by their own method together with the uid, so they are left out
        // here. qstrcmp compares the characters; comparing the pointers would not be reliable.
        if (qstrcmp(type, "doc") != 0)
            QZ_LOG_INFO(QStringLiteral("Migrating %1: ").arg(text(type))
                        + record.text(QStringLiteral("title")).value_or(QStringLiteral("unknown")));
        return change;
    }

    // Must be the last step for a record, because whatever is unmarked by now is taken as lost. A
    // contact with both phone and mobile yields a line with its entity, its id and "mobile".
    void finish(const PreviousRecord &record, const QJsonObject &change)
    {
        QStringList dropped;
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            if (m_used.contains(it.key()))
                continue;
            const QVariant &value = it.value();
            // Only empty text and empty byte arrays count as nothing to report. A number 0 or a
            // false flag is still a value and is listed when unmarked.
            const bool empty = (value.typeId() == QMetaType::QString && value.toString().isEmpty())
                || (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty());
            if (!empty)
                dropped << it.key();
        }
        // Relations are not part of the values walked above, so the parent needs its own check. It
        // is reported only when it leads to an existing record.
        if (record.toOne.contains(QStringLiteral("parent")) && m_store.toOne(record, QStringLiteral("parent")))
            dropped << QStringLiteral("parent");
        if (!dropped.isEmpty()) {
            // Puts the names in alphabetical order, including parent, which was appended after the
            // loop.
            dropped.sort();
            m_report.unplaced << record.entity + QLatin1Char(' ') + change.value(QLatin1String("_id")).toString()
                    + QStringLiteral(": ") + dropped.join(QStringLiteral(", "));
        }
        changes.push_back(change);
    }

    const PreviousStore &m_store;
    const MigrationEnvironment &m_environment;
    MigrationReport &m_report;
    // Old field names dealt with for the record in progress; valid from base to finish.
    QSet<QString> m_used;
};

// Takes away what a failed run wrote: the folder when the run made it, else
// what it put into the empty folder it was given.
struct TargetGuard
{
    QString path;
    bool made = false;
    bool done = false;
    // Runs on a normal return and while an exception unwinds, so the throwing code needs no
    // cleanup of its own.
    ~TargetGuard()
    {
        if (done)
            return;
        if (made) {
            qzDiscardPartialLibrary(path);
            return;
        }
        // The folder was empty when the run began, so whatever is found now came from this run.
        // Hidden and system entries are included, as in the emptiness check, and the folder itself
        // stays.
        for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            qzDiscardPartialLibrary(entry.absoluteFilePath());
    }
};

} // namespace

MigrationError::MigrationError(Code code, QString detail) : m_code(code), m_detail(std::move(detail))
{
    // Built in the body because description() reads m_code and m_detail, which must be set first.
    // The bytes are stored since what() hands out a pointer that has to live as long as the
    // exception.
    m_what = description().toUtf8();
}

QString MigrationError::description() const
{
    // There is no default label, so a compiler that warns about incomplete switches can point out
    // a new code without a text.
    switch (m_code) {
    case Code::sqliteFileNotFound:
        return QStringLiteral("SQLite file does not exist at ") + m_detail;
    case Code::coreDataStackSetupFailed:
        return QStringLiteral("Could not setup CoreData stack for migration: ") + m_detail;
    case Code::targetNotEmpty:
        return QStringLiteral("The place for the new library is not empty: ") + m_detail;
    case Code::writeFailed:
        return QStringLiteral("The new library could not be written: ") + m_detail;
    }
    return m_detail;
}

bool isPreviousGenerationLibrary(const QString &path)
{
    const QFileInfo store(QDir(path).filePath(kStoreFile));
    return store.exists() && store.isFile();
}

MigrationReport migrateLibraryToNG(const QString &fromPath, const QString &toPath,
                                   const std::optional<QString> &password, const MigrationEnvironment &environment)
{
    QZ_LOG_INFO(QStringLiteral("Migrating library from ") + fromPath + QStringLiteral(" to ") + toPath);
    const QString storePath = QDir(fromPath).filePath(kStoreFile);
    const QFileInfo storeInfo(storePath);
    if (!storeInfo.isFile() || !storeInfo.isReadable()) {
        QZ_LOG_ERROR(QStringLiteral("SQLite file does not exist at ") + storePath);
        throw MigrationError(MigrationError::Code::sqliteFileNotFound, storePath);
    }
    // The target must not lie inside the old package or hold it: the old
    // library is never written to, and a failed run removes the target.
    const QString fromCanonical = QFileInfo(fromPath).canonicalFilePath();
    // The target may not exist yet, and a canonical path would be empty then, so the absolute path
    // is compared instead.
    const QString toAbsolute = QFileInfo(toPath).absoluteFilePath();
    // The added slash limits the match to whole folder names. With the old library at /a/Old, the
    // targets /a/Old/New and /a are refused, while /a/Older is allowed.
    if (!fromCanonical.isEmpty()
        && (toAbsolute == fromCanonical || toAbsolute.startsWith(fromCanonical + QLatin1Char('/'))
            || fromCanonical.startsWith(toAbsolute + QLatin1Char('/'))))
        throw MigrationError(MigrationError::Code::targetNotEmpty, toPath);

    QString error;
    const std::unique_ptr<PreviousStore> store = PreviousStore::open(storePath, &error);
    if (!store) {
        QZ_LOG_ERROR(QStringLiteral("Error setupTavrel1CoreDataStack: ") + error);
        QZ_LOG_ERROR(QStringLiteral("Could not setup CoreData stack for migration"));
        throw MigrationError(MigrationError::Code::coreDataStackSetupFailed, error);
    }
    QZ_LOG_INFO(QStringLiteral("CoreData stack setup successfully, starting migration..."));

    // Checked before the guard exists, so a target that already holds something is refused without
    // being cleared.
    const QFileInfo target(toPath);
    if (target.exists()
        && (!target.isDir() || !QDir(toPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)))
        throw MigrationError(MigrationError::Code::targetNotEmpty, toPath);
    // Whether the folder is new must be settled before mkpath creates it; asked afterwards, the
    // answer would be no and a failed run would leave the empty folder behind.
    TargetGuard guard{toPath, !target.exists()};
    if (!QDir().mkpath(toPath))
        throw MigrationError(MigrationError::Code::writeFailed, QStringLiteral("Could not create ") + toPath);

    MigrationReport report;
    try {
        const QString workspaceId = tavrel::foundation::qzNewId();
        const QString clientId = tavrel::foundation::qzNewId();
        tavrel::storage::QzStorageSystem storage(toPath);
        storage.setFileExtension(QStringLiteral(".dat"));
        storage.writeReadme();
        const QString deviceId = environment.deviceId.isEmpty() ? tavrel::model::qzDeviceId() : environment.deviceId;
        const QString infoHash = tavrel::storage::createInfoFile(workspaceId, clientId, password, storage, deviceId);
        QZ_LOG_INFO(QStringLiteral("Created info file at ") + toPath + QStringLiteral(" with workspaceId: ") + workspaceId
                    + QStringLiteral(" and localClientId: ") + clientId);

        const QString settingsPath = QDir(fromPath).filePath(QStringLiteral("Settings.plist"));
        // Missing settings do not stop the run, unlike a missing store: the records matter more
        // than the preferences and are still converted.
        if (!QFileInfo(settingsPath).isFile())
            QZ_LOG_WARNING(QStringLiteral("Settings.plist does not exist at ") + settingsPath
                           + QStringLiteral(", the settings take their defaults."));
        const KVTavrelSettings settingsFile(QVariant(settingsPath), {});
        const MigratedSettings settings = migratedSettings(
            settingsFile, environment.defaults ? *environment.defaults : tavrel::foundation::QzUserDefaults::standard(),
            environment.now);

        QZ_LOG_INFO(QStringLiteral("Now for the changes..."));
        Converter converter(*store, environment, report);
        for (const PreviousRecord &record : store->fetch(QStringLiteral("CategoryEntity")))
            converter.category(record);
        for (const PreviousRecord &record : store->fetch(QStringLiteral("SenderEntity")))
            converter.contact(record);
        for (const PreviousRecord &record : store->fetch(QStringLiteral("DocumentTypeEntity")))
            converter.doctype(record);
        const QString documentsFolder = QDir(fromPath).filePath(QStringLiteral("Documents"));
        // Number of the next asset and, after the loop, the count of files written. If the second
        // of three files is missing, the others get 0 and 1 and the counter ends at 2.
        qint64 counter = 0;
        for (const PreviousRecord &record : store->fetch(QStringLiteral("DocumentEntity")))
            converter.document(record, documentsFolder, storage, clientId, counter);
        for (const PreviousRecord &record : store->fetch(QStringLiteral("TagEntity")))
            converter.tag(record);

        // The shared and this computer's settings records of a new library,
        // with the old settings laid over them.
        const StateCreate defaultState;
        for (QJsonObject change : initialChanges(environment.state ? *environment.state : defaultState)) {
            const bool shared = change.value(QLatin1String("_type")).toString() == QLatin1String("settings");
            const QJsonObject &values = shared ? settings.shared : settings.local;
            // insert replaces a value of the same key, so old settings win over the defaults, and
            // defaults without an old counterpart remain.
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                change.insert(it.key(), it.value());
            converter.changes.push_back(change);
        }

        // Counted after the settings records were added, so the number is higher than that of the
        // converted records alone.
        report.changes = int(converter.changes.size());
        report.assets = counter;
        QZ_LOG_INFO(QStringLiteral("Done colleting. Migrated %1 changes, %2 assets").arg(report.changes).arg(counter));
        const QByteArray data = tavrel::sync::transactionInitalChanges(converter.changes, infoHash, deviceId);
        storage.create(storage.numberedPath(QStringLiteral("transactions"), clientId, 0), data);
        // Comes after the transaction is written, so an earlier failure does not leave an entry
        // for a library that was removed.
        if (password)
            tavrel::storage::QzSealedLibraryRegistry::rememberSealed(workspaceId);
    } catch (const MigrationError &) {
        // This handler has to stand before the one for std::exception, its base class, or the
        // original code would be replaced by writeFailed.
        throw;
    } catch (const std::exception &failure) {
        throw MigrationError(MigrationError::Code::writeFailed, QString::fromUtf8(failure.what()));
    }
    if (!report.unplaced.isEmpty())
        QZ_LOG_USER_INFO(QStringLiteral("Old values without a place in the new library:\n") + report.unplaced.join(QLatin1Char('\n')));
    if (!report.missingFiles.isEmpty())
        QZ_LOG_USER_WARNING(QStringLiteral("Stored files that could not be carried:\n") + report.missingFiles.join(QLatin1Char('\n')));
    // Any exception between the creation of the guard and this line leaves done false and so
    // clears the target.
    guard.done = true;
    QZ_LOG_INFO(QStringLiteral("Done. Migration completed successfully."));
    return report;
}

QString proposedMigrationName(const QString &oldPath)
{
    // cleanPath drops a trailing slash, which would otherwise leave an empty file name. Only the
    // last extension is cut: "Books.v2.tavrel" gives "Books.v2".
    return QFileInfo(QDir::cleanPath(oldPath)).completeBaseName();
}

std::optional<QString> completeMigration(const QString &oldPath, const QString &newPath, const StateCreate &state,
                                         const MigrationEnvironment &environment)
{
    using tavrel::foundation::qzLocalized;
    // Without a person, how it went is in the log alone.
    const auto alerts = environment.alerts ? environment.alerts : std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    // The environment is const, so a copy carries the form's state, which replaces any state
    // already set there. The pointer stays valid because the caller's object outlives this call.
    MigrationEnvironment withState = environment;
    withState.state = &state;
    // No value means an unencrypted library, which is different from an empty password. Text left
    // in the password field is ignored when encryption is off.
    const std::optional<QString> password =
        state.useEncryption() ? std::optional<QString>(state.password()) : std::nullopt;
    MigrationReport report;
    try {
        report = migrateLibraryToNG(oldPath, newPath, password, withState);
    } catch (const MigrationError &error) {
        QZ_LOG_ERROR(QStringLiteral("Error migrating library: ") + error.description());
        tavrel::foundation::qzPresentErrorAlert(
            *alerts, qzLocalized(QStringLiteral("The library could not be migrated: %1")).arg(error.description()));
        return error.description();
    }
    // What did not come along is said, not dropped in silence.
    if (!report.unplaced.isEmpty() || !report.missingFiles.isEmpty()) {
        QStringList lines;
        if (!report.missingFiles.isEmpty())
            lines << qzLocalized(QStringLiteral("Stored files that could not be carried:")) << report.missingFiles;
        if (!report.unplaced.isEmpty())
            lines << qzLocalized(QStringLiteral("Old values without a place in the new library:")) << report.unplaced;
        constexpr qsizetype kShown = 40;
        // Headings count as lines too. With 55 lines the first 40 stay and one more says that 15
        // are left out; with 40 or fewer the signed difference is not positive and nothing is cut.
        const qsizetype more = lines.size() - kShown;
        if (more > 0) {
            lines.resize(kShown);
            lines << qzLocalized(QStringLiteral("… and %1 more lines")).arg(more);
        }
        tavrel::foundation::qzShowAlert(*alerts,
                                        qzLocalized(QStringLiteral("The library was migrated, but not everything had a place in it.")),
                                        lines.join(QLatin1Char('\n')));
    }
    scheduleOpenLibrary(QUrl::fromLocalFile(newPath), environment.open);
    return std::nullopt;
}

} // namespace tavrel::create
