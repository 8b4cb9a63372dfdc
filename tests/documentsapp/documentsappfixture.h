// What the tests of the started program share when they make the library
// another installation hands over.
#pragma once

#include "common/testsupport.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "storage/qzlibraryassets.h"

#include <QByteArray>

namespace documentsapptest {

// The PDF stored in the library (off the main thread, as the import stores
// files) as the document's file, named after its title.
inline bool storeFile(tavrel::library::KVTavrelLibrary &library, tavrel::model::DocumentSchema &doc, const QByteArray &pdf)
{
    const QString name = doc.title() + QStringLiteral(".pdf");
    const auto asset = testsupport::offMainThread([&] {
        return library.libraryAssets()->qzAssetStoreInLibrary(pdf, name, QStringLiteral("application/pdf"), {});
    });
    if (asset)
        doc.setAsset(*asset);
    return asset.has_value();
}

// Saved and closed, for the started program to open.
inline bool saveAndClose(tavrel::library::KVTavrelLibrary &library)
{
    const bool saved = library.moc()->qzSaveAndHandleError() && library.saveDocument();
    library.close();
    return saved;
}

} // namespace documentsapptest
