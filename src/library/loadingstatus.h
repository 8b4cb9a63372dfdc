#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace tavrel::library {

// The progress of an opening library, which the loading overlay shows: the
// phase's string-table key and, during the first sync, the number of
// transactions applied. Main thread.
class LoadingStatus : public QObject
{
    Q_OBJECT

public:
    static inline const QString phaseSync = QStringLiteral("overlay.loading.sync");
    static inline const QString phaseDatabase = QStringLiteral("overlay.loading.database");
    static inline const QString phaseModules = QStringLiteral("overlay.loading.modules");
    static inline const QString phaseLoading = QStringLiteral("overlay.loading");
    static inline const QString phaseTransactions = QStringLiteral("overlay.loading.transactions");

    const QString &messageKey() const { return m_messageKey; }
    int transactionCount() const { return m_transactionCount; }
    const QDateTime &lastUpdateTime() const { return m_lastUpdate; }

    void setPhase(const QString &messageKey);
    void setTransactionCount(int count);
    void reset(const QString &messageKey);

signals:
    void phaseChanged(const QString &messageKey);
    void transactionCountChanged(int count);

private:
    QString m_messageKey;
    int m_transactionCount = 0;
    QDateTime m_lastUpdate;
};

} // namespace tavrel::library
