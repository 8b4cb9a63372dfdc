#include "web/recordsroutes.h"

#include "foundation/qzjson.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/baseschema.h"
#include "model/records/recordform.h"

#include <QStringList>

namespace tavrel::web {

using tavrel::foundation::QzJSONValue;

namespace {

QByteArray formsJson(const QList<tavrel::model::BaseSchema *> &records)
{
    QzJSONValue::Array forms;
    forms.reserve(std::size_t(records.size()));
    for (const tavrel::model::BaseSchema *record : records) {
        if (auto form = tavrel::model::toJsonRecord(*record))
            forms.emplace_back(std::move(*form));
    }
    return tavrel::foundation::qzJSONStringifyUtf8(QzJSONValue(std::move(forms)), true);
}

} // namespace

void ChangedRecords::add(const QSet<QString> &uids)
{
    std::lock_guard guard(m_lock);
    m_uids.unite(uids);
}

QSet<QString> ChangedRecords::take()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_uids, {});
}

void ChangedRecords::putBack(const QSet<QString> &uids)
{
    add(uids);
}

bool ChangedRecords::isEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_uids.isEmpty();
}

QByteArray allRecordsJson(tavrel::model::ManagedObjectContext &moc)
{
    return formsJson(moc.qzFetch(QStringLiteral("BaseSchema"),
                                 tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"))));
}

QByteArray changedRecordsJson(tavrel::model::ManagedObjectContext &moc, const QSet<QString> &uids)
{
    if (uids.isEmpty())
        return formsJson({});
    const QStringList list(uids.cbegin(), uids.cend());
    return formsJson(moc.qzFetch(QStringLiteral("BaseSchema"),
                                 tavrel::model::Predicate::format(QStringLiteral("uid IN %@"), {QVariant(list)})));
}

} // namespace tavrel::web
