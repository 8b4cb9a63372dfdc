#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace tavrel::model {

class RecordStore;

// A record's identity in one store: the row key, allocated when the record is
// inserted into any context of the store so that it never changes when the
// record travels from a child context to the store. A record counts as saved
// (qzObjectID() gives it) only once its row is in the store.
struct ObjectID
{
    const RecordStore *store = nullptr;
    qint64 pk = 0;

    bool isNull() const { return store == nullptr || pk == 0; }
    friend bool operator==(const ObjectID &a, const ObjectID &b) { return a.store == b.store && a.pk == b.pk; }
    friend bool operator!=(const ObjectID &a, const ObjectID &b) { return !(a == b); }
};

inline size_t qHash(const ObjectID &id, size_t seed = 0) { return qHashMulti(seed, id.store, id.pk); }

} // namespace tavrel::model
