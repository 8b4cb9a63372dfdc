#pragma once

// Value semantics shared by the in-memory evaluation and the SQL functions the
// store registers, so a predicate selects the same records either way.

#include <QString>
#include <QVariant>

#include <optional>

#include "model/store/attribute.h"
#include "model/predicates/predicate.h"

namespace tavrel::model::predicatesupport {

enum Fold : int { foldCase = 1, foldDiacritics = 2 };

QString fold(const QString &text, int flags);
// Code point order, which is what SQLite's BINARY order of UTF-8 gives.
int compareCodePoints(QStringView a, QStringView b);
// The user's locale order of texts, ignoring case; follows QLocale's default.
int localizedCompare(QStringView a, QStringView b);

// Op is contains, beginsWith, endsWith, like or matches; texts unfolded.
bool matchText(PredicateOperator op, int flags, const QString &value, const QString &pattern);

// Three-way comparison of two non-null values of one attribute kind, texts
// folded by flags first. nullopt when they cannot be ordered.
std::optional<int> compareValues(AttributeKind kind, const QVariant &a, const QVariant &b, int flags);

// Store representation of a value of a kind (bound parameters, columns).
QVariant toStore(AttributeKind kind, const QVariant &value);

} // namespace tavrel::model::predicatesupport
