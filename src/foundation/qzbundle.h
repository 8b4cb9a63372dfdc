#pragma once

#include <QString>
#include <QUrl>

namespace tavrel::foundation {

// The application's name and version as the pasteboard writer stamps them;
// "App" and "0.0" when the application object has none.
QString qzBundleName();
QString qzBundleShortVersion();
// The build number this build was stamped with; empty when it was not.
QString qzBuildNumber();

// Opens a web or file link in the user's default program. The application
// builds the one backed by the desktop and hands it to what offers links.
class QzURLOpener
{
public:
    virtual ~QzURLOpener() = default;
    // False when the link could not be opened.
    virtual bool open(const QUrl &url) const = 0;
};

// False when text is not a URL, or when it could not be opened.
bool qzOpenURLString(const QzURLOpener &opener, const QString &text);

} // namespace tavrel::foundation
