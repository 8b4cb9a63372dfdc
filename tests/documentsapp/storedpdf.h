#pragma once

#include "common/testsupport.h"
#include "library/kvtavrellibrary.h"
#include "storage/qzlibraryassets.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace documentsapptest {

// A document's PDF stored among the library's assets as the import stores
// it, off the main thread; the asset's address, or nothing when refused.
inline std::optional<QString> storePdf(tavrel::library::KVTavrelLibrary &library, const QByteArray &pdf, const QString &title)
{
    return testsupport::offMainThread([&] {
        return library.libraryAssets()->qzAssetStoreInLibrary(pdf, title + QStringLiteral(".pdf"), QStringLiteral("application/pdf"),
                                                             {});
    });
}

} // namespace documentsapptest
