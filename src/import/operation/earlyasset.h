#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::import {

// The document's PDF written to the library on another thread while the
// file is recognised: a PDF with text of its own is kept as it came, so its
// write and the syncs after it need not hold the import. What is not taken
// is removed again once its write is over (the import stopped, or
// recognition rebuilt the PDF). Should no thread have begun the write when
// the import needs it, the import writes it itself: a busy pool never holds
// an import.
class EarlyAsset
{
public:
    using Store = std::function<std::optional<QString>()>;
    using Discard = std::function<void(const QString &)>;

    EarlyAsset() = default;
    EarlyAsset(const EarlyAsset &) = delete;
    EarlyAsset &operator=(const EarlyAsset &) = delete;
    ~EarlyAsset() { drop(); }

    void start(QByteArray bytes, Store store, Discard discard);
    // Started for exactly these bytes.
    bool holds(const QByteArray &bytes) const { return m_state && m_state->bytes == bytes; }
    // The stored file's URL, or nothing when the write failed (what the
    // write threw is thrown here); the document is now the file's owner.
    std::optional<QString> take();
    void drop();

private:
    struct State
    {
        QByteArray bytes;
        Store store;
        std::mutex lock;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
        std::optional<QString> url;
        // What the write threw, thrown again to the import that takes it.
        std::exception_ptr failure;
    };
    static void run(State &state);
    std::optional<QString> finish(bool write);

    std::shared_ptr<State> m_state;
    Discard m_discard;
};

} // namespace tavrel::import
