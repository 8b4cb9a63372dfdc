// Arbitrary bytes as a property list handed to the application: an
// interchange file or the Info.plist of an import package. Any crash, hang
// or sanitizer report is a fault of the reader; so is a package whose files
// lie outside its Files folder.
#include "app/handedfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// One package folder for the whole run; each input replaces its Info.plist.
const QString &packageFolder()
{
    static QTemporaryDir dir;
    static const QString package = [] {
        const QString path = dir.path() + QStringLiteral("/handed.tavrelimport");
        QDir().mkpath(path + QStringLiteral("/Files"));
        QFile file(path + QStringLiteral("/Files/invoice.pdf"));
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4\n");
        return path;
    }();
    return package;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto value = tavrel::app::readPropertyList(bytes, &error);
    if (value.has_value() == !error.isEmpty())
        __builtin_trap();

    const QString package = packageFolder();
    QFile info(package + QStringLiteral("/Info.plist"));
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    info.write(bytes);
    info.close();
    const tavrel::app::ImportPackage read = tavrel::app::readImportPackage(package);
    if (read.readable != (value && value->typeId() == QMetaType::QVariantMap))
        __builtin_trap();
    for (const QUrl &file : read.files)
        if (!file.toLocalFile().startsWith(QFileInfo(package).canonicalFilePath() + QStringLiteral("/Files/")))
            __builtin_trap();
    return 0;
}
