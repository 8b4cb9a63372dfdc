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

QString LibrarySession::uid() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->uid() : QString();
}

QString LibrarySession::logName() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->logName() : QString();
}

bool LibrarySession::isClosing() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return !library || library->isClosing();
}

bool LibrarySession::isClosed() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return !library || library->isClosed();
}

bool LibrarySession::isReady() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library && library->isReady();
}

std::shared_ptr<tavrel::model::ManagedObjectContext> LibrarySession::storeContext() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->moc() : nullptr;
}

tavrel::model::QzCoreDataManager *LibrarySession::core() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->core() : nullptr;
}

tavrel::model::SettingsSchema *LibrarySession::settingsShare() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->settingsShare() : nullptr;
}

tavrel::model::LocalSchema *LibrarySession::settingsLocal() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->settingsLocal() : nullptr;
}

QString LibrarySession::currency() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->currency() : QString();
}

std::optional<QString> LibrarySession::settingsCurrency() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->settingsCurrency() : std::nullopt;
}

tavrel::foundation::UserLogStore *LibrarySession::userLog() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? &library->userLog() : nullptr;
}

bool LibrarySession::saveDocument() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library && library->saveDocument();
}

QString LibrarySession::nextReferenceNumber() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->nextReferenceNumber() : QString();
}

void LibrarySession::updateNextReferenceNumber() const
{
    if (const std::shared_ptr<KVTavrelLibrary> library = m_library.lock())
        library->updateNextReferenceNumber();
}

QList<QUrl> LibrarySession::takeInterruptedImportSources() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->takeInterruptedImportSources() : QList<QUrl>();
}

std::shared_ptr<tavrel::model::LibraryContext> LibrarySession::libraryContext() const
{
    return library();
}

QMetaObject::Connection LibrarySession::onReady(const QObject *receiver, std::function<void()> call) const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    if (!library)
        return {};
    return QObject::connect(library.get(), &KVTavrelLibrary::becameReady, receiver, std::move(call));
}

QMetaObject::Connection LibrarySession::onClosed(const QObject *receiver, std::function<void()> call) const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    if (!library)
        return {};
    return QObject::connect(library.get(), &KVTavrelLibrary::closed, receiver, std::move(call));
}

QObject *LibrarySession::owner() const
{
    return m_library.lock().get();
}

SessionLink::SessionLink(const KVTavrelLibrary &library)
    : m_library(std::static_pointer_cast<KVTavrelLibrary>(const_cast<KVTavrelLibrary &>(library).shared_from_this()))
{
}

std::shared_ptr<LibrarySession> SessionLink::session() const
{
    if (const std::shared_ptr<LibrarySession> session = m_session.lock())
        return session;
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->session() : nullptr;
}

std::shared_ptr<KVTavrelLibrary> SessionLink::library() const
{
    if (const std::shared_ptr<LibrarySession> session = m_session.lock())
        return session->m_library.lock();
    return m_library.lock();
}

} // namespace tavrel::library
