#pragma once

#include <memory>

namespace tavrel::import {

// Script contexts kept for the next import on the same thread: making one
// evaluates the whole script bundle, which costs more than most imports.
// Each thread keeps its own. The engine's collector stops and scans every
// thread that ever ran a context's scripts; contexts handed from one of the
// queue's threads to the next made every collection halt the imports
// running on all the others. A thread's context goes with the thread.
template <class Api>
class ScriptContextPool
{
public:
    class Lease
    {
    public:
        explicit Lease(std::unique_ptr<Api> api) : m_api(std::move(api)) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            std::unique_ptr<Api> &kept = idle();
            if (!kept)
                kept = std::move(m_api);
        }
        Api &operator*() const { return *m_api; }

    private:
        std::unique_ptr<Api> m_api;
    };

    // A lease taken while the thread's context is already lent out (one
    // script calling into the import again) gets a context of its own.
    static Lease take()
    {
        std::unique_ptr<Api> &kept = idle();
        return Lease(kept ? std::move(kept) : std::make_unique<Api>());
    }

private:
    static std::unique_ptr<Api> &idle()
    {
        thread_local std::unique_ptr<Api> kept;
        return kept;
    }
};

} // namespace tavrel::import
