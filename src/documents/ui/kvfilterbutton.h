#pragma once

#include <QHash>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

#include "model/predicates/predicate.h"

class QAction;
class QMenu;

namespace tavrel::documents::ui {

// Filters are told apart by what they select: two predicates made from the
// same format with equal arguments are the same filter.
bool isSamePredicate(const tavrel::model::Predicate &a, const tavrel::model::Predicate &b);

// A button of the filter bar: pops up its own menu below itself and keeps
// the item chosen last. Each item carries a predicate, or (the All item) the
// button's caption, which means no filter. Main thread.
class KVFilterButton : public QPushButton
{
    Q_OBJECT

public:
    // Nothing chosen since the menu was cleared, the caption (All), or a filter.
    using Choice = std::variant<std::monostate, QString, tavrel::model::Predicate>;

    explicit KVFilterButton(QWidget *parent = nullptr);
    ~KVFilterButton() override;

    const Choice &representedObject() const { return m_choice; }
    void setRepresentedObject(const Choice &choice) { m_choice = choice; }
    std::optional<tavrel::model::Predicate> predicate() const;

    QMenu *filterMenu() const { return m_menu; }
    void clearMenu();
    // Nothing for an empty title. Without a predicate the item is the All
    // item, titled "All", and title is the button's caption.
    QAction *addItem(const QString &title, const std::optional<tavrel::model::Predicate> &predicate);
    void addSeparator();
    // The filter an item carries, if it is one of this button's.
    std::optional<tavrel::model::Predicate> itemPredicate(const QAction *item) const;
    QList<QAction *> items() const;

    // Takes the item as the button's choice; announces nothing. False for
    // anything that is not one of the menu's items.
    bool setValueWith(QAction *item);
    // The user's choice: taken, then the list is told to filter again.
    void doSetValue(QAction *item);
    // Check marks: on the chosen filter's items, or on All while nothing is chosen.
    void validateMenuItems();
    void popUpMenu();

private:
    Choice m_choice;
    QMenu *m_menu = nullptr;
    QHash<const QAction *, tavrel::model::Predicate> m_predicates;
};

// The bar's container: lines up the visible buttons from the left, each as
// wide as its title, six points apart, so that a hidden button or a longer
// title leaves no gap.
class KVFilterView : public QWidget
{
    Q_OBJECT

public:
    explicit KVFilterView(QWidget *parent = nullptr);
    void updateLayout();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace tavrel::documents::ui
