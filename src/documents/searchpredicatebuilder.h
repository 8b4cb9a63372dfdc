#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "foundation/decimal.h"
#include "model/predicates/predicate.h"

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::documents {

struct SearchToken;

// Turns the search field's text into one predicate over documents: each
// token becomes one predicate, joined with AND. Words are sought in the
// document's texts and in the titles of its contact, category and tags
// (looked up in the context by title); amounts in its gross and amount.
// Keeps no state between calls. Used on the context's thread.
class SearchPredicateBuilder
{
public:
    // Without a context, contact and category words compare the documents'
    // cached titles and tag words find nothing.
    explicit SearchPredicateBuilder(std::shared_ptr<tavrel::model::ManagedObjectContext> moc);

    // Nothing for a missing or empty text and when no token gives a predicate.
    std::optional<tavrel::model::Predicate> predicateFrom(const std::optional<QString> &text) const;

    const std::shared_ptr<tavrel::model::ManagedObjectContext> &moc() const { return m_moc; }

private:
    std::optional<tavrel::model::Predicate> tokenPredicate(const SearchToken &token) const;
    std::optional<tavrel::model::Predicate> tagsPredicate(const QString &title, bool isExact) const;
    QStringList fetchUIDs(const QString &entityName, const QString &title, bool isExact) const;
    std::optional<tavrel::model::Predicate> recordPredicate(const QString &entityName, const QString &key,
                                                            const QString &titleKey, const QString &value,
                                                            bool isExact) const;

    std::shared_ptr<tavrel::model::ManagedObjectContext> m_moc;
};

// The entry for callers that hold only a text and maybe a context.
class KVDataSearchPredicate
{
public:
    std::optional<tavrel::model::Predicate> predicateFromSearch(const std::optional<QString> &text) const;
    std::optional<tavrel::model::Predicate> predicateFromSearch(
        const std::optional<QString> &text, std::shared_ptr<tavrel::model::ManagedObjectContext> moc) const;
};

// The attribute keys a domain searches ("__contact__", "__category__" and
// "__tags__" stand for the look-ups by title).
QStringList searchKeys(const std::optional<QString> &domain);
// The number a token value holds: the last dot or comma is the decimal point.
std::optional<tavrel::foundation::Decimal> parseAmount(const QString &value);

} // namespace tavrel::documents
