#include "web/recordsroutes.h"

#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/baseschema.h"
#include "model/records/recordform.h"

#include <QStringList>

#include "foundation/log.h"
#include "model/store/fetchrequest.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <string_view>
#include <vector>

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
    void addWritten(std::string_view forms)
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

namespace {

// A run of stored records in row-key order, read by a context of its own
// and written as text, with where each record's form begins.
struct Part
{
    std::string text;
    std::vector<std::pair<qint64, std::size_t>> starts;
};

// The rows from `offset`, at most `limit` (0: all), of the live records.
Part readPart(const AllRecordsSnapshot &snapshot, int offset, int limit, std::size_t expected)
{
    Part part;
    part.text.reserve(expected);
    // A context on the store without a parent: it holds nothing and reads
    // the stored rows a page at a time on its own queue.
    const auto reader = std::make_shared<tavrel::model::KVPrivateManagedObjectContext>();
    reader->setPersistentStoreCoordinator(snapshot.store);
    tavrel::model::FetchRequest request(QStringLiteral("BaseSchema"));
    request.predicate = tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"));
    request.fetchOffset = offset;
    request.fetchLimit = limit;
    reader->performAndWait([&] {
        QString error;
        if (!reader->executeEach(request,
                                 [&](const tavrel::model::BaseSchema &record) {
                                     const qint64 pk = record.objectID().pk;
                                     if (snapshot.unsavedKeys.count(pk))
                                         return;
                                     const std::size_t mark = part.text.size();
                                     if (!part.starts.empty())
                                         part.text.push_back(',');
                                     const std::size_t start = part.text.size();
                                     if (tavrel::model::appendJsonRecord(part.text, record))
                                         part.starts.emplace_back(pk, start);
                                     else
                                         part.text.resize(mark);
                                 },
                                 &error))
            QZ_LOG_WARNING(QStringLiteral("#web The stored records were not all read: ") + error);
    });
    return part;
}

constexpr int kMostParts = 4;
// Each part but the first starts this many rows early: a record removed
// meanwhile moves the later rows one place up, and the row that moved out
// of a part's range is still read by the next one. What two parts both
// read is written once.
constexpr int kPartOverlap = 256;

} // namespace

bool holdsMostRecords(std::size_t loaded, qint64 liveRows) { return loaded > 0 && qint64(loaded) * 2 >= liveRows; }

int storedRecordParts(const AllRecordsSnapshot &snapshot, qint64 *liveRows)
{
    qint64 rows = snapshot.liveRows;
    if (rows < 0) {
        // Records of every kind: counting the base kind alone counts none,
        // and the whole library was read by one reader.
        const auto counter = std::make_shared<tavrel::model::KVPrivateManagedObjectContext>();
        counter->setPersistentStoreCoordinator(snapshot.store);
        tavrel::model::FetchRequest live(QStringLiteral("BaseSchema"));
        live.predicate = tavrel::model::Predicate::format(QStringLiteral("(deleted_ <> TRUE)"));
        live.includesSubentities = true;
        counter->performAndWait([&] { rows = std::max<qint64>(0, counter->count(live)); });
    }
    if (liveRows)
        *liveRows = rows;
    return int(std::clamp<qint64>(rows / std::max(1, snapshot.rowsPerPart), 1, kMostParts));
}

QByteArray allRecordsJson(const AllRecordsSnapshot &snapshot)
{
    static std::atomic<std::size_t> lastSize{0};
    const std::size_t expected = lastSize.load(std::memory_order_relaxed) + snapshot.unsavedForms.size() + 1024;
    // The records' forms are written by a few readers side by side, each on
    // a connection of its own.
    qint64 rows = 0;
    const int parts = storedRecordParts(snapshot, &rows);
    const int perPart = int((rows + parts - 1) / parts);
    // A part's share of the last answer, with room for the rows it reads
    // twice: a string grown past its room is copied whole.
    const std::size_t partSize = expected / std::size_t(parts) + expected / 32;
    std::vector<std::future<Part>> reading;
    for (int i = 1; i < parts; ++i) {
        const int from = std::max(0, i * perPart - kPartOverlap);
        const int limit = i + 1 < parts ? perPart + (i * perPart - from) : 0;
        reading.push_back(std::async(std::launch::async, [&snapshot, from, limit, partSize] {
            return readPart(snapshot, from, limit, partSize);
        }));
    }
    std::vector<Part> read;
    read.push_back(readPart(snapshot, 0, parts > 1 ? perPart : 0, partSize));
    for (std::future<Part> &part : reading)
        read.push_back(part.get());

    // Each part's forms past the last record of the part before, then the
    // unsaved ones, copied once into the answer: a large library's text is
    // tens of megabytes, and every copy of it is written to fresh pages.
    std::vector<std::string_view> pieces;
    qint64 lastKey = 0;
    for (const Part &part : read) {
        std::size_t from = part.text.size();
        for (const auto &[pk, start] : part.starts)
            if (pk > lastKey) {
                from = start;
                break;
            }
        if (!part.starts.empty())
            lastKey = std::max(lastKey, part.starts.back().first);
        if (from < part.text.size())
            pieces.push_back(std::string_view(part.text).substr(from));
    }
    if (snapshot.anyUnsaved)
        pieces.push_back(snapshot.unsavedForms);
    std::size_t size = 2 + (pieces.empty() ? 0 : pieces.size() - 1);
    for (const std::string_view piece : pieces)
        size += piece.size();
    QByteArray answer(qsizetype(size), Qt::Uninitialized);
    char *out = answer.data();
    *out++ = '[';
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        std::memcpy(out, pieces[i].data(), pieces[i].size());
        out += pieces[i].size();
    }
    *out = ']';
    lastSize.store(size, std::memory_order_relaxed);
    return answer;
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
