#pragma once

#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace tavrel::foundation {

// A set of record keys, each written "Entity.key" ("DocumentSchema.date"):
// what one view of a window draws from. Looked up by entity, then key, so a
// change set of many records is read without joining the two.
class RecordKeys
{
public:
    RecordKeys(std::initializer_list<const char *> keyPaths);

    bool contains(const QString &entityName, const QString &key) const;

private:
    QHash<QString, QSet<QString>> m_byEntity;
};

// What one saved change set of a library changed: which records, of which
// entity, and which of their keys. The core announces it once per set (the
// sync engine for saves here and for what it applied of other
// installations, the import for a document it found again); each window
// decides from it what to draw again. Records are listed in the order the
// set names them: removed ones first, then updated, then inserted.
struct LibraryChanges
{
    enum class Source {
        thisInstallation,  // a save of this installation
        otherInstallation, // what the sync applied of another one
        import,            // the import found a document again (its group and state moved)
    };
    enum class Kind { inserted, updated, deleted };
    struct Record
    {
        QString uid;
        QString entityName;
        Kind kind = Kind::updated;
        // The changed keys; a removed record names none.
        QStringList keys;
        friend bool operator==(const Record &, const Record &) = default;
    };

    Source source = Source::thisInstallation;
    std::vector<Record> records;

    bool isEmpty() const { return records.empty(); }
    // Every record's uid, in order, once each.
    QStringList uids() const;
    // Whether a record of that kind (and entity, when one is named) is in the set.
    bool has(Kind kind, const QString &entityName = QString()) const;
    // Whether a record changed one of the keys.
    bool changes(const RecordKeys &keys) const;
    // The uids of the records that changed one of the keys, in order, once each.
    QStringList uidsChanging(const RecordKeys &keys) const;

    friend bool operator==(const LibraryChanges &, const LibraryChanges &) = default;
};

} // namespace tavrel::foundation

Q_DECLARE_METATYPE(tavrel::foundation::LibraryChanges)
