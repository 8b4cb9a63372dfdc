/*
 * Builds the sidebar's node tree from a library's settings and records, and keeps document counts
 * for its nodes. The work runs in three steps: generateContent makes the nodes, countBadges stores
 * counts by node uid, and applyBadges writes the stored counts to the nodes as text. The counts
 * are guarded by m_badgeCountsLock; because they are keyed by uid and not by node, they also fit a
 * newly built tree whose nodes carry the same uids.
 */
#include "sidebar/kvtreefactory.h"

#include "sidebar/badgecounts.h"
#include "sidebar/filternodes.h"
#include "sidebar/journalgroups.h"
#include "sidebar/recordgroups.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "foundation/userlog.h"
#include "library/librarysession.h"
#include "model/context/deviceidentity.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <cmath>
#include <future>

namespace tavrel::sidebar {

KVTreeFactory::KVTreeFactory(tavrel::library::SessionLink library,
                             tavrel::foundation::QzUserDefaults *defaults)
    : m_library(std::move(library)), m_defaults(defaults)
{
}

KVTreeFactory::~KVTreeFactory() = default;

void KVTreeFactory::setLibrary(tavrel::library::SessionLink library)
{
    m_library = std::move(library);
}


TreeNodeList KVTreeFactory::generateContent() const
{
    QZ_LOG_INFO(QStringLiteral("generateContent"));
    const auto library = m_library.session();
    if (!library || library->isClosing())
        return {};
    const auto main = library->storeContext();
    if (!main)
        return {};
    const auto moc = main->qzNewPrivateContext();

    // Filled inside the block below, so the rest of the build works on plain values and not on
    // records of the context. A field whose record is missing stays empty and takes its value_or
    // default later.
    struct Switches
    {
        std::optional<bool> showPayment, showContact, showCategory, showTag, showArchived;
    } s;
    moc->performDirectAndWait([&] {
        if (const auto *settings =
                tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(moc.get(), tavrel::model::qzSharedSettingsUid())) {
            // Unset is not off: a library written before a section's switch
            // existed shows the section, as its switch in the settings does.
            const auto present = [&](int attribute) -> std::optional<bool> {
                // For contacts, categories and tags a stored false hides the section, while a null
                // becomes an empty optional that value_or(true) reads as shown.
                const QVariant &value = settings->rawValue(attribute);
                return value.isNull() ? std::nullopt : std::optional<bool>(value.toBool());
            };
            s.showPayment = present(tavrel::model::SettingsSchema::a_sShowPayment);
            s.showContact = present(tavrel::model::SettingsSchema::a_sShowContact);
            s.showCategory = present(tavrel::model::SettingsSchema::a_sShowCategory);
            s.showTag = present(tavrel::model::SettingsSchema::a_sShowTag);
        }
        if (const auto *local =
                tavrel::model::LocalSchema::qzGetRecordIncludingDeleted(moc.get(), tavrel::model::qzDeviceId()))
            s.showArchived = local->lShowArchived();
        return true;
    });
    const tavrel::foundation::QzUserDefaults &defaults =
        m_defaults ? *m_defaults : tavrel::foundation::QzUserDefaults::standard();
    const bool showUnconfirmed = defaults.boolForKey(QStringLiteral("ShowUnconfirmed"));
    const bool liveOnly = s.showArchived.value_or(false);

    TreeNodeList roots;
    roots.push_back(allNode());
    roots.push_back(inboxNode());
    if (s.showPayment.value_or(false))
        roots.push_back(notPaidNode());
    roots.push_back(starredNode());
    roots.push_back(noFileNode());
    roots.push_back(recentImportsNode(moc.get()));
    roots.push_back(trashNode());
    roots.push_back(settingsNode());
    // The sections are read and built side by side, each reading on a
    // connection of its own (see StoreReads): the record sections sort and
    // make a node per record, most of a large library's build.
    std::vector<std::future<TreeNodePtr>> sections;
    // The async policy forces a thread per build; a deferred one would run only inside get(), one
    // after another. The builds use this function's locals by reference. Futures from std::async
    // wait in their destructors, and the list of them is declared after those locals, so no build
    // outlives them even when one throws.
    const auto aside = [&](auto build) { sections.push_back(std::async(std::launch::async, build)); };
    aside([&] { return journalGroup(moc.get(), showUnconfirmed); });
    if (s.showContact.value_or(true))
        aside([&] { return contactsGroup(moc.get(), liveOnly, showUnconfirmed); });
    if (s.showCategory.value_or(true))
        aside([&] { return categoriesGroup(moc.get(), liveOnly, showUnconfirmed); });
    if (s.showTag.value_or(true))
        aside([&] { return tagsGroup(moc.get(), liveOnly, showUnconfirmed); });
    // Collected in the order they were started, not finished, so the journal comes first, then
    // contacts, categories and tags, whichever of these are shown.
    for (std::future<TreeNodePtr> &section : sections)
        roots.push_back(section.get());
    return roots;
}

void KVTreeFactory::countBadges(const TreeNodeList &nodes, tavrel::model::ManagedObjectContext *moc)
{
    if (!moc)
        return;
    // Every node, a node before its children; a node that counts nothing
    // (no badge predicate) loses its number, or a switched-off badge would
    // keep showing what it counted before.
    std::vector<const KVTreeObject *> all;
    // A std::function because the lambda has to name itself to recurse. The raw pointers it
    // gathers hold only while the caller keeps the tree alive and unchanged.
    const std::function<void(const TreeNodeList &)> collect = [&](const TreeNodeList &list) {
        for (const TreeNodePtr &node : list) {
            all.push_back(node.get());
            collect(node->children());
        }
    };
    collect(nodes);
    std::vector<tavrel::model::Predicate> predicates;
    // counted[k] is the position in `all` of the node behind predicates[k]. With three nodes, the
    // second without a predicate, counted is {0, 2}; counts of {5, 0} then give byNode {5, 0, 0},
    // so the first node keeps 5 and the other two lose their entries.
    std::vector<size_t> counted;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->badgePredicate()) {
            predicates.push_back(*all[i]->badgePredicate());
            counted.push_back(i);
        }
    // Runs without the lock, which is taken below for one entry at a time, so applyBadges need not
    // wait while the documents are counted.
    const std::vector<qint64> counts = countDocuments(*moc, predicates);
    std::vector<qint64> byNode(all.size(), 0);
    for (size_t k = 0; k < counted.size(); ++k)
        byNode[counted[k]] = counts[k];
    for (size_t i = 0; i < all.size(); ++i) {
        std::lock_guard lock(m_badgeCountsLock);
        if (byNode[i] < 1)
            m_badgeCounts.remove(all[i]->uid());
        else
            m_badgeCounts.insert(all[i]->uid(), byNode[i]);
    }
}

