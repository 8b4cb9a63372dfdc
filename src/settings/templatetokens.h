#pragma once

#include "settings/defaulttemplates.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::settings {

// What a template is rendered against, read by key. Templates come with
// libraries from other installations and through the pasteboard, so a key
// is read only when it is one of qzTemplateTokenKeys(); any other key gives
// no value.
class TokenSubject
{
public:
    virtual ~TokenSubject() = default;
    // The value under an allowed, already aliased key; invalid for none.
    virtual QVariant value(const QString &key) const = 0;
};

// The keys a token may read, after aliasing ("contact" reads "qzContactTitle").
const QStringList &qzTemplateTokenKeys();
// The key a token's key reads: the alias table, else the key itself.
QString qzTemplateTokenKeyPath(const QString &key);

// A document, read on the queue of its context.
class DocumentTokenSubject final : public TokenSubject
{
public:
    explicit DocumentTokenSubject(const tavrel::model::DocumentSchema &doc) : m_doc(doc) {}
    QVariant value(const QString &key) const override;

private:
    const tavrel::model::DocumentSchema &m_doc;
};

// A dictionary: {"counter", "today"} for reference numbers, or the sample.
class MapTokenSubject final : public TokenSubject
{
public:
    explicit MapTokenSubject(QVariantMap values) : m_values(std::move(values)) {}
    QVariant value(const QString &key) const override;

private:
    QVariantMap m_values;
};

// The sample values the settings screens preview templates with; counter is
// the library's reference counter.
QVariantMap qzTokenSample(qint64 counter = 0);

// One token's text for a subject; nothing when it has no value.
std::optional<QString> qzTokenText(const QzTemplateToken &token, const TokenSubject &subject);
// The token's title with its chosen option, as an editor shows it.
QString qzTokenDisplayString(const QzTemplateToken &token);
// The option ids and menu titles of a token's class, the default first.
struct TokenOption
{
    QString id;
    QString title;
};
QList<TokenOption> qzTokenOptions(const QString &className, const QString &libraryCurrency = QStringLiteral("EUR"),
                                  qint64 counter = 0);

// The template as one line: the pieces joined, white space collapsed and
// trimmed; nothing when no character is left.
std::optional<QString> qzStringForObject(const TokenSubject &subject, const QzTemplate &items);
std::optional<QString> qzStringForObject(const TokenSubject &subject, const QString &stored);
// The same for a file path: each token's text has the characters a file
// name cannot hold (the separator among them) replaced by "-", so only the
// template's own "/" makes folders.
std::optional<QString> qzFilePathForObject(const TokenSubject &subject, const QzTemplate &items);
std::optional<QString> qzFilePathForObject(const TokenSubject &subject, const QString &stored);

} // namespace tavrel::settings
