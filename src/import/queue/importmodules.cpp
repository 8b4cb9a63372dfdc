#include "import/queue/importmodules.h"

#include "library/librarysession.h"
#include "pdf/smartpdfpage.h"

#include "foundation/log.h"

#include <QFileInfo>

namespace tavrel::import {

ImportModules::ImportModules(const tavrel::library::SessionLink &library, const tavrel::foundation::QzModifierKeySource &keys,
                             std::shared_ptr<const WebContentRenderer> web, bool observeFolders)
    : m_import(std::make_unique<KVImport>(library.session(), keys, std::move(web)))
{
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_import->session();
    m_sources = std::make_unique<KVSources>(session, *m_import, observeFolders);
    m_import->setKickOffHandler([sources = m_sources.get()] { sources->startAll(); });
    // What an earlier run did not finish importing is imported again, once
    // the opening has removed what it left half-made; it runs when the queue
    // does.
    if (!session)
        return;
    session->onReady(m_import.get(), [this, weak = std::weak_ptr(session)] {
        const std::shared_ptr<tavrel::library::LibrarySession> open = weak.lock();
        if (!open)
            return;
        QList<QUrl> sources;
        for (const QUrl &source : open->takeInterruptedImportSources())
            if (!source.isLocalFile() || QFileInfo::exists(source.toLocalFile()))
                sources << source;
        if (sources.isEmpty())
            return;
        QZ_LOG_INFO(QStringLiteral("#import Importing again %1 sources an interrupted run left").arg(sources.size()));
        ImportBatch batch;
        batch.urls = sources;
        batch.handedIn = true;
        m_import->submit(batch, std::make_shared<KVImportSession>(m_import->modifierKeys()));
    });
}

ImportModules::~ImportModules() = default;

ImportModules *ImportModules::of(const tavrel::library::SessionLink &library)
{
    const std::shared_ptr<tavrel::library::LibrarySession> session = library.session();
    return session ? of(*session) : nullptr;
}

ImportModules *ImportModules::of(const tavrel::library::LibrarySession &session)
{
    return dynamic_cast<ImportModules *>(session.modules());
}

int ImportModules::importOperationCount() const { return m_import->importQueue().operationCount(); }

void ImportModules::cancelImports()
{
    m_import->stopAll();
    // A page being drawn for recognition (or for a window of this library)
    // would otherwise hold the close for as long as its drawing takes.
    tavrel::pdf::cancelAllDrawing();
}

bool ImportModules::waitForImports(std::chrono::milliseconds deadline)
{
    return m_import->waitForImports(deadline);
}

int ImportModules::observedFolderCount() const { return m_sources->observedFoldersCount(); }

void ImportModules::detach()
{
    // Folders first: nothing new may reach the queue while it is stopped.
    m_sources->tearDown();
    m_import->setKickOffHandler({});
    m_import->detachLibrary();
    m_import->stopAll();
}

} // namespace tavrel::import
