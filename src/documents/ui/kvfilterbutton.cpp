/*
 * Provides a bar of filter buttons, each opening a menu in which one entry is chosen. A choice is
 * a predicate, the title of the entry that stands for all, or nothing yet, and predicate() has a
 * value only for the first. Picking an entry stores the choice, rewrites the caption, has the bar
 * lay its children out again and posts that the search changed.
 */
#include "documents/ui/kvfilterbutton.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "uikit/localization.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace tavrel::documents::ui {

// Compares the written form, so equal conditions built separately match, while the same condition
// phrased differently does not.
bool isSamePredicate(const tavrel::model::Predicate &a, const tavrel::model::Predicate &b)
{
    return a.isValid() == b.isValid() && a.predicateFormat() == b.predicateFormat();
}

KVFilterButton::KVFilterButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    // The menu opens on the press, as a pop-up button's does; a click does not toggle.
    connect(this, &QPushButton::pressed, this, &KVFilterButton::popUpMenu);
    // A checkable button toggles itself before clicked is sent, so the state is put back to
    // whether a predicate is chosen.
    connect(this, &QPushButton::clicked, this, [this] { setChecked(predicate().has_value()); });
    clearMenu();
}

KVFilterButton::~KVFilterButton()
{
    m_choice = std::monostate();
}

std::optional<tavrel::model::Predicate> KVFilterButton::predicate() const
{
    if (const auto *p = std::get_if<tavrel::model::Predicate>(&m_choice))
        return *p;
    return std::nullopt;
}

void KVFilterButton::clearMenu()
{
    // The keys are actions of the old menu and go with it. The choice stays, so predicate()
    // answers as before until another entry is set.
    m_predicates.clear();
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(objectName() + QStringLiteral("Menu"));
    connect(m_menu, &QMenu::aboutToShow, this, &KVFilterButton::validateMenuItems);
}

QAction *KVFilterButton::addItem(const QString &title, const std::optional<tavrel::model::Predicate> &predicate)
{
    if (title.isEmpty())
        return nullptr;
    // Without a predicate the entry reads All and its title is kept as data for the caption: the
    // title Year gives an entry All and, once picked, a button reading Year.
    QAction *item = m_menu->addAction(predicate ? title : uikit::localizedText(QStringLiteral("All")));
    item->setCheckable(true);
    if (predicate)
        m_predicates.insert(item, *predicate);
    else
        item->setData(title);
    connect(item, &QAction::triggered, this, [this, item] { doSetValue(item); });
    return item;
}

void KVFilterButton::addSeparator()
{
    m_menu->addSeparator();
}

std::optional<tavrel::model::Predicate> KVFilterButton::itemPredicate(const QAction *item) const
{
    const auto found = m_predicates.constFind(item);
    if (found == m_predicates.constEnd())
        return std::nullopt;
    return *found;
}

QList<QAction *> KVFilterButton::items() const
{
    QList<QAction *> out;
    for (QAction *action : m_menu->actions())
        if (!action->isSeparator())
            out << action;
    return out;
}

// Sets the value without posting, which doSetValue adds for a pick in the menu. Null, a separator
// or an item of another menu changes nothing.
bool KVFilterButton::setValueWith(QAction *item)
{
    if (!item || !m_menu->actions().contains(item) || item->isSeparator())
        return false;
    QString caption = item->text();
    if (const std::optional<tavrel::model::Predicate> p = itemPredicate(item))
        m_choice = *p;
    else if (item->data().typeId() == QMetaType::QString)
        m_choice = item->data().toString();
    else
        m_choice = std::monostate();
    if (const auto *text = std::get_if<QString>(&m_choice))
        caption = *text;
    setChecked(predicate().has_value());
    setText(caption + QStringLiteral(" \u25BE"));
    if (auto *view = qobject_cast<KVFilterView *>(parentWidget()))
        view->updateLayout();
    return true;
}

void KVFilterButton::doSetValue(QAction *item)
{
    if (setValueWith(item))
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeSearchString);
}

void KVFilterButton::validateMenuItems()
{
    const std::optional<tavrel::model::Predicate> chosen = predicate();
    const bool nothing = std::holds_alternative<std::monostate>(m_choice);
    for (QAction *item : items()) {
        const std::optional<tavrel::model::Predicate> own = itemPredicate(item);
        // Compared by content, because a choice can outlast the menu it was picked from.
        if (chosen)
            item->setChecked(own && isSamePredicate(*own, *chosen));
        else
            item->setChecked(nothing && item->data().typeId() == QMetaType::QString);
    }
}

void KVFilterButton::popUpMenu()
{
    if (!isEnabled() || m_menu->isEmpty())
        return;
    // exec returns only once the menu is closed, so the pressed look is held by hand until then.
    setDown(true);
    m_menu->exec(mapToGlobal(QPoint(0, height() + 6)));
    setDown(false);
    setChecked(predicate().has_value());
}

KVFilterView::KVFilterView(QWidget *parent) : QWidget(parent) {}

void KVFilterView::updateLayout()
{
    double x = 0;
    for (QObject *child : children()) {
        auto *view = qobject_cast<QWidget *>(child);
        // Unlike isVisible, isHidden does not depend on the parent being shown, so the bar can be
        // laid out before it appears.
        if (!view || view->isHidden())
            continue;
        if (qobject_cast<QAbstractButton *>(view))
            view->resize(view->sizeHint().width(), height() > 0 ? height() : view->sizeHint().height());
        view->move(int(x), 0);
        x = std::round(x + view->width() + 6);
    }
    updateGeometry();
}

QSize KVFilterView::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QObject *child : children()) {
        if (auto *view = qobject_cast<QWidget *>(child); view && !view->isHidden()) {
            // The gap is counted after the last child too: hints of 80 and 50 give a width of 142.
            width += view->sizeHint().width() + 6;
            height = std::max(height, view->sizeHint().height());
        }
    }
    return {width, height};
}

void KVFilterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

} // namespace tavrel::documents::ui
