#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrel::web {

// The panels in which the user picks the files the page may read or write.
// The page itself never names a local file: what it reads or writes is only
// ever what the user chose here. The web views provide the window-backed
// panels; without panels the file routes answer with an error. Main thread;
// `done` is called exactly once, with the chosen path or nothing.
class WebFilePanels
{
public:
    virtual ~WebFilePanels() = default;
    // The file to save to, proposing `proposedName`.
    virtual void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done) = 0;
    // The one file to open; `mimeTypes` empty allows every file.
    virtual void chooseOpenFile(const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace tavrel::web
