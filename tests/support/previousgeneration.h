#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3;

// Writes libraries of the previous generation as that generation's object
// store left them, since none can be had here: a package folder with
// "Database.sqlite" (Z_PRIMARYKEY with the entity numbers, one table
// "Z<ENTITY>" per entity with Z_PK, Z_ENT, Z_OPT and a "Z<NAME>" column per
// attribute and to-one relationship, join tables "Z_<ent><REL>" for
// many-to-many relationships, dates as seconds since 2001), the folder
// "Documents" with one file per stored-file uid and "Settings.plist".
namespace previousgeneration {

class PreviousLibraryWriter
{
public:
    // One table per entity, or, as a model with entity inheritance has it,
    // every record in the root entity's table "ZBASEENTITY".
    enum class Layout { tablePerEntity, inheritance };

    // Makes the package folder and an empty store in it.
    explicit PreviousLibraryWriter(const QString &packagePath, Layout layout = Layout::tablePerEntity);
    ~PreviousLibraryWriter();
    PreviousLibraryWriter(const PreviousLibraryWriter &) = delete;
    PreviousLibraryWriter &operator=(const PreviousLibraryWriter &) = delete;

    // Inserts a record; returns its Z_PK. Values by attribute name: QString
    // (text), QDateTime (date), QByteArray (data), double (decimal or
    // number), qint64/int/bool (number). A column is added for every new
    // attribute, so a store holds only the columns its records used, as a
    // store of an older model version would. toOne: relationship name →
    // destination Z_PK.
    qint64 insert(const QString &entity, const QVariantMap &values, const QHash<QString, qint64> &toOne = {});
    // One pair of a many-to-many relationship (entity.relationship ↔
    // destination.inverse).
    void link(const QString &entity, const QString &relationship, qint64 pk, const QString &destination,
              const QString &inverse, qint64 destinationPk);

    // A file of the folder "Documents".
    void storedFile(const QString &name, const QByteArray &bytes);
    // "Settings.plist" as an XML property list (values as for
    // KVTavrelSettings: QString, bool, qint64, double, QDateTime,
    // QByteArray, QVariantList, QVariantMap).
    void settings(const QVariantMap &values);
    // The same file anywhere (a settings file dropped into a library).
    static void writeSettingsFile(const QString &path, const QVariantMap &values);

    static int entityNumber(const QString &entity);
    QString packagePath() const { return m_path; }

private:
    void exec(const QString &sql);
    QString m_path;
    Layout m_layout;
    sqlite3 *m_db = nullptr;
    QHash<QString, QStringList> m_columns;
};

} // namespace previousgeneration
