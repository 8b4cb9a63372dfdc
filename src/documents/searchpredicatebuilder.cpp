/*
 * Turns the text of the search field into one predicate over documents. The text is split into
 * tokens, each token becomes an amount condition, text conditions or both joined by OR, and the
 * tokens are joined by AND. Contacts, categories and tags are first looked up by title in the
 * store, and the documents are then matched by the uids found. Without a context there is no
 * lookup: contacts and categories are compared by the document's own title keys, and tags are not
 * searched. No predicate at all is given as nullopt.
 */
#include "documents/searchpredicatebuilder.h"

#include <QRegularExpression>

#include "documents/searchtoken.h"
#include "foundation/decimal.h"
#include "foundation/log.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"

namespace tavrel::documents {

using tavrel::foundation::Decimal;
using tavrel::model::Predicate;

namespace {

// Markers, not attributes of a document: tokenPredicate replaces each by a lookup, and they must
// not reach a predicate as keys.
const QString kContactKey = QStringLiteral("__contact__");
const QString kCategoryKey = QStringLiteral("__category__");
const QString kTagsKey = QStringLiteral("__tags__");

// Negation wraps the whole OR, so a negated token excludes a document that matches in any of its
// parts. No parts give nullopt even when negated.
std::optional<Predicate> combinePredicates(const QList<Predicate> &parts, bool negated)
{
    if (parts.isEmpty())
        return std::nullopt;
    Predicate combined = parts.size() == 1 ? parts.front() : Predicate::orPredicate(parts);
    return negated ? Predicate::notPredicate(combined) : combined;
}

QVariant decimalArgument(const Decimal &d)
{
    return QVariant::fromValue(d);
}

} // namespace

// Only the beginning of the domain counts, in any case: "Cat" and "category" both mean the
// category, "p" and "company" the contact. An unknown domain gives no keys and so no text search.
// A single key also makes tokenPredicate match beginnings instead of any position, so a second key
// for a domain would change how it matches.
QStringList searchKeys(const std::optional<QString> &domain)
{
    if (!domain)
        return {QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("title"), QStringLiteral("name"),
                QStringLiteral("currencyCode"), kContactKey, kCategoryKey, kTagsKey};
    const QString d = domain->toLower();
    if (d.startsWith(QLatin1String("id")) || d.startsWith(QLatin1String("uid")))
        return {QStringLiteral("uid")};
    if (d.startsWith(QLatin1String("ca")))
        return {kCategoryKey};
    if (d.startsWith(u'p') || d.startsWith(QLatin1String("co")))
        return {kContactKey};
    if (d.startsWith(u't'))
        return {kTagsKey};
    return {};
}

// Reads an amount written with either decimal sign. Spaces and apostrophes are dropped, and the
// last point or comma is taken as the decimal point: "1'234,50" and "1.234,50" both give 1234.50,
// while "1,234" gives 1.234.
std::optional<Decimal> parseAmount(const QString &value)
{
    QString text = value;
    text.remove(u' ');
    text.remove(u'\'');
    text.replace(u',', u'.');
    const QStringList pieces = text.split(u'.');
    if (pieces.size() >= 2)
        text = pieces.mid(0, pieces.size() - 1).join(QString()) + u'.' + pieces.back();
    static const QRegularExpression number(QStringLiteral("[\\+\\-]?[\\d\\.]+"));
    if (!number.isValid())
        return std::nullopt;
    // The pattern is not anchored, so the first number inside other text counts: "abc12" gives 12.
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString digits = match.captured(0);
    // "12." and ".5" are numbers to the reader of decimal texts this
    // grammar was made for; a lone point is none.
    if (!digits.contains(QRegularExpression(QStringLiteral("\\d"))))
        return std::nullopt;
    const bool hasSign = digits.startsWith(u'+') || digits.startsWith(u'-');
    // Brings the digits into a full form for Decimal: "-.5" becomes "-0.5", with the zero placed
    // after the sign, and "12." becomes "12.0".
    if (digits.mid(hasSign ? 1 : 0).startsWith(u'.'))
        digits.insert(hasSign ? 1 : 0, u'0');
    if (digits.endsWith(u'.'))
        digits.append(u'0');
    std::optional<Decimal> d = Decimal::fromString(digits);
    if (!d || d->isNaN())
        return std::nullopt;
    return d;
}

SearchPredicateBuilder::SearchPredicateBuilder(std::shared_ptr<tavrel::model::ManagedObjectContext> moc)
    : m_moc(std::move(moc))
{
}

std::optional<Predicate> SearchPredicateBuilder::predicateFrom(const std::optional<QString> &text) const
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QList<SearchToken> tokens = SearchToken::tokenize(*text);
    QZ_LOG_DEBUG(QStringLiteral("#search Parsed %1 tokens from '%2'").arg(tokens.size()).arg(*text));
    QList<Predicate> predicates;
    // A token that yields no predicate adds no condition; the others still apply.
    for (const SearchToken &token : tokens)
        if (std::optional<Predicate> p = tokenPredicate(token))
            predicates.append(*p);
    if (predicates.isEmpty()) {
        QZ_LOG_DEBUG(QStringLiteral("#search No predicates generated"));
        return std::nullopt;
    }
    const Predicate result = predicates.size() == 1 ? predicates.front() : Predicate::andPredicate(predicates);
    QZ_LOG_DEBUG(QStringLiteral("#search Generated predicate: ") + result.predicateFormat());
    return result;
}

