#pragma once

#include <QDate>
#include <QLocale>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace tavrel::inspector::ui {

// A short date typed or picked from a calendar. Both end in dayChosen: a
// picked day is the same edit as a typed one. A typo keeps the text and
// marks the field instead of clearing the day.
class KVDateField : public QWidget
{
    Q_OBJECT

public:
    explicit KVDateField(QWidget *parent = nullptr);
    void setLocale(const QLocale &locale);
    void setDay(const std::optional<QDate> &day);
    void setReadOnly(bool readOnly);
    // The field shows that its text is no day.
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }
    // The calendar popup, made on first use.
    QCalendarWidget *calendar();

signals:
    void textTyped(const QString &text);
    void dayPicked(const QDate &day);

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLocale m_locale;
    bool m_marked = false;
};

} // namespace tavrel::inspector::ui
