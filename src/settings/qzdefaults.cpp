/*
 * Gives named, typed access to keys of the shared user defaults. One static table ties each
 * property to its key, type and fall-back, and the typed getters and setters pass through value()
 * and setValue(), which find the row by property name. The objects keep no copies of the values,
 * so several of them agree without being synchronized. Changes come back from the defaults by key
 * and are passed on by property name. The consent to crash reports bypasses the table because it
 * can also be unset.
 */
#include "settings/qzdefaults.h"

#include "foundation/userdefaults.h"

namespace tavrel::settings {

using tavrel::foundation::QzUserDefaults;

const QList<QzDefaultKey> &QzDefaults::table()
{
    // Built at the first call and kept for the life of the process, so references to its rows stay
    // valid. Property and key may differ by more than the first letter: visionBestRecognition is
    // stored under "VisionBest". A fall-back is returned as it stands here, so it must already
    // have the type of its row, hence qlonglong(0) and not a plain 0.
    static const QList<QzDefaultKey> keys{
        {QStringLiteral("beta"), QStringLiteral("Beta"), QMetaType::Bool, false},
        // The update checker's own switch for checking by itself.
        {QStringLiteral("automaticUpdates"), QStringLiteral("SUEnableAutomaticChecks"), QMetaType::Bool, false},
        {QStringLiteral("reminderActive"), QStringLiteral("ReminderActive"), QMetaType::Bool, true},
        {QStringLiteral("reminderEndOf"), QStringLiteral("ReminderEndOf"), QMetaType::LongLong, qlonglong(0)},
        {QStringLiteral("reminderPeriod"), QStringLiteral("ReminderPeriod"), QMetaType::LongLong, qlonglong(0)},
        {QStringLiteral("tavrelSyncIgnoreFileChanges"), QStringLiteral("SyncIgnoreFileChanges"), QMetaType::Bool, false},
        {QStringLiteral("tavrelSyncIgnoreWindowActive"), QStringLiteral("SyncIgnoreWindowActive"), QMetaType::Bool, false},
        {QStringLiteral("visionLanguage"), QStringLiteral("VisionLanguage"), QMetaType::QString, QStringLiteral("en-US")},
        {QStringLiteral("visionGuessLanguage"), QStringLiteral("VisionGuessLanguage"), QMetaType::Bool, true},
        {QStringLiteral("visionBestRecognition"), QStringLiteral("VisionBest"), QMetaType::Bool, true},
        {QStringLiteral("visionLanguageCorrection"), QStringLiteral("VisionLangCorrection"), QMetaType::Bool, true},
        {QStringLiteral("tavrelWebappUseLocalhost"), QStringLiteral("WebappUseLocalhost"), QMetaType::Bool, false},
        {QStringLiteral("tavrelReplaceClassic"), QStringLiteral("ReplaceClassic"), QMetaType::Bool, false},
        {QStringLiteral("tempFolderCleanup"), QStringLiteral("TempFolderCleanup"), QMetaType::Bool, false},
    };
    return keys;
}

// The name must match a row exactly, capitals included. An unknown one stops a debug build at the
// assertion; where assertions are compiled out, the first row is returned.
const QzDefaultKey &QzDefaults::entry(const QString &property)
{
    for (const QzDefaultKey &key : table())
        if (key.property == property)
            return key;
    Q_ASSERT_X(false, "QzDefaults::entry", "no such property");
    return table().first();
}

QzDefaults::QzDefaults(QObject *parent) : QzDefaults(QzUserDefaults::standard(), parent) {}

// Only a reference is kept, so the defaults must outlive this object.
QzDefaults::QzDefaults(QzUserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // With this as the context object, Qt drops the connection when the reader is destroyed.
    connect(&m_defaults, &QzUserDefaults::valueChanged, this, [this](const QString &key, const QVariant &) {
        // Turns the key back into the property: a change of "VisionBest" is told as
        // visionBestRecognition. Keys without a row are passed over.
        for (const QzDefaultKey &entry : table())
            if (entry.key == key)
                emit changed(entry.property);
        // Consent has no row, so the loop cannot find it. The literal must stay equal to
        // crashReportConsentKey further down.
        if (key == QLatin1String("CrashReportConsent"))
            emit changed(QStringLiteral("crashReportConsent"));
    });
}

QVariant QzDefaults::value(const QString &property) const
{
    const QzDefaultKey &key = entry(property);
    // Asked first because a bool or number cannot show that its key is absent: reminderActive
    // without a value must read as true, its fall-back.
    if (!m_defaults.contains(key.key))
        return key.fallback;
    switch (key.type) {
    case QMetaType::Bool:
        return m_defaults.boolForKey(key.key);
    case QMetaType::LongLong:
        // The cast fixes the type inside the variant to the LongLong that the row promises.
        return qlonglong(m_defaults.integerForKey(key.key));
    default:
        // Serves the QString rows, the only other type in the table; a row of a further type needs
        // its own case above. The fall-back also steps in when the key exists but yields no
        // string.
        return m_defaults.stringForKey(key.key).value_or(key.fallback.toString());
    }
}

void QzDefaults::setValue(const QString &property, const QVariant &value)
{
    const QzDefaultKey &key = entry(property);
    QVariant typed = value;
    // Brings the value to the type that value() reads back: the text "1" given for reminderPeriod
    // is stored as the number 1. No signal is sent from here; changed() follows from the defaults'
    // own valueChanged.
    typed.convert(QMetaType(key.type));
    m_defaults.setValue(key.key, typed);
}

namespace {
// Unset: each report is asked about; true: all are sent; false: none. Kept
// beside the table, whose properties all have a value.
const QString crashReportConsentKey = QStringLiteral("CrashReportConsent");
} // namespace

std::optional<bool> QzDefaults::crashReportConsent() const
{
    const QString &key = crashReportConsentKey;
    // The key's presence is tested before its value, since boolForKey alone could not tell "not
    // yet decided" from a stored false.
    if (!m_defaults.object(key).isValid())
        return std::nullopt;
    return m_defaults.boolForKey(key);
}

void QzDefaults::setCrashReportConsent(std::optional<bool> consent)
{
    const QString &key = crashReportConsentKey;
    // The undecided state is stored as the absence of the key. Writing false instead would read
    // back as a refusal of all reports.
    if (consent)
        m_defaults.setValue(key, *consent);
    else
        m_defaults.removeObject(key);
}

// The accessors from here on name their property as text, so a renamed row must be renamed in its
// getter and setter too; the compiler does not notice a mismatch.
bool QzDefaults::beta() const { return value(QStringLiteral("beta")).toBool(); }
void QzDefaults::setBeta(bool on) { setValue(QStringLiteral("beta"), on); }
bool QzDefaults::automaticUpdates() const { return value(QStringLiteral("automaticUpdates")).toBool(); }
void QzDefaults::setAutomaticUpdates(bool on) { setValue(QStringLiteral("automaticUpdates"), on); }
bool QzDefaults::reminderActive() const { return value(QStringLiteral("reminderActive")).toBool(); }
void QzDefaults::setReminderActive(bool on) { setValue(QStringLiteral("reminderActive"), on); }
qint64 QzDefaults::reminderEndOf() const { return value(QStringLiteral("reminderEndOf")).toLongLong(); }
// The number is stored as given; keeping to the listed meanings is up to the caller, here and for
// the period.
void QzDefaults::setReminderEndOf(qint64 v) { setValue(QStringLiteral("reminderEndOf"), qlonglong(v)); }
qint64 QzDefaults::reminderPeriod() const { return value(QStringLiteral("reminderPeriod")).toLongLong(); }
void QzDefaults::setReminderPeriod(qint64 v) { setValue(QStringLiteral("reminderPeriod"), qlonglong(v)); }
// This property and the next have no setter of their own; they are changed through setValue() or
// directly in the defaults.
bool QzDefaults::tavrelSyncIgnoreFileChanges() const { return value(QStringLiteral("tavrelSyncIgnoreFileChanges")).toBool(); }
bool QzDefaults::tavrelSyncIgnoreWindowActive() const { return value(QStringLiteral("tavrelSyncIgnoreWindowActive")).toBool(); }
// Returns the code whether or not visionGuessLanguage is on; weighing the two is left to whoever
// reads them.
QString QzDefaults::visionLanguage() const { return value(QStringLiteral("visionLanguage")).toString(); }
void QzDefaults::setVisionLanguage(const QString &code) { setValue(QStringLiteral("visionLanguage"), code); }
bool QzDefaults::visionGuessLanguage() const { return value(QStringLiteral("visionGuessLanguage")).toBool(); }
void QzDefaults::setVisionGuessLanguage(bool on) { setValue(QStringLiteral("visionGuessLanguage"), on); }
bool QzDefaults::visionBestRecognition() const { return value(QStringLiteral("visionBestRecognition")).toBool(); }
void QzDefaults::setVisionBestRecognition(bool on) { setValue(QStringLiteral("visionBestRecognition"), on); }
bool QzDefaults::visionLanguageCorrection() const { return value(QStringLiteral("visionLanguageCorrection")).toBool(); }
void QzDefaults::setVisionLanguageCorrection(bool on) { setValue(QStringLiteral("visionLanguageCorrection"), on); }
bool QzDefaults::tavrelWebappUseLocalhost() const { return value(QStringLiteral("tavrelWebappUseLocalhost")).toBool(); }
bool QzDefaults::tavrelReplaceClassic() const { return value(QStringLiteral("tavrelReplaceClassic")).toBool(); }
bool QzDefaults::tempFolderCleanup() const { return value(QStringLiteral("tempFolderCleanup")).toBool(); }
void QzDefaults::setTempFolderCleanup(bool on) { setValue(QStringLiteral("tempFolderCleanup"), on); }

bool isLiquidGlassAppearance()
{
    // The other platform turns it on from one system version on; no version
    // of this desktop has it, so there is nothing to ask.
    static const bool flag = false;
    return flag;
}

} // namespace tavrel::settings
