// Whatever road bytes take into a library (the clipboard, a drop, the
// scanner), the batch ends as every batch does: its closing step runs and
// the user hears of a file that could not be imported.
#include "pastefixture.h"

#include "import/queue/kvimport.h"
#include "import/paste/pasteboardhelper.h"
#include "import/ui/scannerwindow.h"

#include "foundation/qzalert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace pastetest;
using tavrel::import::PasteboardHelper;

// One row of the parameter table. The name becomes part of the test's name, so it must be unique
// and use only letters, digits and underscores, as GoogleTest requires.
struct BytesChannel
{
    const char *name;
    // Hands a broken item to the library by this channel.
    std::function<void(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &)> handIn;
};
// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const BytesChannel &channel, std::ostream *os) { *os << channel.name; }

// Puts plain text on the pasteboard under a type that promises a PDF or a picture. read() is still
// expected to accept it, so the bad content comes to light only later, in the batch.
void pasteBytes(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, const char *typeId)
{
    QMimeData data;
    data.setData(PasteboardHelper::mimeTypeFor(QString::fromLatin1(typeId)), QByteArray("no picture and no page"));
    ASSERT_TRUE(PasteboardHelper::shared().read(data, library));
}

class BrokenBytesBatch : public OneLibraryTest, public ::testing::WithParamInterface<BytesChannel>
{
};

TEST_P(BrokenBytesBatch, EndsWithTheClosingStepAndTheFailedEntry)
{
    QStringList finished;
    // Connected before the item is handed in, so that a batch that ends quickly is not missed.
    QObject::connect(&lib->importer(), &tavrel::import::KVImport::batchFinished,
                     [&](const QString &session) { finished << session; });
    GetParam().handIn(lib->library());
    QElapsedTimer waited;
    waited.start();
    // The loop keeps this thread's events running while it waits, up to 20 ms a pass and 60
    // seconds in all. On a time-out finished stays empty and the next assertion reports it.
    while (finished.isEmpty() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(finished.size(), 1) << "the batch never came to its closing step";
    const auto records = alerts->records();
    // Exactly one alert is allowed, and the check also guards the uses of records[0] below.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::alert);
    EXPECT_EQ(records[0].message, QStringLiteral("1 entries failed to import."));
    // Only the prefix is fixed; the reason after it may differ by channel. value_or turns a
    // missing text into a failed check instead of an exception.
    EXPECT_TRUE(records[0].informativeText.value_or(QString()).startsWith(QStringLiteral("Unknown: ")))
        << records[0].informativeText.value_or(QString()).toStdString();
    // The failed item must not leave a document behind.
    EXPECT_TRUE(documentsOf(*lib->library()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Channels, BrokenBytesBatch,
    ::testing::Values(BytesChannel{"pastedPDF", [](const auto &library) { pasteBytes(library, "com.adobe.pdf"); }},
                      BytesChannel{"pastedPicture", [](const auto &library) { pasteBytes(library, "public.png"); }},
                      BytesChannel{"scannedPage",
                                   [](const auto &library) {
                                       // importInto() returns a function that takes the list of
                                       // scanned pages, and it is called at once with a single
                                       // broken page.
                                       tavrel::import::ScannerWindow::importInto(library->session())({QByteArray("no picture")});
                                   }}),
    [](const ::testing::TestParamInfo<BytesChannel> &info) { return std::string(info.param.name); });

} // namespace
