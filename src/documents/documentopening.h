#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tavrel::documents {

// The desktop's ways of opening what a document carries. Every caller has
// already checked what it hands over (documentfiles.h); this only passes it
// to the desktop. Main thread.
class DocumentOpening
{
public:
    virtual ~DocumentOpening() = default;
    // A local file in its default application; false when nothing opened it.
    virtual bool openFile(const QString &path) = 0;
    // An http(s) address in the browser.
    virtual bool openWebAddress(const QUrl &url) = 0;
    // Local files shown selected in the file manager.
    virtual bool revealFiles(const QStringList &paths) = 0;
    // A new mail in the user's mail program with the file attached.
    virtual bool mailFile(const QString &path) = 0;
};

} // namespace tavrel::documents
