#pragma once

#include "support/libraryfixture.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "support/recordingnotifier.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <ostream>
#include <optional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']'; }
QT_END_NAMESPACE

namespace importtest {

enum class LibraryKind { plain, sealed };

inline constexpr const char *kSealedPassword = "import horse battery";

// One installation with a library opened through the import modules, as the
// application opens it: real record store, coordinated storage, sync engine.
struct ImportInstallation
{
    // Its import renders web content with web (none: web content fails);
    // its questions go to alerts (none: to the device's scripted presenter);
    // closing waits importDeadline for the imports under way.
    ImportInstallation(const QString &name, const QString &root, LibraryKind kind,
                       std::shared_ptr<const tavrel::import::WebContentRenderer> web = nullptr,
                       std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts = nullptr,
                       std::chrono::milliseconds importDeadline = std::chrono::milliseconds(2000));
    tavrel::library::KVTavrelLibrary &library() { return *opened.library; }
    tavrel::import::KVImport &importer();

    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

// A new library folder of that kind.
QString makeImportLibrary(const QString &name, LibraryKind kind);

// A folder holding copies of test data files (paths below tests/data).
QString folderWith(const QString &name, const QStringList &dataFiles);
// A file with these bytes in a fresh folder.
QString fileWith(const QString &folder, const QString &fileName, const QByteArray &bytes);

// Runs one batch through the queue and waits until its closing step has run.
bool runBatch(tavrel::import::KVImport &importer, const QList<QUrl> &urls,
              tavrel::import::ImportSessionPtr session = {}, int timeoutMs = 180000);

struct StoredDocument
{
    QString uid;
    QString title;
    std::optional<QString> gross;
    std::optional<QString> tax;
    QString currency;
    QDate date;
    QString iban;
    bool ocr = false;
    bool busy = false;
    bool deleted = false;
    QString asset;
    QString assetOriginal;
    QStringList tags;
    std::optional<qint64> statusCode;
    QString content;
};
// Every document of the library's store, deleted ones included.
std::vector<StoredDocument> storedDocuments(tavrel::library::KVTavrelLibrary &library);
std::optional<StoredDocument> documentTitled(tavrel::library::KVTavrelLibrary &library, const QString &title);

// Numbered files the library's storage holds below a folder ("assets", …).
int storedFileCount(const QString &root, const QString &folder);

// A fresh library of the parameter's kind, named after the running test and
// opened by one installation, with the user's alerts scripted.
class ImportLibraryTest : public ::testing::TestWithParam<LibraryKind>
{
protected:
    void SetUp() override;

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    QString name;
    QString root;
    std::unique_ptr<ImportInstallation> first;
    // What the installation renders web content with; set before SetUp.
    std::shared_ptr<const tavrel::import::WebContentRenderer> web;
};

} // namespace importtest
