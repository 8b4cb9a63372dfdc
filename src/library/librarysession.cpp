#include "library/librarysession.h"

#include "library/kvtavrellibrary.h"

#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

namespace tavrel::library {

LibrarySession::LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
    : m_library(std::move(library)), m_parts(std::move(parts))
{
    if (!m_parts.context || !m_parts.storage || !m_parts.libraryAssets || !m_parts.assets || !m_parts.duplicates
        || !m_parts.importJournal || !m_parts.alerts)
        throw std::invalid_argument("a library session needs every part of the open library");
}

std::shared_ptr<LibrarySession> LibrarySession::create(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
{
    return std::shared_ptr<LibrarySession>(new LibrarySession(std::move(library), std::move(parts)), [](LibrarySession *session) {
        if (tavrel::foundation::qzIsMainThread())
            delete session;
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [session] { delete session; }, Qt::QueuedConnection);
    });
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> LibrarySession::alerts() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->alerts() : m_parts.alerts;
}

std::optional<int> LibrarySession::webServerPort() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->webServerPort() : std::nullopt;
}

std::shared_ptr<KVTavrelLibrary> LibrarySession::library() const
{
    return isOpen() ? m_library.lock() : nullptr;
}

sync::QzSyncManager *LibrarySession::engine() const
{
    const std::shared_ptr<KVTavrelLibrary> open = library();
    return open ? open->sync() : nullptr;
}

LibraryModules *LibrarySession::modules() const
{
    const std::shared_ptr<KVTavrelLibrary> open = library();
    return open ? open->modules() : nullptr;
}

QString LibrarySession::displayName() const
{
    const std::shared_ptr<KVTavrelLibrary> open = library();
    return open ? open->displayName() : QString();
}

std::optional<QUrl> LibrarySession::fileUrl() const
{
    const std::shared_ptr<KVTavrelLibrary> open = library();
    return open ? open->fileUrl() : std::nullopt;
}

} // namespace tavrel::library
