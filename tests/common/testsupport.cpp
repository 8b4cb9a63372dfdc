/*
 * Gives tests their scratch folders, sample files, plist documents of extreme shape, and guards
 * for settings and hangs. Folders are made below the path in TAVREL_TEST_SCRATCH, which has to be
 * set before the first one is asked for. Waiting is done by running the event loop until a
 * condition holds, so queued calls and timers go on working meanwhile. The two guard classes act
 * through their lifetime: the constructor sets something up and the destructor takes it back.
 */
#include "testsupport.h"

#include "foundation/helplink.h"
#include "foundation/userdefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace testsupport {

// A file that cannot be opened and an empty file both give an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text must be one that fromString() accepts, because the result is dereferenced at once.
tavrel::foundation::Decimal dec(const char *text)
{
    return *tavrel::foundation::Decimal::fromString(QString::fromLatin1(text));
}

QString scratchDir()
{
    return qEnvironmentVariable("TAVREL_TEST_SCRATCH");
}

QString freshDir(const QString &name)
{
    QDir base(scratchDir());
    // Eight hex digits of a new UUID follow the name, so two calls with the same name get folders
    // of their own.
    const QString sub = name + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    base.mkpath(sub);
    return base.filePath(sub);
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting makes two listings comparable.
    files.sort();
    return files;
}

QString dataPath(const QString &relative)
{
    return QDir(QString::fromUtf8(TAVREL_TEST_DATA_DIR)).filePath(relative);
}

// Has to run before SANE is initialised, which is when the configuration folder is read. The
// folder is made once per process, and its dll.conf names the test backend alone.
void useSaneTestBackend()
{
    static const QString folder = [] {
        const QString dir = freshDir(QStringLiteral("sane"));
        QFile backends(dir + QStringLiteral("/dll.conf"));
        if (backends.open(QIODevice::WriteOnly))
            backends.write("test\n");
        return dir;
    }();
    qputenv("SANE_CONFIG_DIR", folder.toUtf8());
    // The test backend's reader thread is cancelled once a frame is read and
    // may leave its read buffer behind. SANE unloads the backend at exit, and
    // the leak checker would then report that buffer from an unknown module;
    // kept loaded, it is named by its library, whose leaks are suppressed as
    // those of the other system libraries are.
    static void *const backend = []() -> void * {
        Dl_info info{};
        void *const init = dlsym(RTLD_DEFAULT, "sane_init");
        if (!init || !dladdr(init, &info) || !info.dli_fname)
            return nullptr;
        // The backend is looked for beside the library that holds sane_init: /usr/lib/libsane.so.1
        // leads to /usr/lib/sane/libsane-test.so.1.
        const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                                + QStringLiteral("/sane/libsane-test.so.1");
        return dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_NODELETE);
    }();
    (void)backend;
}

QString fixturePath(const QString &relative)
{
    // A measurement on documents of its own (scripts/extraction-eval.sh)
    // names their folder when it starts the tests.
    const QString chosen = qEnvironmentVariable("TAVREL_FIXTURES_DIR");
    return QDir(chosen.isEmpty() ? QString::fromUtf8(TAVREL_FIXTURES_DIR) : chosen).filePath(relative);
}

// An empty result means the fixture is there.
std::string missingFixture(const QString &relative)
{
    const QString path = fixturePath(relative);
    if (QFileInfo::exists(path))
        return {};
    return "sample corpus not found: looked for " + QDir::cleanPath(path).toStdString() +
           " (configure with -DTAVREL_FIXTURES_DIR=<folder> to run this test)";
}

// Asks pred before looking at the clock and once more after the deadline, so it runs at least once
// even with a timeout of 0. It may run many times, and any side effect in it is repeated.
bool spinUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QByteArray nestedXmlPlist(int levels, const QByteArray &leaf)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // 15 is the length of one opening and one closing array tag, 7 + 8. The cast comes before the
    // multiplication so that a large level count does not overflow int.
    text.reserve(text.size() + qsizetype(levels) * 15 + leaf.size() + 16);
    for (int i = 0; i < levels; ++i)
        text += "<array>";
    text += leaf;
    for (int i = 0; i < levels; ++i)
        text += "</array>";
    return text + "</plist>\n";
}

// For two levels, object 0 lies at offset 8 as A1 00 00 00 01 and object 1 at 13 as A0. The offset
// table then starts at 14.
QByteArray nestedBinaryPlist(int levels)
{
    // Object i is an array holding object i + 1; the last one is empty.
    const auto bigEndian = [](QByteArray &out, quint64 value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xFF);
    };
    constexpr int width = 4;
    QByteArray out = "bplist00";
    QList<quint64> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets << quint64(out.size());
        if (i + 1 < levels) {
            out += char(0xA1);
            bigEndian(out, quint64(i + 1), width);
        } else {
            out += char(0xA0);
        }
    }
    const quint64 table = quint64(out.size());
    for (const quint64 offset : offsets)
        bigEndian(out, offset, width);
    // The trailer is 32 bytes: padding, the widths of offsets and references, then the object
    // count, the top object's index and the table's offset, all big-endian.
    out += QByteArray(6, '\0');
    out += char(width);
    out += char(width);
    bigEndian(out, quint64(levels), 8);
    bigEndian(out, 0, 8);
    bigEndian(out, table, 8);
    return out;
}

// Each array but the last names the next one twice, so a small file unfolds enormously: three
// levels are three objects, but 1 + 2 + 4 arrays when expanded. Offsets take a single byte and the
// table starts at 3 * levels + 6, so levels must not exceed 83.
QByteArray doublingBinaryPlist(int levels)
{
    QByteArray out = "bplist00";
    QByteArray table;
    for (int i = 0; i < levels; ++i) {
        table += char(out.size());
        if (i + 1 < levels) {
            out += char(0xA2);
            out += char(i + 1);
            out += char(i + 1);
        } else {
            out += char(0xA0);
        }
    }
    const char tableStart = char(out.size());
    out += table;
    out += QByteArray(6, '\0');
    out += char(1);
    out += char(1);
    out += QByteArray(7, '\0') + char(levels);
    out += QByteArray(8, '\0');
    out += QByteArray(7, '\0') + tableStart;
    return out;
}

ProductSite::ProductSite(const QString &site)
{
    tavrel::foundation::QzUserDefaults::standard().setValue(QLatin1String(tavrel::foundation::kHelpSiteURLKey), site);
}

// Removes the key instead of restoring an earlier value, so a site set before this object is gone
// as well.
ProductSite::~ProductSite()
{
    tavrel::foundation::QzUserDefaults::standard().removeObject(QLatin1String(tavrel::foundation::kHelpSiteURLKey));
}

// The thread may run before the constructor returns, so the members it uses must be declared ahead
// of m_thread.
Watchdog::Watchdog(std::chrono::seconds limit, std::string what)
    : m_thread([this, limit, what = std::move(what)] {
          std::unique_lock lock(m_lock);
          if (!m_gone.wait_for(lock, limit, [this] { return m_done; })) {
              std::fprintf(stderr, "hung: %s\n", what.c_str());
              // Ends the process without destructors or exit handlers, which could block on the
              // very thing that hangs.
              std::_Exit(3);
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        // Set under the lock, so the change cannot fall between the thread's check and its sleep.
        // The lock is released before join(), as the thread needs it to wake up.
        std::lock_guard guard(m_lock);
        m_done = true;
    }
    m_gone.notify_all();
    m_thread.join();
}

} // namespace testsupport
