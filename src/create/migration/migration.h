#pragma once

#include "create/newlibrary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzAlertPresenter;
class QzUserDefaults;
}

// The migration of a previous-generation library (a package holding the
// record-store file "Database.sqlite", the folder "Documents" and the file
// "Settings.plist") into a new library of the transaction-based format.
//
// Invariants:
//  1. The old library is only read, from a private copy of its store: none
//     of its bytes change, whatever happens.
//  2. Either the new library is complete (info file, assets, one first
//     transaction holding every record and the settings) or nothing this
//     run wrote stays at the target.
namespace tavrel::create {

class MigrationError : public std::exception
{
public:
    enum class Code {
        sqliteFileNotFound,
        coreDataStackSetupFailed,
        // Ours: the target holds something already, which a failed run
        // would have to remove.
        targetNotEmpty,
        writeFailed,
    };
    MigrationError(Code code, QString detail);
    Code code() const { return m_code; }
    const QString &detail() const { return m_detail; }
    // The readable text a user is shown.
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QString m_detail;
    QByteArray m_what;
};

class StateCreate;

struct MigrationEnvironment
{
    // The create panel's choices (currency and tax rates of a new library);
    // those of this locale when null.
    const StateCreate *state = nullptr;
    // The creating device (the new library's first installation); this
    // computer's when empty.
    QString deviceId;
    // The user defaults of the previous generation's settings rows; the
    // standard ones when null.
    const tavrel::foundation::QzUserDefaults *defaults = nullptr;
    // Stands in for a missing creation or change date.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Opens the migrated library once it is written (the shell's opener).
    QzLibraryOpener open = {};
    // Asks whether to migrate and tells how it went; without one, nothing
    // is shown and the question is answered no.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
};

struct MigrationReport
{
    int changes = 0;
    qint64 assets = 0;
    // "<kind> <uid>: field, field" for old values the current records have
    // no field for.
    QStringList unplaced;
    // Documents whose stored file could not be carried.
    QStringList missingFiles;
};

// A location holding a file (not a folder) "Database.sqlite".
bool isPreviousGenerationLibrary(const QString &path);

// Converts the old library at fromPath into a new library at toPath, sealed
// with the password when there is one. Throws MigrationError; nothing of the
// run stays at toPath then.
MigrationReport migrateLibraryToNG(const QString &fromPath, const QString &toPath,
                                   const std::optional<QString> &password, const MigrationEnvironment &environment);

// The name the create panel proposes for the new library: the old
// package's name without its extension ("Books 2019.tavrel" → "Books 2019").
QString proposedMigrationName(const QString &oldPath);

// The create panel's completion in migrate mode, on the main thread: runs the
// migration with the form's password (only when it asks for encryption),
// opens the new library on success (telling the user which old values and
// files did not come along), and otherwise tells the user why (an alert and
// one error line) with nothing left at the chosen place. Answers the error
// text on failure.
std::optional<QString> completeMigration(const QString &oldPath, const QString &newPath, const StateCreate &state,
                                         const MigrationEnvironment &environment);

} // namespace tavrel::create
