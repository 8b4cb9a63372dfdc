#include "foundation/helplink.h"

#include "foundation/userdefaults.h"

#include <QUrl>

#include <mutex>

namespace tavrel::foundation {

namespace {

QzUserDefaults &standardWithDefault()
{
    static std::once_flag registered;
    QzUserDefaults &defaults = QzUserDefaults::standard();
    std::call_once(registered, [&] { qzRegisterHelpSiteDefault(defaults); });
    return defaults;
}

} // namespace

void qzRegisterHelpSiteDefault(QzUserDefaults &defaults)
{
    const QString key = QLatin1String(kHelpSiteURLKey);
    if (!defaults.contains(key))
        defaults.registerDefaults({{key, QString::fromLatin1(kDefaultHelpSiteURL)}});
}

std::optional<QString> qzHelpSite(const QzUserDefaults &defaults)
{
    const auto site = defaults.urlForKey(QLatin1String(kHelpSiteURLKey));
    if (!site || !site->isValid())
        return std::nullopt;
    const QString scheme = site->scheme().toLower();
    // A query or fragment would swallow the section part of the link.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || site->host().isEmpty()
        || site->hasQuery() || site->hasFragment())
        return std::nullopt;
    QString base = site->toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<QString> qzHelpSite()
{
    return qzHelpSite(standardWithDefault());
}

QString qzHelpLinkAt(const QString &site, const QString &anchor)
{
    return site + QStringLiteral("/help#") + anchor;
}

std::optional<QString> qzHelpLink(const QString &anchor, const QzUserDefaults &defaults)
{
    const auto site = qzHelpSite(defaults);
    if (!site)
        return std::nullopt;
    return qzHelpLinkAt(*site, anchor);
}

std::optional<QString> qzHelpLink(const QString &anchor)
{
    return qzHelpLink(anchor, standardWithDefault());
}

QVariant qzHelpLinkInfo(const QString &anchor)
{
    const auto link = qzHelpLink(anchor);
    return link ? QVariant(*link) : QVariant();
}

} // namespace tavrel::foundation
