#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "model/store/attribute.h"

namespace tavrel::model {

class BaseSchema;
class ManagedObjectContext;

// Which derived keys of a record change with which keys: a change of
// "gross" is also a change of "qzNet", "grossString", "amountString" (through
// "amountNormalized") and so on. Screens bound to a derived key observe
// through observeValues(), which tells them of the derived keys too, so they
// see such keys change without polling.
class KeyDependencies
{
public:
    // The derived key changes whenever one of the given keys changes.
    static void registerAffectingKeys(EntityKind entity, const QString &derivedKey, const QStringList &keys);
    // The keys given for a derived key (empty when none were registered).
    static QStringList keyPathsForValuesAffecting(EntityKind entity, const QString &derivedKey);
    // Every derived key that changes with the key, through chains of derived
    // keys too, each once, in a stable order.
    static QStringList keysAffectedBy(EntityKind entity, const QString &key);

    // A value observer of the context that hears every changed key and then
    // every derived key that changes with it. Returns the context's token.
    static int observeValues(ManagedObjectContext *context,
                             std::function<void(BaseSchema *record, const QString &key)> observer);
};

} // namespace tavrel::model
