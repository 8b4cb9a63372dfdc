#pragma once

#include "foundation/log.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tavrel::foundation {

class QzUserDefaults;

// The user default holding the address of the product's site, below which
// the online help lives ("/help"), as the Help menu's link has it. The
// program names no address of its own: without the setting no help link
// is offered.
inline constexpr const char *kHelpSiteURLKey = "ProductSiteURL";

// The site address of the setting without trailing "/"; nothing when it is
// not an https address a section link can be appended to. The forms without
// defaults read the standard defaults.
std::optional<QString> qzHelpSite(const QzUserDefaults &defaults);
std::optional<QString> qzHelpSite();

// site + "/help#" + anchor.
QString qzHelpLinkAt(const QString &site, const QString &anchor);
std::optional<QString> qzHelpLink(const QString &anchor, const QzUserDefaults &defaults);
std::optional<QString> qzHelpLink(const QString &anchor);

// The link as a log line's user info; an invalid QVariant (nothing attached)
// when there is no link.
QVariant qzHelpLinkInfo(const QString &anchor);

} // namespace tavrel::foundation

// A warning for the user that points to a section of the online help.
#define QZ_LOG_USER_WARNING_HELP(message, anchor)                                                 \
    QZ_LOG_INFO_DATA(::tavrel::foundation::QzLogLevel::userWarning, message,                              \
                     ::tavrel::foundation::qzHelpLinkInfo(QStringLiteral(anchor)))
