// Start of the shell to its default library being ready, with 100,000
// documents and this computer's store in place (goal: under 1 s, the
// library's own opening being the anchor), against opening the same library
// directly, without the shell.
#include "app/appdefaults.h"
#include "app/appdelegate.h"

#include "foundation/userdefaults.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "foundation/qzid.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/benchmain.h"
#include "../support/benchlibrary.h"

#include <functional>
#include <memory>

using tavrel::app::AppPaths;
using tavrel::app::KVAppDelegate;

namespace {

constexpr int kDocuments = 100000;

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 300000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Fixture
{
    QTemporaryDir dir;
    QString root;
    AppPaths paths;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    bool built = false;

    Fixture()
    {
        root = dir.path() + "/bench.tavrelhub";
        bench::makeLibraryFolder(root);
        paths.supportFolder = dir.path() + "/support";
        paths.privateTempFolder = dir.path() + "/private";
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(dir.path() + "/defaults.json");
        defaults->setValue(tavrel::app::keys::lastOpenDocumentURL, QUrl::fromLocalFile(root).toString());
        // The documents are saved on this computer, which leaves its store in place.
        KVAppDelegate delegate(paths, *defaults);
        delegate.openDefaultDocument();
        if (!spinUntil([&] {
                const auto library = delegate.libraryController().currentDocument();
                return library && library->isReady();
            }))
            return;
        const auto library = delegate.libraryController().currentDocument();
        bench::saveDocuments(library->moc().get(), kDocuments);
        delegate.terminate();
        // One opening after the bulk save, so that every timed one finds the
        // store as a later start does.
        KVAppDelegate warm(paths, *defaults);
        warm.openDefaultDocument();
        built = spinUntil([&] {
            const auto opened = warm.libraryController().currentDocument();
            return opened && opened->isReady();
        });
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Times each opening to ready; the closing is not timed. Fails the run when
// an opening did not end with every document.
void timeOpenings(benchmark::State &state, const std::function<std::shared_ptr<tavrel::library::KVTavrelLibrary>()> &open,
                  const std::function<void()> &close)
{
    if (!fixture().built) {
        state.SkipWithError("the library could not be built");
        return;
    }
    for (auto _ : state) {
        const std::shared_ptr<tavrel::library::KVTavrelLibrary> library = open();
        const bool ready = library && spinUntil([&] { return library->isReady() || library->isClosed(); })
                           && library->isReady();
        state.PauseTiming();
        const bool complete = ready && library->count() == kDocuments;
        close();
        QCoreApplication::processEvents();
        if (!complete) {
            state.SkipWithError("the library did not open with every document");
            break;
        }
        state.ResumeTiming();
    }
}

void BM_ShellStartToDefaultLibrary(benchmark::State &state)
{
    Fixture &f = fixture();
    std::unique_ptr<KVAppDelegate> delegate;
    timeOpenings(
        state,
        [&]() -> std::shared_ptr<tavrel::library::KVTavrelLibrary> {
            delegate = std::make_unique<KVAppDelegate>(f.paths, *f.defaults);
            delegate->openDefaultDocument();
            spinUntil([&] { return delegate->libraryController().currentlyOpening() == 0; });
            return delegate->libraryController().currentDocument();
        },
        [&] { delegate.reset(); });
}
BENCHMARK(BM_ShellStartToDefaultLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The anchor: the library alone, opened with the same store.
void BM_LibraryOpenAnchor(benchmark::State &state)
{
    Fixture &f = fixture();
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    timeOpenings(
        state,
        [&]() -> std::shared_ptr<tavrel::library::KVTavrelLibrary> {
            tavrel::library::LibraryEnvironment env;
            env.dataFolder = f.paths.dataFolder();
            env.deviceId = tavrel::app::deviceId(*f.defaults);
            env.defaults = f.defaults.get();
            library = tavrel::library::KVTavrelLibrary::create(env);
            try {
                library->read(QUrl::fromLocalFile(f.root));
            } catch (const std::exception &) {
                return nullptr;
            }
            return library;
        },
        [&] {
            if (library)
                library->close();
            library.reset();
        });
}
BENCHMARK(BM_LibraryOpenAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
