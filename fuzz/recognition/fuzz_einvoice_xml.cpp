// Arbitrary bytes as a bare e-invoice XML file, read by the bundled script
// through the script engine as the import does (off the main thread) and
// laid out as a PDF. Any crash, hang or sanitizer report is a fault of the
// native side or the engine; so is values applied without a PDF.
#include "recognition/javascripteinvoiceapi.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <thread>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The script calls block and refuse the main thread, which they only
    // know once there is an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    bool applied = false;
    std::optional<QByteArray> pdf;
    std::thread worker([&] {
        // One engine for the whole run, as the import keeps one per thread.
        static thread_local tavrel::recognition::JavascriptEInvoiceAPI api;
        pdf = api.pdfFromXmlBin(xml, [&](const QVariantMap &) { applied = true; });
    });
    worker.join();
    if (applied && !pdf)
        __builtin_trap();
    return 0;
}
