#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// The record store of a previous-generation library: one SQLite file
// ("Database.sqlite") in the layout of the platform's object store of that
// generation. Every entity has a table "Z" + its upper-case name with the
// columns Z_PK (the record's number), Z_ENT (its entity number, as
// Z_PRIMARYKEY lists them) and Z_OPT, one column "Z" + upper-case name per
// attribute and per to-one relationship (the destination's Z_PK); a
// many-to-many relationship lives in a join table "Z_" + entity number +
// relationship name whose two columns are "Z_" + entity number + the name of
// the relationship that points at that entity. Dates are seconds since
// 2001-01-01 UTC. A model with entity inheritance keeps all entities of a
// tree in the table of its root instead, told apart by Z_ENT.
//
// The store is only ever read from a private copy, opened read-only: the old
// library may be the only copy of the user's books, and opening it in place
// could upgrade or checkpoint it.
namespace tavrel::create {

// One old record: its values by attribute name (an absent value has no key)
// and its to-one relationships by name (the destination's Z_PK).
struct PreviousRecord
{
    QString entity;
    qint64 pk = 0;
    QHash<QString, QVariant> values;
    QHash<QString, qint64> toOne;

    std::optional<QString> text(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    // Exact decimal text ("12.5"), whatever form the column held.
    std::optional<QString> decimal(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    // True exactly for a stored number equal to 1.
    bool flag(const QString &key) const;
    bool has(const QString &key) const { return values.contains(key); }
};

class PreviousStore
{
public:
    ~PreviousStore();
    PreviousStore(const PreviousStore &) = delete;
    PreviousStore &operator=(const PreviousStore &) = delete;

    // Copies the store file (with its journal or write-ahead log, which may
    // hold committed records) into a private folder, opens the copy read-only
    // and reads every entity the conversion needs. Null with *error set when
    // the file cannot be copied or is no store of that generation.
    static std::unique_ptr<PreviousStore> open(const QString &storePath, QString *error);

    // Every record of an entity, in the store's order; empty for none.
    const std::vector<PreviousRecord> &fetch(const QString &entity) const;
    const PreviousRecord *toOne(const PreviousRecord &record, const QString &relationship) const;
    std::vector<const PreviousRecord *> toMany(const PreviousRecord &record, const QString &relationship) const;

private:
    PreviousStore();
    struct Private;
    std::unique_ptr<Private> d;
};

// The present texts of one attribute over a related set (an empty text
// counts), in the set's order, duplicates kept.
QStringList migrationTexts(const std::vector<const PreviousRecord *> &records, const QString &key);
// Percent text ("19", "7.5") → amount, over a document's tax values; values
// without percent or amount are passed over, a later equal percent wins.
void migrationTaxDetails(const std::vector<const PreviousRecord *> &taxValues, QJsonObject &into);
// {uid: true} per present text: the form the document's tag flags take
// (any other value makes them unreadable).
QJsonObject migrationTagsObject(const std::optional<QStringList> &uids);

} // namespace tavrel::create
