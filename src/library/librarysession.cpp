#include "library/librarysession.h"

#include "library/kvtavrellibrary.h"
#include "library/sessionviews.h"

#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>
#include <utility>

namespace tavrel::library {

namespace {

// What read answers of the library while it is there, else the empty answer.
template <class Read>
auto ask(const std::weak_ptr<KVTavrelLibrary> &library, Read read) -> decltype(read(std::declval<KVTavrelLibrary &>()))
{
    const std::shared_ptr<KVTavrelLibrary> held = library.lock();
    return held ? read(*held) : decltype(read(*held)){};
}

} // namespace

LibrarySession::LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
    : m_library(std::move(library)), m_parts(std::move(parts))
{
    if (!m_parts.context || !m_parts.storage || !m_parts.libraryAssets || !m_parts.assets || !m_parts.duplicates
        || !m_parts.importJournal || !m_parts.alerts)
        throw std::invalid_argument("a library session needs every part of the open library");
    m_views = std::make_unique<SessionViews>();
}

LibrarySession::~LibrarySession() = default;

std::shared_ptr<LibrarySession> LibrarySession::create(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
{
    std::shared_ptr<LibrarySession> session(new LibrarySession(std::move(library), std::move(parts)), [](LibrarySession *session) {
        if (tavrel::foundation::qzIsMainThread())
            delete session;
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [session] { delete session; }, Qt::QueuedConnection);
    });
    if (const std::shared_ptr<KVTavrelLibrary> held = session->m_library.lock()) {
        SessionViews *views = session->m_views.get();
        QObject::connect(held.get(), &KVTavrelLibrary::countChanged, views, &SessionViews::countChanged);
        QObject::connect(held.get(), &KVTavrelLibrary::nextReferenceNumberChanged, views,
                         &SessionViews::nextReferenceNumberChanged);
        QObject::connect(held.get(), &KVTavrelLibrary::entryCreated, views, &SessionViews::entryCreated);
        QObject::connect(held.get(), &KVTavrelLibrary::willClose, views, &SessionViews::willClose);
    }
    return session;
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

std::shared_ptr<tavrel::model::ManagedObjectContext> LibrarySession::liveContext() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.moc(); });
}

bool LibrarySession::isReady() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.isReady(); });
}

bool LibrarySession::isClosed() const
{
    const std::shared_ptr<KVTavrelLibrary> held = m_library.lock();
    return !held || held->isClosed();
}

tavrel::model::SettingsSchema *LibrarySession::settingsShare() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.settingsShare(); });
}

tavrel::model::LocalSchema *LibrarySession::settingsLocal() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.settingsLocal(); });
}

tavrel::foundation::UserLogStore *LibrarySession::userLog() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return &held.userLog(); });
}

QString LibrarySession::nextReferenceNumber() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.nextReferenceNumber(); });
}

QString LibrarySession::deviceId() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.deviceId(); });
}

QString LibrarySession::currency() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.currency(); });
}

QStringList LibrarySession::usedCurrencies() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.usedCurrencies(); });
}

QList<QVariantMap> LibrarySession::supportedCurrencies() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.supportedCurrencies(); });
}

std::int64_t LibrarySession::count() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.count(); });
}

QString LibrarySession::description() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.description(); });
}

QObject *LibrarySession::kitLibrary() const
{
    return m_library.lock().get();
}

std::shared_ptr<LibrarySession> LibrarySession::of(const std::shared_ptr<KVTavrelLibrary> &library)
{
    return library ? library->session() : nullptr;
}

int LibrarySession::emptyTrash() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.doTrashDeletePermanentlyAll(); });
}

} // namespace tavrel::library
