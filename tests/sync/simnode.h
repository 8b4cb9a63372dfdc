#pragma once

// The installations of the sync simulation, over either record store, and
// the user's edits it makes; shared with the worker that runs an installation
// in a process of its own.

#include "synctestutil.h"

#include "foundation/decimal.h"
#include "foundation/qzid.h"
#include "model/records/baseschema.h"
#include "model/context/managedobjectcontext.h"
#include "sync/syncvalues.h"

#include <QDate>
#include <QStringList>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace simnode {

using namespace tavrel::sync;

// What the simulation does with an installation, whatever its record store.
class Node
{
public:
    virtual ~Node() = default;
    virtual QString libraryRoot() const = 0;
    virtual QString dataFolder() const = 0;
    virtual QString deviceId() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual int sync() = 0;
    // Soft-deleted records too, in uid order.
    virtual QStringList uids() = 0;
    virtual QString kindOf(const QString &uid) = 0;
    virtual std::optional<QString> tagsOf(const QString &uid) = 0;
    // A user's edits, with values in the engine's form of their type.
    virtual void insert(const QString &kind, const QString &uid, const QString &title) = 0;
    virtual void set(const QString &uid, const QString &attribute, const QVariant &value) = 0;
    virtual void save() = 0;
    virtual SyncStatus status() = 0;
    virtual QString clientId() = 0;
    // uid → values, bookkeeping left out.
    virtual QJsonObject snapshot() = 0;
};

inline std::optional<QString> textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

// What both kinds of installation offer alike.
template <typename Installation>
class NodeOver : public Node
{
public:
    NodeOver(QString root, QString data, QString device, std::unique_ptr<SyncFileStore> files)
        : m_node(std::move(root), std::move(data), std::move(device), std::move(files)) {}
    QString libraryRoot() const override { return m_node.libraryRoot; }
    QString dataFolder() const override { return m_node.dataFolder; }
    QString deviceId() const override { return m_node.deviceId; }
    void open() override { m_node.open(); }
    void close() override { m_node.close(); }
    int sync() override { return m_node.sync(); }
    void save() override { m_node.save(); }
    QString clientId() override { return m_node.clientId(); }

protected:
    Installation m_node;
};

class MemoryNode final : public NodeOver<synctest::Installation>
{
public:
    using NodeOver::NodeOver;
    QStringList uids() override
    {
        const QSet<QString> set = m_node.store->allUids();
        QStringList out(set.begin(), set.end());
        out.sort();
        return out;
    }
    QString kindOf(const QString &uid) override { return m_node.store->find(uid)->entityName(); }
    std::optional<QString> tagsOf(const QString &uid) override
    {
        return textOf(m_node.store->find(uid)->value("tagsJson"));
    }
    void insert(const QString &kind, const QString &uid, const QString &title) override
    {
        m_node.store->insert(kind, uid)->setValue("title", title, true);
    }
    void set(const QString &uid, const QString &attribute, const QVariant &value) override
    {
        m_node.store->set(uid, attribute, value);
    }
    SyncStatus status() override { return m_node.manager->state().status.copy(); }
    QJsonObject snapshot() override { return m_node.store->snapshot(false); }
};

// Edits go through the model's keyed setters, as the user's do, so the
// record store sorts them as local changes itself.
class SqliteNode final : public NodeOver<synctest::ModelInstallation>
{
public:
    using NodeOver::NodeOver;
    QStringList uids() override
    {
        QStringList out;
        for (tavrel::model::BaseSchema *record : m_node.moc()->qzFetch(tavrel::model::BaseSchema::staticEntityName()))
            out << record->uid();
        out.sort();
        return out;
    }
    QString kindOf(const QString &uid) override { return record(uid)->entityName(); }
    std::optional<QString> tagsOf(const QString &uid) override { return textOf(record(uid)->value(u"tagsJson")); }
    void insert(const QString &kind, const QString &uid, const QString &title) override
    {
        tavrel::model::BaseSchema *made = m_node.moc()->insertNewObject(kind);
        made->qzSetValue(uid, QStringLiteral("uid"));
        made->qzSetValue(title, QStringLiteral("title"));
    }
    void set(const QString &uid, const QString &attribute, const QVariant &value) override
    {
        QVariant modelValue = value;
        if (attribute == QLatin1String("gross"))
            modelValue = QVariant::fromValue(*tavrel::foundation::Decimal::fromString(value.toString()));
        record(uid)->qzSetValue(modelValue, attribute);
    }
    SyncStatus status() override { return m_node.status(); }
    QJsonObject snapshot() override { return m_node.snapshot(); }

private:
    tavrel::model::BaseSchema *record(const QString &uid)
    {
        return tavrel::model::BaseSchema::qzGetRecordIncludingDeleted(m_node.moc(), uid);
    }
};

// One local edit, saved.
inline void simulatedEdit(Node &node, std::mt19937 &rng)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const QStringList uids = node.uids();
    const int action = uids.isEmpty() ? 0 : pick(10);
    if (action <= 1) {
        const char *kinds[] = {"DocumentSchema", "ContactSchema", "TagSchema"};
        const QString kind = kinds[pick(3)];
        node.insert(kind, tavrel::foundation::qzNewId(), QStringLiteral("t%1").arg(pick(1000)));
    } else {
        const QString uid = uids[pick(int(uids.size()))];
        const QString kind = node.kindOf(uid);
        switch (action) {
        case 2:
        case 3:
            node.set(uid, "title", QStringLiteral("t%1").arg(pick(1000)));
            break;
        case 4:
            if (kind == "DocumentSchema") {
                const char *amounts[] = {"0", "1", "12.5", "-3"};
                node.set(uid, "gross", QString(amounts[pick(4)]));
                node.set(uid, "star", pick(2) == 1);
            } else {
                node.set(uid, "notes", QStringLiteral("n%1").arg(pick(50)));
            }
            break;
        case 5:
        case 6:
            if (kind != "TagSchema") {
                const QString tag = QStringLiteral("tag%1").arg(pick(4));
                const bool on = pick(2) == 1;
                node.set(uid, "tagsJson", jsonTextFromValue(node.tagsOf(uid), {tag}, on));
            }
            break;
        case 7:
            if (kind == "DocumentSchema")
                node.set(uid, "date", QDate(2024, 1, 1).addDays(pick(400)));
            break;
        case 8:
            node.set(uid, "deleted_", true);
            break;
        default:
            // Hard removal stays out: a later line of another
            // installation re-creates the record on the remover only
            // (there is no tombstone), which the engine does not promise
            // to reconcile.
            node.set(uid, "archived", pick(2) == 1);
            break;
        }
    }
    node.save();
}


// Opens the node and edits until the process is killed, appending
// "<client> <index>" to the file at ackPath for every file acknowledged.
[[noreturn]] inline void editUntilKilled(Node &node, unsigned seed, const QString &ackPath, bool sayOpen)
{
    std::mt19937 rng(seed);
    node.open();
    if (sayOpen) {
        std::fputs("open\n", stdout);
        std::fflush(stdout);
    }
    const int fd = ::open(ackPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    for (;;) {
        simulatedEdit(node, rng);
        const SyncStatus s = node.status();
        const QByteArray line = (s.localClientId + ' ' + QString::number(s.localIndex - 1) + '\n').toUtf8();
        if (::write(fd, line.constData(), size_t(line.size())) < 0)
            _exit(3);
    }
}

} // namespace simnode
