/*
 * Renders a document's export name as a file path: the settings are found through the document's
 * own context, and their stored template goes to qzFilePathForObject with the document as token
 * subject. A missing context, missing settings or an empty template gives nothing.
 */
#include "settings/templateexportnames.h"

#include "settings/templatetokens.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

namespace tavrel::settings {

namespace {

class TemplateExportNames final : public tavrel::model::ExportNameRenderer
{
public:
    std::optional<QString> render(const tavrel::model::DocumentSchema &doc) const override
    {
        tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext();
        if (!moc)
            return std::nullopt;
        // Looked up on each call, so a changed template counts from the next name on.
        const tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc);
        if (!settings || settings->sTemplateExport().isEmpty())
            return std::nullopt;
        return qzFilePathForObject(DocumentTokenSubject(doc), settings->sTemplateExport());
    }
};

} // namespace

std::shared_ptr<const tavrel::model::ExportNameRenderer> makeTemplateExportNames()
{
    return std::make_shared<TemplateExportNames>();
}

} // namespace tavrel::settings
