#pragma once

#include "foundation/userlog.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::settings::ui {

// Which lines of the user log are listed, in the order of the filter.
enum class UserLogFilter { all, warnAndError, errorOnly };
QString userLogFilterRawValue(UserLogFilter filter);
std::optional<UserLogFilter> userLogFilterFromRawValue(const QString &raw);
QString userLogFilterLabel(UserLogFilter filter);
std::optional<tavrel::foundation::UserLogLevel> userLogFilterMinimumLevel(UserLogFilter filter);

// The time stamps of the listed lines: the date with the time on the first
// line of each day of the list, the time alone on the lines below it.
QStringList userLogTimeStamps(const std::vector<tavrel::foundation::UserLogEntry> &entries, const QLocale &locale);

// The log tab: the library's user log, filtered by level, cleared, and the
// verification of the library whose findings arrive as new lines.
class LogSettingsView : public QWidget
{
    Q_OBJECT

public:
    // With links, the tab's title opens the help's page on the log.
    explicit LogSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session,
                             std::shared_ptr<const tavrel::foundation::QzURLOpener> links = nullptr, QWidget *parent = nullptr);

    QComboBox *filterPicker() const { return m_filter; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *supportButton() const { return m_support; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    UserLogFilter selectedFilter() const;
    // Queues the library's verification on its import queue; its report
    // lines come back through the log. Nothing without an import queue.
    void verify();
    // What "Contact Support" does: the shell collects the support package
    // with the application's log files. Without one the button does nothing.
    void setContactSupport(std::function<void()> contactSupport);

private:
    void refresh();

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    QComboBox *m_filter;
    QPushButton *m_clear;
    QPushButton *m_verify;
    QPushButton *m_support;
    std::function<void()> m_contactSupport;
    QListWidget *m_list;
    QLabel *m_empty;
    // The lines the list shows, in its order, and the filter they passed.
    std::vector<QUuid> m_shownIds;
    std::optional<UserLogFilter> m_shownFilter;
};

} // namespace tavrel::settings::ui
