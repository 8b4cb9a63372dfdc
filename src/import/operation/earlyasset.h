#pragma once

#include "storage/qzlibraryassets.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::import {

// The document's PDF staged on another thread while the file is recognised:
// a PDF with text of its own is kept as it came, so its write, seal and sync
// need not hold the import. The staged file lies outside the library's
// folder, which other computers copy: taken, it moves in by a rename; not
// taken (the import stopped, or recognition rebuilt the PDF), it is removed
// without the library's folder ever having held it. Should no thread have
// begun the staging when the import needs it, the import stages it itself:
// a busy pool never holds an import.
class EarlyAsset
{
public:
    using Staged = tavrel::storage::QzStagedAsset;
    using Stage = std::function<std::optional<Staged>()>;
    // Puts the staged file in the library: its URL, or nothing.
    using Place = std::function<std::optional<QString>(const Staged &)>;
    using Discard = std::function<void(const Staged &)>;

    EarlyAsset() = default;
    EarlyAsset(const EarlyAsset &) = delete;
    EarlyAsset &operator=(const EarlyAsset &) = delete;
    ~EarlyAsset() { drop(); }

    void start(QByteArray bytes, Stage stage, Place place, Discard discard);
    // Started for exactly these bytes.
    bool holds(const QByteArray &bytes) const { return m_state && m_state->bytes == bytes; }
    // The stored file's URL, or nothing when the write failed (what the
    // staging threw is thrown here); the document is now the file's owner.
    std::optional<QString> take();
    void drop();

private:
    struct State
    {
        QByteArray bytes;
        Stage stage;
        std::mutex lock;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
        std::optional<Staged> staged;
        // What the staging threw, thrown again to the import that takes it.
        std::exception_ptr failure;
    };
    static void run(State &state);
    std::optional<Staged> finish(bool write);
    void discard(const Discard &discard, const Staged &staged) const;

    std::shared_ptr<State> m_state;
    Place m_place;
    Discard m_discard;
};

} // namespace tavrel::import
