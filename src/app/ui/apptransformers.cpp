/*
 * Supplies the adapter and the tag conversion behind the registered transformers.
 * registerAppTransformers() hands one shared instance of each to the registry, under the names
 * that appTransformerNames() lists. The date adapter passes values straight on to the document
 * list's transformer. The tag transformer works both ways: forwards it needs nothing but the tags
 * it is given, backwards it looks into the current library and may insert records there.
 */
#include "app/ui/apptransformers.h"

#include "documents/qzdatetimetransformer.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/corepredicates.h"
#include "model/predicates/predicatesupport.h"
#include "model/records/tagschema.h"
#include "settings/ui/qztemplatetokentransformer.h"

#include "foundation/qzid.h"
#include "uikit/valuetransformer.h"

#include <algorithm>

namespace tavrel::app::ui {

using tavrel::model::TagSchema;

namespace {

// The list's date transformer under the registry's interface.
class DateTimeTransformer final : public tavrel::uikit::ValueTransformer
{
public:
    QString name() const override { return tavrel::documents::QzDateTimeTransformer::name(); }
    QVariant transformedValue(const QVariant &value) const override { return m_dates.transformedValue(value); }

private:
    tavrel::documents::QzDateTimeTransformer m_dates;
};

class QzTagsTransformer final : public tavrel::uikit::ValueTransformer
{
public:
    static QString staticName() { return QStringLiteral("QzTagsTransformer"); }
    QString name() const override { return staticName(); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
};

QVariant QzTagsTransformer::transformedValue(const QVariant &value) const
{
    // The type must match exactly. A list of another pointer type gives an invalid QVariant, while
    // an empty list of tags gives an empty list of titles.
    if (value.metaType() != QMetaType::fromType<QList<TagSchema *>>())
        return QVariant();
    QStringList titles;
    // Null entries and untitled tags drop out: tags titled "Tax", "" and "Bank" come back as
    // "Bank", "Tax".
    for (const TagSchema *tag : value.value<QList<TagSchema *>>())
        if (tag && !tag->title().isEmpty())
            titles << tag->title();
    std::sort(titles.begin(), titles.end(), [](const QString &a, const QString &b) {
        return tavrel::model::predicatesupport::localizedCompare(a, b) < 0;
    });
    return titles;
}

// The optional is filled on every path: without an open library, without a context or for a value
// that is not a QStringList, it holds an empty tag list. Otherwise the tags keep the order of the
// titles.
std::optional<QVariant> QzTagsTransformer::reverseTransformedValue(const QVariant &value) const
{
    QList<TagSchema *> tags;
    const std::shared_ptr<tavrel::library::KVTavrelLibrary> library = tavrel::library::KVTavrelLibrary::currentLibrary();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = library ? library->moc() : nullptr;
    if (!moc || value.metaType() != QMetaType::fromType<QStringList>())
        return QVariant::fromValue(tags);
    for (const QString &title : value.toStringList()) {
        // Archived tags are reused; only a deleted one makes way for a new tag.
        const QList<TagSchema *> found = moc->qzFetchRecords<TagSchema>(
            tavrel::model::qzPredicateExcludingDeleted(QStringLiteral("title = %@"), {title}));
        // When several tags share the title, the first one fetched is taken. A new tag gets a
        // fresh id and goes into the same context the search used.
        tags << (found.isEmpty() ? TagSchema::qzInsert(moc.get(), tavrel::foundation::qzNewId(), title) : found.first());
    }
    return QVariant::fromValue(tags);
}

} // namespace

const QStringList &appTransformerNames()
{
    // Keep this list in step with registerAppTransformers(): a name added to one alone would be
    // listed without a transformer, or registered without being listed.
    static const QStringList names{QzTagsTransformer::staticName(), tavrel::settings::ui::QzTemplateTokenTransformer::staticName(),
                                   tavrel::documents::QzDateTimeTransformer::name()};
    return names;
}

void registerAppTransformers()
{
    using tavrel::uikit::ValueTransformer;
    ValueTransformer::registerTransformer(QzTagsTransformer::staticName(), std::make_shared<QzTagsTransformer>());
    ValueTransformer::registerTransformer(tavrel::settings::ui::QzTemplateTokenTransformer::staticName(),
                                          std::make_shared<tavrel::settings::ui::QzTemplateTokenTransformer>());
    ValueTransformer::registerTransformer(tavrel::documents::QzDateTimeTransformer::name(),
                                          std::make_shared<DateTimeTransformer>());
}

} // namespace tavrel::app::ui
