#pragma once

#include "sidebar/kvtreeobject.h"

#include "model/predicates/predicate.h"

#include <QObject>
#include <QString>

#include <optional>


namespace tavrel::sidebar {

// Where the user is in an open library: the node whose documents are
// listed and the predicate the list last fetched with. The document list
// writes it; the list and the dashboard read it. One per library, living
// as long as the library does. Main thread.
class KVState : public QObject
{
    Q_OBJECT

public:
    explicit KVState(QObject *parent = nullptr);

    // The library's own state, made on first use and released with it:
    // `library` is the library document, whose child it is.
    static KVState &of(QObject &library);

    const TreeNodePtr &currentTreeObject() const { return m_currentTreeObject; }
    void setCurrentTreeObject(TreeNodePtr node) { m_currentTreeObject = std::move(node); }
    const std::optional<model::Predicate> &currentFilterPredicate() const { return m_currentFilterPredicate; }
    void setCurrentFilterPredicate(std::optional<model::Predicate> predicate)
    {
        m_currentFilterPredicate = std::move(predicate);
    }

    // Names only the node; the predicate is too long to be of use in a log.
    QString description() const;
    // Two states are the same place when they show the same node, whatever
    // the list fetched last.
    bool isEqual(const KVState &other) const;

private:
    TreeNodePtr m_currentTreeObject;
    std::optional<model::Predicate> m_currentFilterPredicate;
};

inline bool operator==(const KVState &a, const KVState &b) { return a.isEqual(b); }

} // namespace tavrel::sidebar
