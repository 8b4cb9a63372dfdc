/*
 * Holds the import queue that belongs to one library, hands it out to callers, and cancels its
 * operations when asked to stop or when it is destroyed.
 */
#include "import/kvimport.h"

#include "library/kvtavrellibrary.h"

namespace tavrel::import {

struct KVImport::Impl
{
    // Held weakly, so this object doesn't keep the library alive; library() gives null once it is
    // gone, and callers must check.
    std::weak_ptr<tavrel::library::KVTavrelLibrary> library;
    tavrel::foundation::QzOperationQueue queue{QStringLiteral("de.brannock.tavrel.importQueue"), 1, true};
    std::int64_t progressMax = 0;
    std::int64_t progressValue = 0;
};

KVImport::KVImport(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library)
    : d(std::make_unique<Impl>())
{
    d->library = library;
}

KVImport::~KVImport()
{
    d->queue.cancelAllOperations();
}

tavrel::foundation::QzOperationQueue &KVImport::importQueue() { return d->queue; }
std::shared_ptr<tavrel::library::KVTavrelLibrary> KVImport::library() const { return d->library.lock(); }
std::int64_t KVImport::progressMax() const { return d->progressMax; }
std::int64_t KVImport::progressValue() const { return d->progressValue; }

void KVImport::resumeImports() { d->queue.setSuspended(false); }

// The completion runs on the calling thread before this returns, and it may be empty. The queue
// itself stays usable afterwards.
bool KVImport::stopAll(std::function<void()> completion)
{
    d->queue.cancelAllOperations();
    if (completion)
        completion();
    return true;
}

void KVImport::addImport(const QList<QUrl> &, ImportSessionPtr) {}
void KVImport::addImport(const QByteArray &, const QString &, ImportSessionPtr) {}
void KVImport::addImport(const QUrl &, ImportSessionPtr, const std::optional<QString> &) {}
void KVImport::addImport(const tavrel::foundation::QzJSONValue &, ImportSessionPtr) {}
bool KVImport::isLibraryURL(const QUrl &) { return false; }

} // namespace tavrel::import