QString KVTreeFactory::badgeText(qint64 count)
{
    static const char *const units[] = {"", "K", "M", "B", "T"};
    double value = double(count);
    int index = 0;
    // Rounded to the one decimal shown before the unit is chosen, so that a
    // value that rounds up to 1000 moves to the next unit.
    const auto shown = [](double v) { return std::round(v * 10.0) / 10.0; };
    // The first test uses the plain whole count, so 999 stays as it is. 1234 becomes 1.234, is
    // shown as 1.2K and stops there. After T there is no further unit, so larger values only gain
    // digits.
    while (index < 4 && (index == 0 ? value >= 1000.0 : shown(value) >= 1000.0)) {
        value /= 1000.0;
        ++index;
    }
    QString text = QString::asprintf("%.1f", value) + QString::fromLatin1(units[index]);
    // One decimal is printed even for whole values, so 2.0M is cut to 2M here while 10.5K stays.
    return text.remove(QStringLiteral(".0"));
}

void KVTreeFactory::applyBadges(const TreeNodeList &nodes, const tavrel::foundation::UserLogStore *userLog) const
{
    for (const TreeNodePtr &node : nodes) {
        if (node->uid() == QLatin1String("settings")) {
            const bool warn = userLog && userLog->hasWarningsOrErrors();
            node->setBadge(warn ? std::optional<QString>(QStringLiteral("\u26A0\uFE0F")) : std::nullopt);
        } else {
            std::optional<qint64> count;
            {
                // The number is copied out and the lock released before the recursion below: the
                // mutex is not recursive, so holding it across that call would deadlock.
                std::lock_guard lock(m_badgeCountsLock);
                if (const auto it = m_badgeCounts.constFind(node->uid()); it != m_badgeCounts.constEnd())
                    count = *it;
            }
            node->setBadge(count ? std::optional<QString>(badgeText(*count)) : std::nullopt);
        }
        applyBadges(node->children(), userLog);
    }
}

QHash<QString, qint64> KVTreeFactory::badgeCounts() const
{
    // The caller gets a copy taken under the lock, which later counting does not change.
    std::lock_guard lock(m_badgeCountsLock);
    return m_badgeCounts;
}

} // namespace tavrel::sidebar
