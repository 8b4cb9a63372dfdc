/*
 * Builds the web addresses the program opens from addresses kept in the settings. webLinkEntries
 * ties each link to its setting, settingAddress reads and checks the value, and formOf tells
 * webLinkAddress how to shape it. A setting that is missing or refused yields no address, so
 * callers have to handle an empty result.
 */
#include "app/weblinks.h"

#include "foundation/userdefaults.h"

#include <QUrlQuery>

namespace tavrel::app {

namespace {

// How the address is made from its setting.
enum class Form { sitePath, page, siteRoot };

// path is used by sitePath only; page keeps the setting's address whole, with its query and
// fragment.
struct LinkForm
{
    Form form;
    QString path;
    bool referrer; // the sites learn that the visitor came from the program
};

LinkForm formOf(WebLink link)
{
    // There is no default, so compilers can warn when a new WebLink is not handled here.
    switch (link) {
    case WebLink::help:
        return {Form::sitePath, QStringLiteral("/help"), true};
    case WebLink::newsletter:
        return {Form::sitePath, QStringLiteral("/newsletter"), true};
    case WebLink::videos:
        return {Form::sitePath, QStringLiteral("/c/tavrel/videos"), false};
    case WebLink::quorbel:
    case WebLink::flattra:
        return {Form::siteRoot, QString(), true};
    case WebLink::shortMessages:
    case WebLink::mastodon:
    case WebLink::facebook:
        break;
    }
    return {Form::page, QString(), false};
}

} // namespace

const QList<WebLinkEntry> &webLinkEntries()
{
    // Built once at the first call; the returned reference stays valid from then on.
    static const QList<WebLinkEntry> entries{
        {WebLink::help, QStringLiteral("Tavrel Help"), QStringLiteral("ProductSiteURL")},
        {WebLink::newsletter, QStringLiteral("Newsletter"), QStringLiteral("MakerSiteURL")},
        {WebLink::videos, QStringLiteral("Videos"), QStringLiteral("VideoSiteURL")},
        {WebLink::shortMessages, QStringLiteral("Tavrel on Short Messages"), QStringLiteral("ShortMessageProfileURL")},
        {WebLink::mastodon, QStringLiteral("Tavrel on Mastodon"), QStringLiteral("MastodonProfileURL")},
        {WebLink::facebook, QStringLiteral("Tavrel on Facebook"), QStringLiteral("FacebookPageURL")},
        {WebLink::quorbel, QStringLiteral("Quorbel"), QStringLiteral("QuorbelSiteURL")},
        {WebLink::flattra, QStringLiteral("Flattra"), QStringLiteral("FlattraSiteURL")},
    };
    return entries;
}

namespace {

// The setting's address when it is a web page over https: the address is
// opened by the desktop, which would also start programs for other schemes.
std::optional<QUrl> settingAddress(const QString &key, const tavrel::foundation::QzUserDefaults &defaults)
{
    const std::optional<QString> setting = defaults.stringForKey(key);
    if (!setting)
        return std::nullopt;
    // Surrounding blanks are removed first, since strict parsing does not correct mistakes in the
    // address.
    QUrl url(setting->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString settingKeyOf(WebLink link)
{
    for (const WebLinkEntry &entry : webLinkEntries())
        if (entry.link == link)
            return entry.settingKey;
    return {};
}

} // namespace

std::optional<QUrl> webLinkAddress(WebLink link, const tavrel::foundation::QzUserDefaults &defaults)
{
    std::optional<QUrl> address = settingAddress(settingKeyOf(link), defaults);
    if (!address)
        return std::nullopt;
    // A reference into the optional, so the changes below are in the address returned at the end.
    QUrl &url = *address;
    const LinkForm form = formOf(link);
    if (form.form != Form::page) {
        // The site's address is its root: the link's path stands after it.
        QString base = url.path();
        // Trailing slashes go so that joining does not double them: a setting with path "/en/"
        // gives "/en/help" for help and "/en/" for a site root.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url.setPath(form.form == Form::sitePath ? base + form.path : base + QLatin1Char('/'));
        url.setQuery(QString());
        url.setFragment(QString());
    }
    if (form.referrer) {
        // Starts from the query present at this point, which is empty for the site forms as it was
        // cleared above.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("ref"), QStringLiteral("tavrelhub"));
        url.setQuery(query);
    }
    return address;
}

// Uses the same setting as the help link but adds no ref parameter. path should begin with a
// slash, because the base has lost its own: "/en/" and "/news" give "/en/news". A "?" in path
// becomes part of the path and does not start a query.
std::optional<QUrl> productSitePage(const QString &path, const tavrel::foundation::QzUserDefaults &defaults)
{
    std::optional<QUrl> address = settingAddress(settingKeyOf(WebLink::help), defaults);
    if (!address)
        return std::nullopt;
    QString base = address->path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    address->setPath(base + path);
    address->setQuery(QString());
    address->setFragment(QString());
    return address;
}

} // namespace tavrel::app
