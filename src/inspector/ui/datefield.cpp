#include "inspector/ui/datefield.h"

#include "uikit/textfields.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::inspector::ui {

KVDateField::KVDateField(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("▾"));
    m_button->setAccessibleName(QStringLiteral("calendar"));
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (m_edit->isModified()) {
            m_edit->setModified(false);
            emit textTyped(m_edit->text());
        }
    });
    connect(m_button, &QToolButton::clicked, this, [this] {
        calendar();
        m_popup->move(mapToGlobal(QPoint(0, height())));
        m_popup->show();
    });
}

QCalendarWidget *KVDateField::calendar()
{
    if (!m_calendar) {
        m_popup = new QWidget(this, Qt::Popup);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(2, 2, 2, 2);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setLocale(m_locale);
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &day) {
            m_popup->hide();
            emit dayPicked(day);
        });
    }
    return m_calendar;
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
    m_edit->setText(day ? m_locale.toString(*day, QLocale::ShortFormat) : QString());
    m_edit->setModified(false);
    if (day)
        calendar()->setSelectedDate(*day);
}

void KVDateField::setReadOnly(bool readOnly)
{
    uikit::setFieldLocked(m_edit, readOnly);
    m_button->setEnabled(!readOnly);
}

void KVDateField::setMarked(bool marked)
{
    m_marked = marked;
    m_edit->setStyleSheet(marked ? QStringLiteral("QLineEdit { border: 2px solid #d0342c; }") : QString());
    m_edit->setToolTip(marked ? QStringLiteral("?") : QString());
}

} // namespace tavrel::inspector::ui
