#pragma once

#include <mutex>
#include <utility>

namespace tavrel::foundation {

// One value behind one lock, for a value that several threads read and set
// as a whole. The lock is held only for the callback: never across file
// access or calls into other parts, and never re-entered.
template <typename T>
class QzThreadSafe
{
public:
    QzThreadSafe() = default;
    explicit QzThreadSafe(T value) : m_value(std::move(value)) {}

    template <typename F>
    auto with(F &&f)
    {
        std::lock_guard guard(m_lock);
        return f(m_value);
    }
    T copy() const
    {
        std::lock_guard guard(m_lock);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard guard(m_lock);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};

} // namespace tavrel::foundation
