/*
 * Fetches the records of one entity through a managed object context and keeps them as a list that
 * a second predicate narrows on request. Both public loading methods go through load(), which
 * replaces the content only after a fetch without an error. The filter runs in memory at each call
 * of arrangedObjects(), so a new filter needs no fetch, while a new entity, order or fetch
 * predicate shows only after the next load.
 */
#include "model/context/arraycontroller.h"

#include "foundation/log.h"
#include "model/predicates/corepredicates.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::model {

std::unique_ptr<ArrayController> ArrayController::arrayControllerWithMoc(std::shared_ptr<ManagedObjectContext> moc,
                                                                         const QString &entityName,
                                                                         const Predicate &filterPredicate,
                                                                         const QList<SortDescriptor> &sortDescriptors)
{
    auto controller = std::make_unique<ArrayController>();
    controller->setManagedObjectContext(std::move(moc));
    if (!sortDescriptors.isEmpty())
        controller->setSortDescriptors(sortDescriptors);
    controller->setEntityName(entityName);
    controller->setFetchPredicate(qzPredicateNotDeleted());
    controller->setFilterPredicate(filterPredicate);
    controller->setAutomaticallyPreparesContent(true);
    controller->qzForceLoad();
    controller->prepareContent();
    return controller;
}

void ArrayController::load(const Predicate &predicate)
{
    // Without an entity name or a context the earlier content stays, so both must be set before
    // the first load.
    if (m_entityName.isEmpty() || !m_moc)
        return;
    FetchRequest request(m_entityName);
    request.predicate = predicate;
    request.sortDescriptors = m_sort;
    QString error;
    const QList<BaseSchema *> records = m_moc->execute(request, &error);
    if (!error.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Failed to fetch data: ") + error);
        return;
    }
    m_content = records;
}

void ArrayController::qzForceLoad()
{
    load(qzPredicateNotDeleted());
}

void ArrayController::prepareContent()
{
    load(m_fetchPredicate);
}

QList<BaseSchema *> ArrayController::arrangedObjects() const
{
    // With no filter the whole content is returned; otherwise the passing records keep their
    // fetched order.
    if (m_filterPredicate.isNull())
        return m_content;
    QList<BaseSchema *> out;
    for (BaseSchema *r : m_content)
        if (m_filterPredicate.evaluate(*r))
            out.append(r);
    return out;
}

} // namespace tavrel::model
