#pragma once

#include "foundation/notificationcenter.h"
#include "model/predicates/predicate.h"
#include "sidebar/kvtreeobject.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(tavrel::model::Predicate)

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::documents::ui {

class KVFilterButton;
class KVFilterView;

// The filter bar of the document list: Period, Category, Contact, Tag and
// Features, each a pop-up of ready-made predicates. Its predicate is the AND
// of the buttons' choices; a choice announces qz_didChangeSearchString, on
// which the list filters again. Any part may choose a filter by posting
// qz_shouldSelectFilter with a predicate. Nothing of the bar is kept: every
// new node starts with all buttons at All. Main thread.
class KVFilterViewController : public QWidget
{
    Q_OBJECT

public:
    explicit KVFilterViewController(std::weak_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    ~KVFilterViewController() override;

    // The node whose documents the list shows. The same node again changes
    // nothing (the user's choices stay); another resets the bar and builds
    // its menus from the records of this moment.
    void setRepresentedObject(const tavrel::sidebar::TreeNodePtr &node);
    const tavrel::sidebar::TreeNodePtr &representedObject() const { return m_node; }

    // Nothing while every button is at All.
    std::optional<tavrel::model::Predicate> predicate() const;
    // Chooses, in every button, the items that carry this predicate.
    void selectFilter(const tavrel::model::Predicate &predicate);

    // In the order the bar is walked: period, features, contact, category, tag.
    QList<KVFilterButton *> buttons() const;
    KVFilterButton *buttonPeriod() const { return m_period; }
    KVFilterButton *buttonCategory() const { return m_category; }
    KVFilterButton *buttonContact() const { return m_contact; }
    KVFilterButton *buttonTag() const { return m_tag; }
    KVFilterButton *buttonAmount() const { return m_amount; }
    KVFilterView *filterView() const { return m_view; }

    // The menus, built from now (the tests give a fixed moment).
    void updateMenus(const QDateTime &now = QDateTime::currentDateTime());
    static QString periodTitle(const QDate &date, int stepMonths);

private:
    void reset();
    void setUp();
    void updatePeriodMenu(const QDateTime &now);
    void addPeriodItems(KVFilterButton *button, QDateTime from, int stepMonths, bool paymentDateSignificant);
    template <class Record>
    void updateRecordMenu(KVFilterButton *button, const QString &caption, const QString &format, bool tags);
    void updateFeaturesMenu();
    bool paymentDateSignificant() const;

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    tavrel::sidebar::TreeNodePtr m_node;
    KVFilterView *m_view = nullptr;
    KVFilterButton *m_period = nullptr;
    KVFilterButton *m_category = nullptr;
    KVFilterButton *m_contact = nullptr;
    KVFilterButton *m_tag = nullptr;
    KVFilterButton *m_amount = nullptr;
    std::optional<tavrel::foundation::QzNotificationCenter::Token> m_selectObserver;
};

} // namespace tavrel::documents::ui
