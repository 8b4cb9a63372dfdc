#pragma once

#include "detail/foundvalues.h"

#include "recognition/javascriptfeaturesapi.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrel::detail {

// Looks for the found values of a shown document on a thread of its own,
// so that neither the script nor the page text is read on the main thread.
// It keeps one script context for its life: making one evaluates the whole
// script bundle, which costs more than the three pages it then reads. Only
// the newest request counts: one that is replaced before it runs never
// answers, and an answer always comes on the main thread.
class FoundValueWorker : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(std::vector<FoundValue> values)>;

    explicit FoundValueWorker(QObject *parent = nullptr);
    ~FoundValueWorker() override;

    void request(std::shared_ptr<const tavrel::pdf::SmartPDFDocument> pdf, QList<int> pages,
                 tavrel::recognition::FeatureLibrary library, Answer answer);
    // Drops a request that has not answered yet.
    void cancel();

private:
    struct Request
    {
        quint64 ticket = 0;
        std::shared_ptr<const tavrel::pdf::SmartPDFDocument> pdf;
        QList<int> pages;
        tavrel::recognition::FeatureLibrary library;
        Answer answer;
    };
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    quint64 m_ticket = 0; // the newest; older answers are dropped
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tavrel::detail
