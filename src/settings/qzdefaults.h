#pragma once

#include <QList>
#include <QObject>

#include <optional>
#include <QString>
#include <QVariant>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::settings {

// The application-wide user defaults, each with its key, its type and the
// value it reads as when neither the user nor the factory registration set
// it. The table is also what the parts reading these keys directly (the
// sync manager, the text recognition) go by.
struct QzDefaultKey
{
    QString property;
    QString key;
    QMetaType::Type type;
    QVariant fallback;
};

// One object per reader over the shared user defaults: reading a property
// reads its key, writing stores the key at once. Every object sees a change
// made through another one (or straight to the defaults), and tells it.
class QzDefaults final : public QObject
{
    Q_OBJECT

public:
    // The standard defaults of the process.
    explicit QzDefaults(QObject *parent = nullptr);
    explicit QzDefaults(tavrel::foundation::QzUserDefaults &defaults, QObject *parent = nullptr);

    // In declaration order.
    static const QList<QzDefaultKey> &table();
    static const QzDefaultKey &entry(const QString &property);

    bool beta() const;
    void setBeta(bool on);
    bool automaticUpdates() const;
    void setAutomaticUpdates(bool on);
    bool reminderActive() const;
    void setReminderActive(bool on);
    // 0 at the beginning of the period, 1 at its end.
    qint64 reminderEndOf() const;
    void setReminderEndOf(qint64 value);
    // 0 week, 1 month, 2 quarter.
    qint64 reminderPeriod() const;
    void setReminderPeriod(qint64 value);
    bool tavrelSyncIgnoreFileChanges() const;
    bool tavrelSyncIgnoreWindowActive() const;
    QString visionLanguage() const;
    void setVisionLanguage(const QString &code);
    bool visionGuessLanguage() const;
    void setVisionGuessLanguage(bool on);
    bool visionBestRecognition() const;
    void setVisionBestRecognition(bool on);
    bool visionLanguageCorrection() const;
    void setVisionLanguageCorrection(bool on);
    bool tavrelWebappUseLocalhost() const;
    bool tavrelReplaceClassic() const;
    bool tempFolderCleanup() const;
    void setTempFolderCleanup(bool on);
    // Whether crash and error reports may leave the computer: nothing while
    // each is to be asked about, else the choice for all of them.
    std::optional<bool> crashReportConsent() const;
    void setCrashReportConsent(std::optional<bool> consent);

    // The effective value of a property of the table: stored, else
    // registered, else its fall-back, in the table's type.
    QVariant value(const QString &property) const;
    void setValue(const QString &property, const QVariant &value);

signals:
    // A property's effective value changed, whoever changed it.
    void changed(const QString &property);

private:
    tavrel::foundation::QzUserDefaults &m_defaults;
};

// Whether the new system appearance of the other platform is in force: it
// has none here, so the flag is false. Worked out once per process, as the
// library window and the web side read it.
bool isLiquidGlassAppearance();

} // namespace tavrel::settings
