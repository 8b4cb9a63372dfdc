/*
 * Builds the filter bar above a document list and turns the choices in its five pop-up buttons
 * into one predicate. A new tree node first clears the old menus and the old observer, then sets
 * which buttons show, fills the menus and starts listening for requests to select a filter. The
 * buttons hold the items' predicates as well as the current choice, so the combined predicate is
 * worked out by asking them. A posted request is matched against those same items and can only
 * choose a filter that some menu offers.
 */
#include "documents/ui/kvfilterviewcontroller.h"

#include "documents/ui/kvfilterbutton.h"

#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/qzdates.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/corepredicates.h"
#include "model/predicates/predicatesupport.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "uikit/localization.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>

namespace tavrel::documents::ui {

using tavrel::model::Predicate;
using tavrel::uikit::localizedText;

namespace {

// Takes the moment's calendar date as a day in local time. The result is later than 00:00 where a
// clock change skips midnight.
QDateTime startOfDay(const QDateTime &moment)
{
    return moment.date().startOfDay();
}

} // namespace

// The session is held weakly, so the bar does not keep it alive; each use locks it and allows for
// null. The menus stay unfilled until the first node is set.
KVFilterViewController::KVFilterViewController(std::weak_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : QWidget(parent), m_session(std::move(session))
{
    setObjectName(QStringLiteral("filterBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    m_view = new KVFilterView(this);
    layout->addWidget(m_view, 1);
    // The bar shows them in this order; the walk of buttons() is another.
    const auto make = [this](const char *name) {
        // The view is the parent, so Qt deletes the buttons with it, and the view goes with the
        // bar.
        auto *button = new KVFilterButton(m_view);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_period = make("filterPeriod");
    m_category = make("filterCategory");
    m_contact = make("filterContact");
    m_tag = make("filterTag");
    m_amount = make("filterFeatures");
    // The 6 covers the top and bottom margins of 3 each: a button 24 high needs a bar of 30.
    setMinimumHeight(m_period->sizeHint().height() + 6);
}

KVFilterViewController::~KVFilterViewController()
{
    if (m_selectObserver)
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(*m_selectObserver);
}

QList<KVFilterButton *> KVFilterViewController::buttons() const
{
    return {m_period, m_amount, m_contact, m_category, m_tag};
}

void KVFilterViewController::setRepresentedObject(const tavrel::sidebar::TreeNodePtr &node)
{
    if (node == m_node)
        return;
    // reset() has to run before setUp() stores a new token, or the old observer would stay
    // registered with no token left to remove it. A null node leaves the bar reset and not
    // listening.
    if (m_node)
        reset();
    m_node = node;
    if (m_node)
        setUp();
}

std::optional<Predicate> KVFilterViewController::predicate() const
{
    QList<Predicate> chosen;
    for (KVFilterButton *button : buttons())
        if (const std::optional<Predicate> p = button->predicate())
            chosen << *p;
    // No choice gives no predicate, instead of an AND without parts.
    if (chosen.isEmpty())
        return std::nullopt;
    return Predicate::andPredicate(chosen);
}

void KVFilterViewController::reset()
{
    for (KVFilterButton *button : buttons()) {
        button->clearMenu();
        button->setRepresentedObject(std::monostate());
    }
    // The exchange empties the member, so neither a second reset() nor the destructor removes the
    // same token twice.
    if (m_selectObserver)
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(*std::exchange(m_selectObserver, std::nullopt));
}

void KVFilterViewController::setUp()
{
    using tavrel::sidebar::TreeNodeKind;
    const TreeNodeKind kind = m_node->kind();
    // Hiding affects only the display. A hidden button still gets its menu, selectFilter() can
    // still choose in it, and predicate() then counts that choice.
    m_period->setVisible(kind != TreeNodeKind::journal);
    m_category->setVisible(kind != TreeNodeKind::category);
    m_contact->setVisible(kind != TreeNodeKind::contact);
    m_tag->setVisible(kind != TreeNodeKind::tag);
    m_amount->setVisible(true);
    updateMenus();
    // Comes after the visibility and the menus, because both decide where the buttons go.
    m_view->updateLayout();
    // Becomes null when the bar is destroyed, so a late notification does nothing.
    const QPointer<KVFilterViewController> self(this);
    m_selectObserver = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_shouldSelectFilter, tavrel::foundation::QzNotificationQueue::main,
        [self](const tavrel::foundation::QzNotification &notification) {
            // canConvert() alone would also accept a type with a registered conversion; comparing
            // the type id admits only a Predicate itself.
            if (self && notification.object.canConvert<Predicate>() && notification.object.userType() == qMetaTypeId<Predicate>())
                self->selectFilter(notification.object.value<Predicate>());
        });
}

void KVFilterViewController::selectFilter(const Predicate &wanted)
{
    // The walk goes on after a match: equal filters in several buttons are all chosen, and each
    // match posts its own notification. A filter that no item carries changes nothing.
    for (KVFilterButton *button : buttons()) {
        for (QAction *item : button->items()) {
            const std::optional<Predicate> own = button->itemPredicate(item);
            if (!own || !isSamePredicate(*own, wanted))
                continue;
            // The choice is taken before the post, so a listener that reads predicate() finds it
            // there.
            button->setValueWith(item);
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeSearchString);
        }
    }
}

void KVFilterViewController::updateMenus(const QDateTime &now)
{
    updatePeriodMenu(now);
    updateRecordMenu<tavrel::model::CategorySchema>(m_category, QStringLiteral("Category"), QStringLiteral("category == %@"), false);
    updateRecordMenu<tavrel::model::ContactSchema>(m_contact, QStringLiteral("Contact"), QStringLiteral("contact == %@"), false);
    // Tags are matched through qzTagContains(), so the format stays unused.
    updateRecordMenu<tavrel::model::TagSchema>(m_tag, QStringLiteral("Tag"), QString(), true);
    updateFeaturesMenu();
}

bool KVFilterViewController::paymentDateSignificant() const
{
    // The local pointer keeps the session alive while its settings are read. Without a session or
    // settings the answer is false.
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock();
    tavrel::model::SettingsSchema *settings = session ? session->settingsShare() : nullptr;
    return settings && settings->sPaymentDateSignificant();
}

QString KVFilterViewController::periodTitle(const QDate &date, int stepMonths)
{
    // For May 2024 and a step of 3 the index is (5 - 1) / 3 = 1, the second name, followed by
    // 2024. A step without names gives an empty title, for which addItem() adds nothing.
    const QStringList names = tavrel::foundation::qzPeriodNames().value(stepMonths);
    const int index = stepMonths > 0 ? (date.month() - 1) / stepMonths : -1;
    if (index < 0 || index >= names.size())
        return {};
    return names.at(index) + QLatin1Char(' ') + QString::number(date.year());
}

void KVFilterViewController::addPeriodItems(KVFilterButton *button, QDateTime from, int stepMonths, bool significant)
{
    button->addSeparator();
    for (int i = 0; i < 4; ++i) {
        button->addItem(periodTitle(from.date(), stepMonths), tavrel::model::qzPredicateForDate(from, stepMonths, significant));
        // Goes back one period at a time: 31 May becomes 30 April, then 30 March. addMonths()
        // shortens the day where needed, so no month is skipped.
        const QDateTime earlier = from.addMonths(-stepMonths);
        if (earlier.isValid())
            from = earlier;
    }
}

void KVFilterViewController::updatePeriodMenu(const QDateTime &now)
{
    KVFilterButton *button = m_period;
    button->clearMenu();
    button->addItem(localizedText(QStringLiteral("Period")), std::nullopt);
    button->addSeparator();
    // Date arithmetic that leaves the valid range falls back to now.
    const auto orNow = [&](const QDateTime &d) { return d.isValid() ? d : now; };
    const QString between = QStringLiteral("date >= %@ AND date < %@");
    const QString since = QStringLiteral("date >= %@");
    // The upper limit is excluded, so a document dated exactly at the start of today is in Today
    // and not in Yesterday.
    button->addItem(localizedText(QStringLiteral("Today")),
                    Predicate::format(between, {startOfDay(now), startOfDay(orNow(now.addDays(1)))}));
    button->addItem(localizedText(QStringLiteral("Yesterday")),
                    Predicate::format(between, {startOfDay(orNow(now.addDays(-1))), startOfDay(now)}));
    button->addSeparator();
    // These three have no upper limit, so later dates match too. On 31 March, 30 days back starts
    // at 1 March.
    button->addItem(localizedText(QStringLiteral("30 days")), Predicate::format(since, {startOfDay(orNow(now.addDays(-30)))}));
    button->addItem(localizedText(QStringLiteral("90 days")), Predicate::format(since, {startOfDay(orNow(now.addDays(-90)))}));
    button->addItem(localizedText(QStringLiteral("12 months")), Predicate::format(since, {startOfDay(orNow(now.addYears(-1)))}));
    const bool significant = paymentDateSignificant();
    addPeriodItems(button, now, 1, significant);
    addPeriodItems(button, now, 3, significant);
    button->addSeparator();
    // The setting reaches only the months, quarters and years; the items above always compare
    // date.
    const QString key = significant ? QStringLiteral("paymentDate") : QStringLiteral("date");
    const int year = now.date().year();
    for (int i = 0; i < 3; ++i) {
        // In 2024 the items are 2024, 2023 and 2022, and 2023 ends just before 1 January 2024. A
        // year without valid limits gets a predicate that matches everything.
        const QDateTime start = QDate(year - i, 1, 1).startOfDay();
        const QDateTime end = QDate(year - i + 1, 1, 1).startOfDay();
        button->addItem(QString::number(year - i),
                        start.isValid() && end.isValid()
                            ? Predicate::format(QStringLiteral("%K >= %@ AND %K < %@"), {key, start, key, end})
                            : Predicate::truePredicate());
    }
    // Chooses the All item, added first. setValueWith() announces nothing, so filling a menu does
    // not make the list filter again.
    button->setValueWith(button->items().value(0));
}

template <class Record>
void KVFilterViewController::updateRecordMenu(KVFilterButton *button, const QString &caption, const QString &format, bool tags)
{
    button->clearMenu();
    button->addItem(localizedText(caption), std::nullopt);
    button->addSeparator();
    const std::shared_ptr<tavrel::library::LibrarySession> session = m_session.lock();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = session ? session->storeContext() : nullptr;
    // Without an open store the menu offers only All.
    if (moc) {
        QList<Record *> records = moc->template qzFetchRecords<Record>(Predicate::format(QStringLiteral("deleted_ <> TRUE")));
        // Titles that differ only in case keep the order in which they were fetched.
        std::stable_sort(records.begin(), records.end(), [](const Record *a, const Record *b) {
            return tavrel::model::predicatesupport::localizedCompare(a->title().toCaseFolded(), b->title().toCaseFolded()) < 0;
        });
        for (const Record *record : std::as_const(records)) {
            if (record->title().isEmpty() || record->uid().isEmpty())
                continue;
            // Compares by uid, so two records with the same title remain two different filters.
            button->addItem(record->title(), tags ? tavrel::model::qzTagContains(record->uid())
                                                  : Predicate::format(format, {record->uid()}));
        }
    }
    button->setValueWith(button->items().value(0));
}

void KVFilterViewController::updateFeaturesMenu()
{
    KVFilterButton *button = m_amount;
    button->clearMenu();
    button->addItem(localizedText(QStringLiteral("Features")), std::nullopt);
    // Each inner list becomes a group between separators, but the button holds one choice, so
    // Starred and Paid cannot be combined. A document with a doctype matches neither Paid nor Not
    // Paid.
    const QList<QList<std::pair<const char *, const char *>>> groups{
        {{"filter.documents", "doctype <> nil"}, {"filter.tavrel", "doctype == nil"}},
        {{"filter.credit", "credit == TRUE AND doctype == nil"}, {"filter.debit", "credit <> TRUE AND doctype == nil"}},
        {{"Starred", "star == TRUE"}, {"Not Starred", "star <> TRUE"}},
        {{"Paid", "(paymentDate <> nil AND doctype == nil)"}, {"Not Paid/filter", "(paymentDate == nil AND doctype == nil)"}},
        {{"Confirmed", "confirmed == TRUE"}, {"Not Confirmed", "confirmed <> TRUE"}},
    };
    for (const auto &group : groups) {
        button->addSeparator();
        for (const auto &[title, format] : group)
            button->addItem(localizedText(QString::fromLatin1(title)), Predicate::format(QString::fromLatin1(format)));
    }
    button->setValueWith(button->items().value(0));
}

} // namespace tavrel::documents::ui
