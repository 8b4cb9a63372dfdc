#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>

namespace tavrel::library {

// The progress of an opening library, which the loading overlay shows: the
// phase's string-table key and the number of transaction files of other
// installations the sync engine has processed since the last reset.
// Main thread, except updateTransactionCount().
class LoadingStatus : public QObject
{
    Q_OBJECT

public:
    static inline const QString phaseSync = QStringLiteral("overlay.loading.sync");
    static inline const QString phaseDatabase = QStringLiteral("overlay.loading.database");
    static inline const QString phaseModules = QStringLiteral("overlay.loading.modules");
    static inline const QString phaseLoading = QStringLiteral("overlay.loading");
    static inline const QString phaseTransactions = QStringLiteral("overlay.loading.transactions");
    // Count changes reach the overlay at most this often while a run goes on.
    static constexpr qint64 kCountIntervalMs = 500;

    const QString &messageKey() const { return m_messageKey; }
    int transactionCount() const { return m_transactionCount.load(); }
    QDateTime lastUpdateTime() const { return QDateTime::fromMSecsSinceEpoch(m_lastUpdateMs.load(), Qt::UTC); }

    void setPhase(const QString &messageKey);
    void setTransactionCount(int count);
    void reset(const QString &messageKey);
    // One more transaction file processed. Any thread (the sync engine's
    // queue); the count is shown on the main thread, throttled.
    void updateTransactionCount();
    // Shows the count as it is now, unthrottled: a run that ends within the
    // interval still leaves its full count on the overlay.
    void showTransactionCount();

signals:
    void phaseChanged(const QString &messageKey);
    void transactionCountChanged(int count);

private:
    QString m_messageKey;
    std::atomic<int> m_transactionCount{0};
    std::atomic<qint64> m_lastUpdateMs{0};
    // The count last told to the overlay (main thread).
    int m_shownCount = 0;
};

} // namespace tavrel::library
