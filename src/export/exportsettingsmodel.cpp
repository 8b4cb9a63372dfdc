/*
 * Passes the export choices straight through to the device's settings record and keeps no values
 * of its own. Each call looks the record up again through the session link, and one table maps an
 * option to the record's getter and setter. With no record, reads fall back to fixed values and
 * writes are dropped, though changed() is still emitted.
 */
#include "export/exportsettingsmodel.h"

#include "library/librarysession.h"
#include "model/records/localschema.h"

namespace tavrel::exports {

namespace {

using tavrel::model::LocalSchema;
using Getter = bool (LocalSchema::*)() const;
using Setter = void (LocalSchema::*)(const bool &);

struct Accessors
{
    Getter get;
    Setter set;
};

// A new option needs a case here. A value that matches none falls through to the PDF pair below,
// so it would read and write that field.
Accessors accessors(ExportSettingsModel::Option which)
{
    using O = ExportSettingsModel::Option;
    switch (which) {
    case O::pdf: return {&LocalSchema::lExportPDF, &LocalSchema::setLExportPDF};
    case O::pdfFormatted: return {&LocalSchema::lExportPDFFormatted, &LocalSchema::setLExportPDFFormatted};
    case O::original: return {&LocalSchema::lExportOriginal, &LocalSchema::setLExportOriginal};
    case O::xls: return {&LocalSchema::lExportXLS, &LocalSchema::setLExportXLS};
    case O::xlsGrouped: return {&LocalSchema::lExportXLSGrouped, &LocalSchema::setLExportXLSGrouped};
    case O::sign: return {&LocalSchema::lExportSign, &LocalSchema::setLExportSign};
    case O::csv: return {&LocalSchema::lExportCSV, &LocalSchema::setLExportCSV};
    case O::json: return {&LocalSchema::lExportJSON, &LocalSchema::setLExportJSON};
    case O::datev: return {&LocalSchema::lExportDATEV, &LocalSchema::setLExportDATEV};
    case O::zip: return {&LocalSchema::lExportZIP, &LocalSchema::setLExportZIP};
    case O::createFolder: return {&LocalSchema::lExportCreateFolder, &LocalSchema::setLExportCreateFolder};
    case O::showDestination: return {&LocalSchema::lExportShowDestination, &LocalSchema::setLExportShowDestination};
    case O::placeholder: return {&LocalSchema::lExportCreatePlaceholderPDF, &LocalSchema::setLExportCreatePlaceholderPDF};
    }
    return {&LocalSchema::lExportPDF, &LocalSchema::setLExportPDF};
}

// Null when there is no session or the session has no settings record, so callers test the result
// before use.
LocalSchema *recordOf(const tavrel::library::SessionLink &library)
{
    const auto lib = library.session();
    return lib ? lib->settingsLocal() : nullptr;
}

} // namespace

ExportSettingsModel::ExportSettingsModel(tavrel::library::SessionLink library, QObject *parent)
    : QObject(parent), m_library(std::move(library))
{
}

bool ExportSettingsModel::option(Option which) const
{
    const LocalSchema *local = recordOf(m_library);
    if (!local)
        return which == Option::createFolder;
    return (local->*accessors(which).get)();
}

// The signal goes out even if the record is absent or already held this value, so a listener
// should read the state back.
void ExportSettingsModel::setOption(Option which, bool on)
{
    if (LocalSchema *local = recordOf(m_library))
        (local->*accessors(which).set)(on);
    emit changed();
}

int ExportSettingsModel::pdfMode() const
{
    const LocalSchema *local = recordOf(m_library);
    return local ? local->lExportPDFMode() : 0;
}

void ExportSettingsModel::setPdfMode(int mode)
{
    if (LocalSchema *local = recordOf(m_library))
        local->setLExportPDFMode(static_cast<qint16>(mode));
    emit changed();
}

// Only choices that yield an output count: with just zip, sign and createFolder on, the result is
// false.
bool ExportSettingsModel::canExport() const
{
    for (Option o : {Option::pdf, Option::original, Option::xls, Option::json, Option::datev, Option::csv})
        if (recordOf(m_library) && option(o))
            return true;
    return false;
}

} // namespace tavrel::exports
