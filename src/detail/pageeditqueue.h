#pragma once

#include "library/librarysession.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>


namespace tavrel::detail {

class DetailQuestions;

// Stores edited PDFs as their documents' new files, off the main thread.
//
// Invariants:
// 1. Each document has one serial queue: two stores of one document never
//    run at once, and they run in the order they were asked for.
// 2. Each stored PDF holds every earlier edit, so a store not yet started
//    is replaced by a newer one of the same document; the newest edit is
//    always the one that remains.
// 3. A store that cannot be made (the library gone or closed, the storage
//    or the record store refusing) is reported, never dropped silently;
//    finish() waits for every store, and what it cannot wait for is
//    reported as not stored.
class PageEditQueue : public QObject
{
    Q_OBJECT

public:
    explicit PageEditQueue(tavrel::library::SessionLink library,
                           std::shared_ptr<DetailQuestions> questions, QObject *parent = nullptr);
    // Waits for a store that is running; drops (and reports) those that wait.
    ~PageEditQueue() override;

    // Main thread. `title` names the document in a failure report.
    void store(const QString &uid, const QString &title, QByteArray pdf, const QString &assetName);
    // Stores asked for and not yet applied to their document.
    int pendingCount() const;
    // Main thread: runs the main loop until every store is applied or the
    // deadline passed; the stores left then are dropped and reported.
    // True when nothing was left.
    bool finish(std::chrono::milliseconds deadline);

signals:
    void stored(const QString &uid, const QString &assetUrl);
    void storeFailed(const QString &uid, const QString &reason);

private:
    struct Job
    {
        QString title;
        QByteArray pdf;
        QString assetName;
        std::optional<QString> currentAsset;
    };
    struct Lane
    {
        std::optional<Job> waiting;
        bool running = false; // a worker owns the lane
        int unapplied = 0;    // stores asked for whose result the main thread has not applied
    };
    void runLane(const QString &uid);
    void apply(const QString &uid, const QString &title, const std::optional<QString> &url, const QString &failure);
    void fail(const QString &uid, const QString &title, int count, const QString &reason);

    tavrel::library::SessionLink m_library;
    std::shared_ptr<DetailQuestions> m_questions;
    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    QHash<QString, Lane> m_lanes;
    int m_workers = 0;
};

} // namespace tavrel::detail
