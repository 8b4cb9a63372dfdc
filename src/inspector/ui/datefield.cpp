#include "inspector/ui/datefield.h"

#include "inspector/inspectoredits.h"

#include "foundation/qzstrings.h"
#include "uikit/textfields.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::inspector::ui {

namespace {

QString lc(const QString &key)
{
    return tavrel::foundation::qzLocalized(key);
}

} // namespace

KVDateField::KVDateField(QWidget *parent, Opening opening)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)), m_opening(opening)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("▾"));
    m_button->setAccessibleName(QStringLiteral("calendar"));
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (m_edit->isModified()) {
            m_edit->setModified(false);
            emit textTyped(m_edit->text());
        }
    });
    connect(m_button, &QToolButton::clicked, this, [this] { isPopoverShown() ? closePopover() : showPopover(); });
}

QWidget *KVDateField::popover()
{
    if (!m_popup) {
        // Beside the field without taking the keys from it: they go on
        // stepping and typing the day while the calendar is open.
        m_popup = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        m_popup->setAttribute(Qt::WA_ShowWithoutActivating);
        m_popup->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(4, 4, 4, 4);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setLocale(m_locale);
        m_calendar->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_calendar);
        auto *buttons = new QHBoxLayout;
        if (m_opening == Opening::today) {
            m_documentDate = new QPushButton(lc(QStringLiteral("Document Date")), m_popup);
            m_documentDate->setFocusPolicy(Qt::NoFocus);
            m_documentDate->setEnabled(m_documentDay.has_value());
            buttons->addWidget(m_documentDate);
            connect(m_documentDate, &QPushButton::clicked, this, [this] {
                if (m_documentDay && !m_edit->isReadOnly()) {
                    closePopover();
                    emit dayPicked(*m_documentDay);
                }
            });
        }
        buttons->addStretch(1);
        m_today = new QPushButton(lc(QStringLiteral("Today")), m_popup);
        m_today->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(m_today);
        layout->addLayout(buttons);
        connect(m_today, &QPushButton::clicked, this, [this] {
            closePopover();
            if (!m_edit->isReadOnly())
                emit dayPicked(QDate::currentDate());
        });
        connect(m_calendar, &QCalendarWidget::clicked, this, &KVDateField::pick);
    }
    return m_popup;
}

QCalendarWidget *KVDateField::calendar()
{
    popover();
    return m_calendar;
}

QPushButton *KVDateField::todayButton()
{
    popover();
    return m_today;
}

QPushButton *KVDateField::documentDateButton()
{
    popover();
    return m_documentDate;
}

bool KVDateField::isPopoverShown() const
{
    return m_popup && m_popup->isVisible();
}

void KVDateField::showPopover()
{
    if (m_edit->isReadOnly())
        return;
    popover();
    m_openedOn = m_opening == Opening::today ? QDate::currentDate() : m_day.value_or(QDate::currentDate());
    m_calendar->setSelectedDate(*m_openedOn);
    if (m_documentDate)
        m_documentDate->setEnabled(m_documentDay.has_value());
    m_popup->adjustSize();
    // To the right of the field; where the window ends there, below it,
    // flush with its right edge.
    QPoint at = mapToGlobal(QPoint(width(), 0));
    const QRect inWindow = window()->frameGeometry();
    if (at.x() + m_popup->width() > inWindow.right())
        at = mapToGlobal(QPoint(width() - m_popup->width(), height()));
    m_popup->move(at);
    m_popup->show();
}

void KVDateField::closePopover()
{

    if (m_popup)
        m_popup->hide();
}

void KVDateField::pick(const QDate &day)
{
    if (m_edit->isReadOnly() || !day.isValid())
        return;
    // The day the calendar opened on, picked again, is no choice yet: the
    // shown day stays and so does the calendar. A payment day opens on
    // today, so today is always taken there.
    if (m_opening == Opening::shownDay && day == m_openedOn.value_or(m_day.value_or(QDate::currentDate())))
        return;
    closePopover();
    emit dayPicked(day);
}

void KVDateField::setDocumentDay(const std::optional<QDate> &day)
{
    m_documentDay = day;
    if (m_documentDate)
        m_documentDate->setEnabled(day.has_value());
}

bool KVDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // The click that gives the field the keys opens the calendar; the same
    // click goes on to place the caret. In the active window the field has
    // the keys before it sees the press; in another the press comes first.
    case QEvent::FocusIn:
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            showPopover();
        break;
    case QEvent::MouseButtonPress:
        if (!window()->isActiveWindow())
            showPopover();
        break;
    case QEvent::FocusOut:
        // Another field took the keys; the program going to the background leaves it.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            closePopover();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && isPopoverShown()) {
            closePopover();
            return true;
        }
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
            break;
        const int sign = key->key() == Qt::Key_Up ? 1 : -1;
        const Qt::KeyboardModifiers held = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
        if (held == Qt::NoModifier)
            step(sign, 0, 0);
        else if (held == Qt::AltModifier)
            step(0, sign, 0);
        else if (held == Qt::ControlModifier || held == Qt::MetaModifier)
            step(0, 0, sign);
        else
            break;
        // Handled even when nothing moved: these keys never move the caret here.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KVDateField::step(int days, int months, int years)
{
    if (m_edit->isReadOnly())
        return;
    // From the typed day, else the field's day, else today; a month from the
    // 31st lands on the last day of a shorter month.
    const QDate from = readTypedDay(m_edit->text(), m_locale).value_or(m_day.value_or(QDate::currentDate()));
    QDate to = from.addYears(years).addMonths(months).addDays(days);
    if (!to.isValid())
        to = from;
    // Typed, as the user would have: taken when the field is left.
    m_edit->selectAll();
    m_edit->insert(m_locale.toString(to, QLocale::ShortFormat));
    m_edit->selectAll();
}

void KVDateField::setLocale(const QLocale &locale)
{
    m_locale = locale;
    if (m_calendar)
        m_calendar->setLocale(locale);
}

void KVDateField::setDay(const std::optional<QDate> &day)
{
    setMarked(false);
    m_day = day;
    m_edit->setText(day ? m_locale.toString(*day, QLocale::ShortFormat) : QString());
    m_edit->setModified(false);
    if (day && m_calendar)
        m_calendar->setSelectedDate(*day);
}

void KVDateField::setReadOnly(bool readOnly)
{
    uikit::setFieldLocked(m_edit, readOnly);
    m_button->setEnabled(!readOnly);
    if (readOnly)
        closePopover();
}

void KVDateField::setMarked(bool marked)
{
    m_marked = marked;
    m_edit->setStyleSheet(marked ? QStringLiteral("QLineEdit { border: 2px solid #d0342c; }") : QString());
    m_edit->setToolTip(marked ? QStringLiteral("?") : QString());
}

} // namespace tavrel::inspector::ui
