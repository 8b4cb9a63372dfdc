#pragma once

#include <atomic>

namespace tavrel::library {

// The stages of an open library document, in the only order they may come:
//
//   made ─▶ reading ─┬─▶ unlocking ─▶ loading ─▶ ready
//                    └──────────────▶ loading
//   any stage but closed ─▶ closing ─▶ closed
//
// reading    the location's info file is read and checked; the storage, the
//            presenter and the device folders are known, nothing is loaded.
// unlocking  a sealed library waits for its password: nothing of it can be
//            read before the storage holds the key.
// loading    the record store, the engine and the modules are made and the
//            first sync run is asked for; the window shows the overlay.
// ready      the first sync run finished: the records are those of every
//            installation, so counts, new entries and commands may use them.
// closing    no new work starts; what is under way finishes or is cut off.
// closed     everything the library owned is let go; it is never reopened
//            (opening the location again makes a new document).
//
// A failure at any step closes the library, so closing is reachable from
// every stage. The stage is written on the main thread; isClosing() is read
// from any thread (a sync run or an import checks it between its steps).
// A transition not in the diagram stops a debug build.
class LibraryLifecycle
{
public:
    enum class Stage { made, reading, unlocking, loading, ready, closing, closed };

    Stage stage() const { return m_stage.load(); }
    // Moves on to `next`; only along the diagram.
    void enter(Stage next);
    static bool allowed(Stage from, Stage to);

    // True from ready on, also while closing: the records stay those of the
    // first sync, and commands test isClosing() besides.
    bool isReady() const { return m_reachedReady.load(); }
    bool isClosing() const { return stage() >= Stage::closing; }
    bool isClosed() const { return stage() == Stage::closed; }

private:
    std::atomic<Stage> m_stage{Stage::made};
    std::atomic<bool> m_reachedReady{false};
};

} // namespace tavrel::library