std::optional<Predicate> SearchPredicateBuilder::tokenPredicate(const SearchToken &token) const
{
    QList<Predicate> parts;
    // A quoted phrase is searched as text only, even if it is a number.
    if (!token.isPhrase) {
        const std::optional<Decimal> n = parseAmount(token.value);
        if (n && *n > Decimal(0)) {
            // An explicit comparison wins; a decimal sign in the text asks for the exact amount; a
            // plain whole number leaves op empty and becomes a range.
            std::optional<QString> op;
            if (token.comparison)
                op = SearchToken::rawValue(*token.comparison);
            else if (token.value.contains(u'.') || token.value.contains(u','))
                op = QStringLiteral("==");
            Predicate amount;
            if (op) {
                // The operator is written into the format text, while the amounts go in as
                // arguments, one for each %@. Amounts of zero are ruled out, as "less than 50"
                // would otherwise list every document whose amount is 0.
                amount = Predicate::format(QStringLiteral("(gross <> nil AND gross <> 0 AND gross %1 %@) OR "
                                                          "(amount <> nil AND amount <> 0 AND amount %1 %@)")
                                               .arg(*op),
                                           {decimalArgument(*n), decimalArgument(*n)});
            } else {
                // A whole number stands for all amounts that begin with it: "12" finds 12.00 to
                // 12.99 but not 13.
                const Decimal next = *n + Decimal(1);
                amount = Predicate::format(
                    QStringLiteral("((gross <> nil AND gross <> 0 AND gross >= %@ AND gross < %@) OR "
                                   "(amount <> nil AND amount <> 0 AND amount >= %@ AND amount < %@))"),
                    {decimalArgument(*n), decimalArgument(next), decimalArgument(*n), decimalArgument(next)});
            }
            if (token.sign == SearchToken::Sign::plus)
                amount = Predicate::andPredicate({Predicate::format(QStringLiteral("credit == TRUE")), amount});
            else if (token.sign == SearchToken::Sign::minus)
                amount = Predicate::andPredicate({Predicate::format(QStringLiteral("credit <> TRUE")), amount});
            parts.append(amount);
            // A comparison or sign can only mean an amount, so the text search is left out. A bare
            // "12" goes on and also finds documents with 12 in their text.
            if (token.comparison || token.sign)
                return combinePredicates(parts, token.isNegated);
        }
    }
    const QStringList keys = searchKeys(token.domain);
    const bool isExact = keys.size() == 1;
    const QString textFormat = isExact ? QStringLiteral("%K BEGINSWITH[cd] %@") : QStringLiteral("%K CONTAINS[cd] %@");
    QList<Predicate> textParts;
    for (const QString &key : keys) {
        std::optional<Predicate> p;
        if (key == kContactKey)
            p = recordPredicate(QStringLiteral("ContactSchema"), QStringLiteral("contact"),
                                QStringLiteral("qzContactTitle"), token.value, isExact);
        else if (key == kCategoryKey)
            p = recordPredicate(QStringLiteral("CategorySchema"), QStringLiteral("category"),
                                QStringLiteral("qzCategoryTitle"), token.value, isExact);
        else if (key == kTagsKey)
            p = tagsPredicate(token.value, isExact);
        else
            p = Predicate::format(textFormat, {key, token.value});
        if (p)
            textParts.append(*p);
    }
    if (!textParts.isEmpty())
        parts.append(textParts.size() == 1 ? textParts.front() : Predicate::orPredicate(textParts));
    return combinePredicates(parts, token.isNegated);
}

