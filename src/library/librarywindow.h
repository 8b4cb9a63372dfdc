#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::library {

class CloudDownload;
class UnlockSession;

// The library's window controller as the document needs it. The window
// layer implements it; headless runs and tests give their own.
class LibraryWindowController
{
public:
    virtual ~LibraryWindowController() = default;
    // Puts the password prompt into the loading overlay.
    virtual void showUnlockPrompt(std::shared_ptr<UnlockSession> session) = 0;
    // Puts the download sheet into the loading overlay.
    virtual void showCloudDownload(std::shared_ptr<CloudDownload> download) = 0;
    // The first sync is done: the overlay goes, the main view shows.
    virtual void finishLoading() = 0;
    // Hands a field being edited to its record; false when it refused.
    virtual bool commitEditing() { return true; }
    virtual void closeWindow() {}
    // Says in the window why the library stays open (a quit or close kept
    // it); gone with the next save that reaches the store.
    virtual void showKeptOpenNotice(const QString &text) { (void)text; }
};

// The modules made while loading that live in higher layers (import queue,
// observed folders, export, report). The application installs a factory.
class LibraryModules
{
public:
    virtual ~LibraryModules() = default;
    // Operations queued or running in the import queue.
    virtual int importOperationCount() const = 0;
    virtual void cancelImports() = 0;
    // True when the import queue drained before the deadline.
    virtual bool waitForImports(std::chrono::milliseconds deadline) = 0;
    // The library goes: modules drop their reference to it and stop.
    virtual void detach() = 0;
    virtual int observedFolderCount() const { return 0; }
};

// Renders a stored reference template with "counter" and "today"; nothing
// when there is no template or it renders empty. The templates' subsystem
// installs it.
using ReferenceRenderer = std::function<std::optional<QString>(const QString &storedTemplate, const QVariantMap &values)>;

} // namespace tavrel::library
