/*
 * Gives the library's users a handle that may outlive it. The session holds the library weakly,
 * and its calls lock it just while they run; once it is gone, ask() supplies an empty answer.
 * library() and the calls built on it stop as soon as isOpen() is false, while the others reach
 * the library until it is destroyed. create() is the way to make a session: it ties the library's
 * signals to the session's views and sees to destruction on the main thread. SessionLink finds its
 * way back to the session or the library without keeping either alive.
 */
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
    // The lock keeps the library alive through the read, but no longer: a bare pointer answered by
    // read, as in core() or userLog(), is good only while someone else holds the library. The
    // empty answer is false, 0, null or an empty value, depending on the type.
    const std::shared_ptr<KVTavrelLibrary> held = library.lock();
    return held ? read(*held) : decltype(read(*held)){};
}

} // namespace

LibrarySession::LibrarySession(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
    : m_library(std::move(library)), m_parts(std::move(parts))
{
    // Tests m_parts, since the argument has been moved from. The library itself is not required:
    // it may be gone already, and the session then gives its empty answers.
    if (!m_parts.context || !m_parts.storage || !m_parts.libraryAssets || !m_parts.assets || !m_parts.duplicates
        || !m_parts.importJournal || !m_parts.alerts)
        throw std::invalid_argument("a library session needs every part of the open library");
    m_views = std::make_unique<SessionViews>();
}

// Defined here, where SessionViews is a complete type, as destroying m_views needs.
LibrarySession::~LibrarySession() = default;

std::shared_ptr<LibrarySession> LibrarySession::create(std::weak_ptr<KVTavrelLibrary> library, Parts parts)
{
    // The last reference may be dropped on any thread, but the views are QObjects connected to the
    // library, so the deleter hands the deletion to the main thread's event loop when called
    // elsewhere.
    std::shared_ptr<LibrarySession> session(new LibrarySession(std::move(library), std::move(parts)), [](LibrarySession *session) {
        if (tavrel::foundation::qzIsMainThread())
            delete session;
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [session] { delete session; }, Qt::QueuedConnection);
    });
    if (const std::shared_ptr<KVTavrelLibrary> held = session->m_library.lock()) {
        // The views are the receivers, so these connections end by themselves when the session is
        // deleted.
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
    // After the library is gone its users can still show alerts: the constructor made sure the
    // presenter in m_parts is there.
    return library ? library->alerts() : m_parts.alerts;
}

std::optional<int> LibrarySession::webServerPort() const
{
    const std::shared_ptr<KVTavrelLibrary> library = m_library.lock();
    return library ? library->webServerPort() : std::nullopt;
}

std::shared_ptr<KVTavrelLibrary> LibrarySession::library() const
{
    // The one gate for calls that need an open library: a library that still exists but is not
    // open counts as none here.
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
    return ask(m_library, [](KVTavrelLibrary &held) { return held.uid(); });
}

QString LibrarySession::logName() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.logName(); });
}

bool LibrarySession::isClosing() const
{
    const std::shared_ptr<KVTavrelLibrary> held = m_library.lock();
    // Does not go through ask(), whose empty answer would be false: a library that is gone must
    // count as closing, so that work testing this stops. isClosed() follows the same rule.
    return !held || held->isClosing();
}

bool LibrarySession::isClosed() const
{
    const std::shared_ptr<KVTavrelLibrary> held = m_library.lock();
    return !held || held->isClosed();
}

bool LibrarySession::isReady() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.isReady(); });
}

std::shared_ptr<tavrel::model::ManagedObjectContext> LibrarySession::storeContext() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.moc(); });
}

tavrel::model::QzCoreDataManager *LibrarySession::core() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.core(); });
}

tavrel::model::SettingsSchema *LibrarySession::settingsShare() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.settingsShare(); });
}

tavrel::model::LocalSchema *LibrarySession::settingsLocal() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.settingsLocal(); });
}

QString LibrarySession::currency() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.currency(); });
}

std::optional<QString> LibrarySession::settingsCurrency() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.settingsCurrency(); });
}

tavrel::foundation::UserLogStore *LibrarySession::userLog() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return &held.userLog(); });
}

bool LibrarySession::saveDocument() const
{
    // A library that is gone answers false, so the caller does not take its changes for stored.
    return ask(m_library, [](KVTavrelLibrary &held) { return held.saveDocument(); });
}

QString LibrarySession::nextReferenceNumber() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.nextReferenceNumber(); });
}

void LibrarySession::updateNextReferenceNumber() const
{
    if (const std::shared_ptr<KVTavrelLibrary> held = m_library.lock())
        held->updateNextReferenceNumber();
}

QList<QUrl> LibrarySession::takeInterruptedImportSources() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.takeInterruptedImportSources(); });
}

std::shared_ptr<tavrel::model::LibraryContext> LibrarySession::libraryContext() const
{
    // Null as soon as the library is not open, whereas storeContext() answers for as long as it
    // exists.
    return library();
}

// Runs call on each later becameReady, until receiver is destroyed. A signal already sent is not
// repeated, so test isReady() as well. If the library is gone, the connection returned is invalid
// and call never runs.
QMetaObject::Connection LibrarySession::onReady(const QObject *receiver, std::function<void()> call) const
{
    const std::shared_ptr<KVTavrelLibrary> held = m_library.lock();
    if (!held)
        return {};
    return QObject::connect(held.get(), &KVTavrelLibrary::becameReady, receiver, std::move(call));
}

// As with onReady(), a library already closed or gone does not trigger the call; isClosed() tells
// that case.
QMetaObject::Connection LibrarySession::onClosed(const QObject *receiver, std::function<void()> call) const
{
    const std::shared_ptr<KVTavrelLibrary> held = m_library.lock();
    if (!held)
        return {};
    return QObject::connect(held.get(), &KVTavrelLibrary::closed, receiver, std::move(call));
}

QObject *LibrarySession::owner() const
{
    // The lock ends with this statement, so the pointer keeps nothing alive.
    return m_library.lock().get();
}

QString LibrarySession::deviceId() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.deviceId(); });
}

QStringList LibrarySession::usedCurrencies() const
{
    return ask(m_library, [](KVTavrelLibrary &held) { return held.usedCurrencies(); });
}

QList<QVariantMap> LibrarySession::supportedCurrenciesWithoutUsed() const
{
    // An empty used list gives the default, the separator and the supported codes, and spares the
    // store the fetch for used currencies.
    return ask(m_library, [](KVTavrelLibrary &held) { return held.currencyChoice({}); });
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

int LibrarySession::emptyTrash() const
{
    // The library stays locked while the user is being asked, so it cannot be destroyed under the
    // open question.
    return ask(m_library, [](KVTavrelLibrary &held) { return held.doTrashDeletePermanentlyAll(); });
}

// The library must already be owned by a shared_ptr, or shared_from_this() throws; a link
// therefore cannot be made in the library's own constructor. The const_cast is needed because a
// const library would give only a pointer to const.
SessionLink::SessionLink(const KVTavrelLibrary &library)
    : m_library(std::static_pointer_cast<KVTavrelLibrary>(const_cast<KVTavrelLibrary &>(library).shared_from_this()))
{
}

std::shared_ptr<LibrarySession> SessionLink::session() const
{
    // The session is asked for first; with none set, or once it has expired, the library supplies
    // its current one.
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