// Finds the documents whose contact or category has a matching title. With a context the
// document's key is compared with the uids found, by equality for one and IN for several; nullopt
// when no record matches, so the term drops out of the token's OR.
std::optional<Predicate> SearchPredicateBuilder::recordPredicate(const QString &entityName, const QString &key,
                                                                 const QString &titleKey, const QString &value,
                                                                 bool isExact) const
{
    if (!m_moc)
        return Predicate::format(isExact ? QStringLiteral("%K BEGINSWITH[cd] %@") : QStringLiteral("%K CONTAINS[cd] %@"),
                                 {titleKey, value});
    const QStringList uids = fetchUIDs(entityName, value, isExact);
    if (uids.isEmpty())
        return std::nullopt;
    if (uids.size() == 1)
        return Predicate::format(QStringLiteral("%K == %@"), {key, uids.front()});
    return Predicate::format(QStringLiteral("%K IN %@"), {key, QVariant(QVariantList(uids.begin(), uids.end()))});
}

std::optional<Predicate> SearchPredicateBuilder::tagsPredicate(const QString &title, bool isExact) const
{
    const QStringList uids = fetchUIDs(QStringLiteral("TagSchema"), title, isExact);
    QList<Predicate> parts;
    // For a tag uid "t1" the text sought is "t1":true with its quotes, so a longer uid ending in
    // t1 does not match and neither does a tag set to false. It relies on the JSON being written
    // without a space after the colon.
    for (const QString &uid : uids)
        // As a selected tag stands in a document's tags JSON object.
        parts.append(Predicate::format(QStringLiteral("tagsJson CONTAINS %@"),
                                       {QString(u'"' + uid + QStringLiteral("\":true"))}));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.size() == 1 ? parts.front() : Predicate::orPredicate(parts);
}

// Fetches the uid column alone, as dictionaries, so no record objects are made for a lookup done
// while searching. A failed fetch is logged and gives the same empty list as no match.
QStringList SearchPredicateBuilder::fetchUIDs(const QString &entityName, const QString &title, bool isExact) const
{
    if (!m_moc || title.isEmpty())
        return {};
    tavrel::model::FetchRequest request(entityName);
    request.resultType = tavrel::model::FetchResultType::dictionary;
    request.propertiesToFetch = {QStringLiteral("uid")};
    request.predicate = Predicate::format(isExact ? QStringLiteral("deleted_ <> TRUE AND title BEGINSWITH[cd] %@")
                                                  : QStringLiteral("deleted_ <> TRUE AND title CONTAINS[cd] %@"),
                                          {title});
    QString error;
    const QList<QVariantMap> rows = m_moc->executeDictionaries(request, &error);
    if (!error.isEmpty()) {
        QZ_LOG_ERROR(QStringLiteral("Error fetching UIDs for %1: %2").arg(entityName, error));
        return {};
    }
    QStringList uids;
    for (const QVariantMap &row : rows) {
        const QVariant uid = row.value(QStringLiteral("uid"));
        if (!uid.isNull())
            uids.append(uid.toString());
    }
    return uids;
}

std::optional<Predicate> KVDataSearchPredicate::predicateFromSearch(const std::optional<QString> &text) const
{
    return SearchPredicateBuilder(nullptr).predicateFrom(text);
}

std::optional<Predicate> KVDataSearchPredicate::predicateFromSearch(
    const std::optional<QString> &text, std::shared_ptr<tavrel::model::ManagedObjectContext> moc) const
{
    return SearchPredicateBuilder(std::move(moc)).predicateFrom(text);
}

} // namespace tavrel::documents
