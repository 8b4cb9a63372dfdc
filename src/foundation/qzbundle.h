#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace tavrel::foundation {

// The application's name and version as the pasteboard writer stamps them;
// "App" and "0.0" when the application object has none.
QString qzBundleName();
QString qzBundleShortVersion();

// Opens a web or file link in the user's default program. The UI kit installs
// the opener (it needs the desktop services); without one nothing opens.
void qzSetURLOpener(std::function<bool(const QUrl &)> opener);
// False when text is not a URL, or when it could not be opened.
bool qzOpenURLString(const QString &text);

} // namespace tavrel::foundation
