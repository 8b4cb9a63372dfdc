#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "foundation/decimal.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// The folder this test process may write to; removed when the process ends.
QString scratchDir();

// The whole file, or nothing when it cannot be read.
QByteArray fileBytes(const QString &path);

// Runs f on a thread of its own and returns its result: blocking calls refuse
// the main thread, like the workers they run on.
template <typename F>
auto offMainThread(F f)
{
    return std::async(std::launch::async, std::move(f)).get();
}

// A decimal written as text ("12.50"); the text must be one.
tavrel::foundation::Decimal dec(const char *text);

// A fresh, empty folder below scratchDir().
QString freshDir(const QString &name);

// Every file below a folder, hidden ones included, sorted.
QStringList filesBelow(const QString &folder);

// Path of a file below tests/data: the small samples unit tests read.
QString dataPath(const QString &relative);
// SANE reads its backend list from SANE_CONFIG_DIR when it starts; this
// points it at a list naming only the "test" backend, which stands in for a
// scanner (it is off in the system's list). Call before the first scan.
void useSaneTestBackend();

// Path of a file in the sample corpus: the folder the environment variable
// TAVREL_FIXTURES_DIR names, else the one configured under that name (by
// default ../shared/fixtures beside the clone). Only corpus-wide tests read
// it, and they start with TAVREL_SKIP_WITHOUT_FIXTURES.
QString fixturePath(const QString &relative);

// Empty when the corpus holds `relative`, else what the skip message says.
std::string missingFixture(const QString &relative);

// Runs the Qt event loop until pred() is true or timeoutMs passed; returns pred().
bool spinUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

// The product's site as its user names it in the preferences (the program
// names none of its own, and offers no help link without it), for as long
// as the guard lives.
class ProductSite
{
public:
    explicit ProductSite(const QString &site = QStringLiteral("https://help.example.org"));
    ~ProductSite();
    ProductSite(const ProductSite &) = delete;
    ProductSite &operator=(const ProductSite &) = delete;
};

// Property lists whose root is `levels` arrays, each inside the one before,
// the innermost holding `leaf` (XML text) or empty; as XML text and in the
// binary format, written out here rather than by libplist, whose writer
// and reader recurse once per level.
QByteArray nestedXmlPlist(int levels, const QByteArray &leaf = {});
QByteArray nestedBinaryPlist(int levels);
// A binary list of `levels` (below 256) arrays each holding the next one
// twice: a few hundred bytes that a reader copying what is shared turns
// into 2^levels values.
QByteArray doublingBinaryPlist(int levels);

// Ends the process with code 3, saying `what` hung, unless it goes within
// `limit`: a wait that would hang fails its test instead of holding it up.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_gone;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace testsupport

// Skips the running test when the corpus lacks `relative`: a clean clone has
// no corpus beside it and must still pass its own tests.
#define TAVREL_SKIP_WITHOUT_FIXTURES(relative)                                                     \
    do {                                                                                           \
        if (const std::string missing_ = testsupport::missingFixture(relative); !missing_.empty()) \
            GTEST_SKIP() << missing_;                                                              \
    } while (false)
