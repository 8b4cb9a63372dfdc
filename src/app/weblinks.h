#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::app {

// The web pages the Help menu links to. Their addresses are settings (the
// sites are the maker's to choose), fixed paths and queries added; a link
// whose setting is missing, or is no https address, is not offered.
enum class WebLink { help, newsletter, videos, shortMessages, mastodon, facebook, quorbel, flattra };

struct WebLinkEntry
{
    WebLink link;
    QString title;      // the menu's English text, the key of the string tables
    QString settingKey; // the user default holding the site or page
};
const QList<WebLinkEntry> &webLinkEntries();

std::optional<QUrl> webLinkAddress(WebLink link, const tavrel::foundation::QzUserDefaults &defaults);

// A page of the product's web site (the help link's setting), by its path:
// "/privacy", "/license".
std::optional<QUrl> productSitePage(const QString &path, const tavrel::foundation::QzUserDefaults &defaults);

} // namespace tavrel::app
