#pragma once

#include "model/records/baseschema.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavrel::model {

class ManagedObjectContext;

// Record of an observed folder, bound to one device.
class SourceSchema final : public BaseSchema
{
    TAVREL_RECORD_CLASS(SourceSchema, source)

public:
    enum : int { a_firstOwn_ = baseAttributeCount - 1, TAVREL_SOURCE_ATTRIBUTES(TAVREL_ATTRIBUTE_INDEX) attributeCount };

    TAVREL_SOURCE_ATTRIBUTES(TAVREL_ATTRIBUTE_ACCESSORS)

    // This device's sources in the context, inactive ones included, without
    // the soft-deleted ones; empty when the context has no store.
    static QList<SourceSchema *> qzAllActiveWithMoc(ManagedObjectContext &moc);
    static QList<SourceSchema *> qzAllActiveWithMoc(const std::shared_ptr<ManagedObjectContext> &moc);

    // The folder: from the bookmark in `pattern` when it holds one, else from
    // `folderPath`. Resolved once per uid and process: later edits of either
    // field are seen only after removeCachedFolderURL.
    std::optional<QUrl> folderURL() const;
    // The folder's path for the list, the home folder shown as "~"; empty
    // when the folder cannot be resolved.
    QString subTitle() const;
    // The option to move imported files away is offered only for folders that
    // hold no visible entry yet (nobody's files get moved by surprise), or
    // when it is already on.
    bool canDeleteAfterImport() const;
    // The list's image resource by `mode`: "Files", "Mail", "Folder"; nothing
    // when no mode was ever set.
    std::optional<QString> imageName() const;
    // Keys whose change changes folderURL (and so subTitle) and imageName.
    static QStringList keyPathsForValuesAffectingFolderURL();
    static QStringList keyPathsForValuesAffectingImage();

    static void removeCachedFolderURL(const std::optional<QString> &uid);

protected:
    void prepareForDeletion() override;

private:
    friend class BaseSchema;
    SourceSchema();
};

} // namespace tavrel::model
