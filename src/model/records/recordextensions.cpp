/*
 * Makes document values readable by string key, for readers that hold only a BaseSchema. The
 * values of the document itself are registered by qzRegisterDocumentValueKeys; those for contact,
 * category, tags and tax details are added here as lambdas that cast the record, call the typed
 * function and wrap its result.
 */
#include "model/records/recordextensions.h"

#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"

#include <QVariantMap>

#include <mutex>

namespace tavrel::model {

void qzInstallRecordExtensions()
{
    qzRegisterDocumentValueKeys();
    qzRegisterContactCategoryDeletion();
    // This flag covers only the registrations below; the first call above has a flag of its own.
    // Concurrent callers wait until the first has finished, so none returns with keys missing.
    static std::once_flag once;
    std::call_once(once, [] {
        const auto text = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); };
        // The unchecked cast holds because these keys are registered for documents only.
        const auto doc = [](const BaseSchema &r) -> const DocumentSchema & {
            return static_cast<const DocumentSchema &>(r);
        };
        BaseSchema::registerComputedKey(EntityKind::document, QStringLiteral("qzContactTitle"),
                                        [=](const BaseSchema &r) { return text(qzContactTitle(doc(r))); });
        BaseSchema::registerComputedKey(EntityKind::document, QStringLiteral("qzCategoryTitle"),
                                        [=](const BaseSchema &r) { return text(qzCategoryTitle(doc(r))); });
        BaseSchema::registerComputedKey(EntityKind::document, QStringLiteral("qzTagsUIDList"),
                                        [=](const BaseSchema &r) { return QVariant(qzTagsUIDList(doc(r))); });
        BaseSchema::registerComputedKey(
            EntityKind::document, QStringLiteral("qzTagsAsCommaSeparatedString"),
            [=](const BaseSchema &r) { return QVariant(qzTagsAsCommaSeparatedString(doc(r))); });
        BaseSchema::registerComputedKey(EntityKind::document, QStringLiteral("qzTaxDetailsObject"),
                                        [=](const BaseSchema &r) {
                                            // Amounts stay Decimal inside the map. A document
                                            // without details gives an empty map, not an invalid
                                            // variant.
                                            QVariantMap map;
                                            for (const auto &[key, amount] : qzTaxDetailsObject(doc(r)))
                                                map.insert(key, QVariant::fromValue(amount));
                                            return QVariant(map);
                                        });
    });
}

} // namespace tavrel::model
