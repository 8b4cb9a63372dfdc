#pragma once

#include <QDate>
#include <QLocale>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavrel::inspector::ui {

// A short date typed or picked from a calendar. Both end in dayChosen: a
// picked day is the same edit as a typed one. A typo keeps the text and
// marks the field instead of clearing the day.
//
// The keys step the shown day without leaving the field: Up and Down by a
// day, with Alt by a month, with Ctrl by a year; the whole new text is then
// selected and taken when the field is left. The first click into the field
// opens the calendar beside it, which leaves the keys to the field. A
// read-only field (a locked document) neither steps nor opens.
class KVDateField : public QWidget
{
    Q_OBJECT

public:
    // What the calendar shows when it opens: the field's day (today without
    // one), or always today (the payment date, which is mostly today).
    enum class Opening { shownDay, today };

    explicit KVDateField(QWidget *parent = nullptr, Opening opening = Opening::shownDay);
    void setLocale(const QLocale &locale);
    void setDay(const std::optional<QDate> &day);
    std::optional<QDate> day() const { return m_day; }
    void setReadOnly(bool readOnly);
    // The field shows that its text is no day.
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }
    // The calendar popover, made on first use.
    QCalendarWidget *calendar();
    QWidget *popover();
    bool isPopoverShown() const;
    void showPopover();
    void closePopover();
    // The popover's "Today" button, and, for a field that opens on today
    // (the payment date's), its "Document Date" button, on while the
    // document has a day.
    QPushButton *todayButton();
    QPushButton *documentDateButton();
    void setDocumentDay(const std::optional<QDate> &day);

signals:
    void textTyped(const QString &text);
    void dayPicked(const QDate &day);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int days, int months, int years);
    void pick(const QDate &day);

    QLineEdit *m_edit;
    QToolButton *m_button;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QPushButton *m_today = nullptr;
    QPushButton *m_documentDate = nullptr;
    QLocale m_locale;
    Opening m_opening;
    std::optional<QDate> m_day;
    std::optional<QDate> m_documentDay;
    // The day the calendar showed when it opened: picking it again changes nothing.
    std::optional<QDate> m_openedOn;
    bool m_marked = false;
};

} // namespace tavrel::inspector::ui
