#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "model/predicates/predicate.h"
#include "model/store/sortdescriptor.h"

namespace tavrel::model {

class BaseSchema;
class ManagedObjectContext;

// The list behind a record table: the records of one entity in a context,
// soft-deleted ones never among them, shown through a filter and an order.
// Used on the main thread with the main context.
class ArrayController
{
public:
    ArrayController() = default;

    // A controller whose content is loaded at once.
    static std::unique_ptr<ArrayController> arrayControllerWithMoc(std::shared_ptr<ManagedObjectContext> moc,
                                                                   const QString &entityName,
                                                                   const Predicate &filterPredicate = Predicate(),
                                                                   const QList<SortDescriptor> &sortDescriptors = {});

    void setManagedObjectContext(std::shared_ptr<ManagedObjectContext> moc) { m_moc = std::move(moc); }
    void setEntityName(const QString &name) { m_entityName = name; }
    const QString &entityName() const { return m_entityName; }
    void setFetchPredicate(const Predicate &p) { m_fetchPredicate = p; }
    const Predicate &fetchPredicate() const { return m_fetchPredicate; }
    void setFilterPredicate(const Predicate &p) { m_filterPredicate = p; }
    const Predicate &filterPredicate() const { return m_filterPredicate; }
    void setSortDescriptors(const QList<SortDescriptor> &s) { m_sort = s; }
    const QList<SortDescriptor> &sortDescriptors() const { return m_sort; }
    void setAutomaticallyPreparesContent(bool on) { m_autoPrepare = on; }
    bool automaticallyPreparesContent() const { return m_autoPrepare; }

    // Loads the live records of the entity in the sort order now, on the
    // calling thread; a failure is logged and keeps the content.
    void qzForceLoad();
    // Loads with the controller's own fetch predicate.
    void prepareContent();

    const QList<BaseSchema *> &content() const { return m_content; }
    // The content that passes the filter predicate.
    QList<BaseSchema *> arrangedObjects() const;

private:
    void load(const Predicate &predicate);

    std::shared_ptr<ManagedObjectContext> m_moc;
    QString m_entityName;
    Predicate m_fetchPredicate;
    Predicate m_filterPredicate;
    QList<SortDescriptor> m_sort;
    bool m_autoPrepare = false;
    QList<BaseSchema *> m_content;
};

} // namespace tavrel::model
