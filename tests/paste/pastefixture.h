#pragma once

#include "support/libraryfixture.h"

#include "import/queue/importmodules.h"
#include "import/paste/pasteboardhelper.h"

#include "foundation/decimal.h"
#include "foundation/qzjsonvalue.h"

#include <QDateTime>
#include <QIODevice>

#include <gtest/gtest.h>
#include <QStringList>

#include <memory>
#include <ostream>
#include <optional>
#include <vector>

namespace tavrel::model {
class DocumentSchema;
}

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace pastetest {

// A library opened as the application opens one: with its import modules,
// the import queue running.
struct PasteLibrary
{
    explicit PasteLibrary(const QString &name, const std::optional<QString> &password = std::nullopt);
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library() const { return opened.library; }
    tavrel::import::KVImport &importer();
    // Waits until the import queue has run what was queued.
    void drainImports();

    std::unique_ptr<librarytest::Device> device;
    QString root;
    librarytest::OpenedLibrary opened;
};

// A test with one such library, named after the test, opened and ready.
class OneLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // What a test adds once the library is ready.
    virtual void prepare() {}
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    std::unique_ptr<PasteLibrary> lib;
};

// Every value the pasteboard formats carry, to be set on a document.
struct DocumentValues
{
    QString title;
    QString reference;
    QString notes;
    QString gross;    // decimal text, in the document's currency
    QString tax;
    QString currency; // empty: the library's
    QString exchangeRate;
    QString contact;
    QString category;
    QStringList tags;
    QDateTime date;
    QDateTime paid;
    std::optional<std::pair<double, QString>> taxDetail;
    bool withAsset = true;
};

DocumentValues richValues(int n);

// The library's documents in its main context, by title.
QList<tavrel::model::DocumentSchema *> documentsOf(tavrel::library::KVTavrelLibrary &library);

// Saved into the library's main context (with a stored PDF when asked).
tavrel::model::DocumentSchema *addDocument(tavrel::library::KVTavrelLibrary &library, const DocumentValues &values);

// Writes bytes to a file, making its folder; fails the test when it cannot.
void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly);

// The PDF the documents carry.
QByteArray samplePdf();

// The JSON value at a path of keys and array indexes ("items/0/amounts/gross").
const tavrel::foundation::QzJSONValue &at(const tavrel::foundation::QzJSONValue &root, const QString &path);
// Text form of a leaf for comparisons: strings as they are, numbers and
// decimals as decimal text, booleans "true"/"false", null "null".
QString leafText(const tavrel::foundation::QzJSONValue &value);

} // namespace pastetest
