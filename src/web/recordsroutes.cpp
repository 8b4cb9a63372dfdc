#include "web/recordsroutes.h"

#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/baseschema.h"
#include "model/records/recordform.h"

#include <QStringList>

#include <atomic>
#include <string>

namespace tavrel::web {

namespace {

// The records' forms as one JSON array, written as they come without a
// form made for each: the text the writer gives for the array of forms.
class FormsText
{
public:
    explicit FormsText(std::size_t expectedSize)
    {
        m_text.reserve(expectedSize);
        m_text.push_back('[');
    }
    // Forms written elsewhere, each complete, separated by commas.
    void addWritten(const std::string &forms)
    {
        if (forms.empty())
            return;
        if (m_any)
            m_text.push_back(',');
        m_text.append(forms);
        m_any = true;
    }
    void add(const tavrel::model::BaseSchema &record)
    {
        const std::size_t mark = m_text.size();
        if (m_any)
            m_text.push_back(',');
        if (tavrel::model::appendJsonRecord(m_text, record))
            m_any = true;
        else
            m_text.resize(mark);
    }
    QByteArray finish()
    {
        m_text.push_back(']');
        return QByteArray(m_text.data(), qsizetype(m_text.size()));
    }
    std::size_t size() const { return m_text.size(); }

private:
    std::string m_text;
    bool m_any = false;
};

QByteArray formsJson(const QList<tavrel::model::BaseSchema *> &records)
{
    FormsText text(std::size_t(records.size()) * 512 + 2);
    for (const tavrel::model::BaseSchema *record : records)
        text.add(*record);
    return text.finish();
}

} // namespace

void ChangedRecords::add(const QSet<QString> &uids)
{
    std::lock_guard guard(m_lock);
    m_uids.unite(uids);
}

QSet<QString> ChangedRecords::take()
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_uids, {});
}

void ChangedRecords::putBack(const QSet<QString> &uids)
{
    add(uids);
}

bool ChangedRecords::isEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_uids.isEmpty();
}

QByteArray allRecordsJson(tavrel::model::ManagedObjectContext &moc)
{
    // The last answer's size is the best guess for the next one: the text
    // of a large library is not grown through a dozen copies.
    static std::atomic<std::size_t> lastSize{0};
    // Every live record of a large library: read from the store and written
    // a page at a time, not made records of the main context first.
    FormsText text(lastSize.load(std::memory_order_relaxed) + 1024);
    moc.qzFetchEach(QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)")),
                    [&text](const tavrel::model::BaseSchema &record) { text.add(record); });
    lastSize.store(text.size() + 1, std::memory_order_relaxed);
    return text.finish();
}

std::optional<AllRecordsSnapshot> snapshotForAllRecords(tavrel::model::ManagedObjectContext &moc)
{
    if (moc.parentContext() || !moc.persistentStoreCoordinator())
        return std::nullopt;
    AllRecordsSnapshot snapshot;
    snapshot.store = moc.persistentStoreCoordinator();
    moc.performAndWait([&] {
        for (const tavrel::model::BaseSchema *record : moc.changedObjects()) {
            if (const qint64 pk = record->objectID().pk; pk != 0)
                snapshot.unsavedKeys.insert(pk);
            // Removed ones and those in the trash are left out, as the
            // store's are; the rest as they stand now.
            if (record->isDeleted() || record->value(u"deleted_").toBool())
                continue;
            const std::size_t mark = snapshot.unsavedForms.size();
            if (snapshot.anyUnsaved)
                snapshot.unsavedForms.push_back(',');
            if (tavrel::model::appendJsonRecord(snapshot.unsavedForms, *record))
                snapshot.anyUnsaved = true;
            else
                snapshot.unsavedForms.resize(mark);
        }
    });
    return snapshot;
}

QByteArray allRecordsJson(const AllRecordsSnapshot &snapshot)
{
    static std::atomic<std::size_t> lastSize{0};
    FormsText text(lastSize.load(std::memory_order_relaxed) + snapshot.unsavedForms.size() + 1024);
    // A context of its own on the store, without a parent: it holds nothing
    // and reads the stored rows a page at a time on its own queue.
    const auto reader = std::make_shared<tavrel::model::KVPrivateManagedObjectContext>();
    reader->setPersistentStoreCoordinator(snapshot.store);
    reader->qzFetchEach(QStringLiteral("BaseSchema"), tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)")),
                        [&](const tavrel::model::BaseSchema &record) {
                            if (!snapshot.unsavedKeys.count(record.objectID().pk))
                                text.add(record);
                        });
    text.addWritten(snapshot.unsavedForms);
    lastSize.store(text.size() + 1, std::memory_order_relaxed);
    return text.finish();
}

QByteArray changedRecordsJson(tavrel::model::ManagedObjectContext &moc, const QSet<QString> &uids)
{
    if (uids.isEmpty())
        return formsJson({});
    const QStringList list(uids.cbegin(), uids.cend());
    return formsJson(moc.qzFetch(QStringLiteral("BaseSchema"),
                                 tavrel::model::Predicate::format(QStringLiteral("uid IN %@"), {QVariant(list)})));
}

} // namespace tavrel::web
