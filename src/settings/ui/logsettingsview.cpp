#include "settings/ui/logsettingsview.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "library/librarysession.h"
#include "settings/ui/settingshelp.h"
#include "storage/libraryverification.h"
#include "uikit/localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tavrel::settings::ui {

using tavrel::foundation::UserLogEntry;
using tavrel::foundation::UserLogLevel;
using tavrel::uikit::localizedText;

namespace {

struct FilterRow
{
    UserLogFilter filter;
    const char *raw;
    const char *labelKey;
    std::optional<UserLogLevel> minimum;
};

const std::array<FilterRow, 3> &filters()
{
    static const std::array<FilterRow, 3> all{{{UserLogFilter::all, "all", "s.log.filter.all", std::nullopt},
                                               {UserLogFilter::warnAndError, "warnAndError", "s.log.filter.warnError", UserLogLevel::warn},
                                               {UserLogFilter::errorOnly, "errorOnly", "s.log.filter.error", UserLogLevel::error}}};
    return all;
}

const FilterRow &rowOf(UserLogFilter filter) { return filters()[std::size_t(filter)]; }

} // namespace

QString userLogFilterRawValue(UserLogFilter filter) { return QString::fromLatin1(rowOf(filter).raw); }

std::optional<UserLogFilter> userLogFilterFromRawValue(const QString &raw)
{
    for (const FilterRow &row : filters())
        if (raw == QLatin1String(row.raw))
            return row.filter;
    return std::nullopt;
}

QString userLogFilterLabel(UserLogFilter filter) { return localizedText(QString::fromLatin1(rowOf(filter).labelKey)); }

std::optional<UserLogLevel> userLogFilterMinimumLevel(UserLogFilter filter) { return rowOf(filter).minimum; }

namespace {

// The time with its seconds, as the locale writes it, without a zone.
QString mediumTime(const QLocale &locale, const QTime &time)
{
    return locale.toString(time, locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed());
}

} // namespace

QStringList userLogTimeStamps(const std::vector<UserLogEntry> &entries, const QLocale &locale)
{
    QStringList stamps;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QDateTime at = entries[i].date.toLocalTime();
        const bool sameDay = i > 0 && entries[i - 1].date.toLocalTime().date() == at.date();
        stamps << (sameDay ? mediumTime(locale, at.time())
                           : locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') + mediumTime(locale, at.time()));
    }
    return stamps;
}

LogSettingsView::LogSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session,
                                 std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent)
    : QWidget(parent), m_session(session), m_filter(new QComboBox),
      m_clear(new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), localizedText(QStringLiteral("s.log.clear")))),
      m_verify(new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), localizedText(QStringLiteral("s.log.verify")))),
      m_support(new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxQuestion), localizedText(QStringLiteral("s.log.support")))),
      m_list(new QListWidget), m_empty(new QLabel(localizedText(QStringLiteral("s.log.empty"))))
{
    setObjectName(QStringLiteral("logSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *root = new QVBoxLayout(body);
    root->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(titledSection(QStringLiteral("s.log.header"), "logs", body, std::move(links)), 1);
    auto *actions = new QHBoxLayout;
    m_verify->setObjectName(QStringLiteral("logVerify"));
    actions->addWidget(m_verify);
    m_support->setObjectName(QStringLiteral("logSupport"));
    actions->addWidget(m_support);
    actions->addStretch();
    root->addLayout(actions);
    auto *filterRow = new QHBoxLayout;
    m_filter->setObjectName(QStringLiteral("logFilter"));
    m_filter->setAccessibleName(localizedText(QStringLiteral("s.log.filter")));
    m_filter->setMaximumWidth(300);
    for (const FilterRow &row : filters())
        m_filter->addItem(userLogFilterLabel(row.filter));
    filterRow->addWidget(m_filter);
    filterRow->addStretch();
    m_clear->setObjectName(QStringLiteral("logClear"));
    filterRow->addWidget(m_clear);
    root->addLayout(filterRow);
    m_list->setObjectName(QStringLiteral("libraryLog"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setWordWrap(true);
    root->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("logEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(0, 40, 0, 40);
    root->addWidget(m_empty);
    connect(m_filter, &QComboBox::currentIndexChanged, this, &LogSettingsView::refresh);
    // Every line goes, also those the filter hides; no question first.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (const auto held = m_session.lock(); held && held->userLog())
            held->userLog()->clear();
    });
    connect(m_verify, &QPushButton::clicked, this, &LogSettingsView::verify);
    connect(m_support, &QPushButton::clicked, this, [this] {
        if (m_contactSupport)
            m_contactSupport();
    });
    if (tavrel::foundation::UserLogStore *log = session ? session->userLog() : nullptr)
        connect(log, &tavrel::foundation::UserLogStore::changed, this, &LogSettingsView::refresh);
    refresh();
}

UserLogFilter LogSettingsView::selectedFilter() const { return UserLogFilter(std::max(0, m_filter->currentIndex())); }

void LogSettingsView::verify()
{
    const auto held = m_session.lock();
    const auto library = held ? held->library() : nullptr;
    tavrel::import::ImportModules *modules = library ? tavrel::import::ImportModules::of(*library) : nullptr;
    if (!modules)
        return;
    // The check reads every file of the library, off the main thread, on the
    // library's import queue: closing the library waits for that queue (and
    // turns the event loop meanwhile), so a check under way neither outlives
    // the library nor holds up the main thread it may need. It holds the
    // library weakly and reports through the log.
    modules->importModule().importQueue().addOperation(
        [library = std::weak_ptr(library), storage = held->storage()] {
            if (!library.expired())
                tavrel::storage::verifyLibraryIntegrity(storage);
        });
}

void LogSettingsView::setContactSupport(std::function<void()> contactSupport)
{
    m_contactSupport = std::move(contactSupport);
}

void LogSettingsView::refresh()
{
    const auto held = m_session.lock();
    const tavrel::foundation::UserLogStore *log = held ? held->userLog() : nullptr;
    const std::vector<UserLogEntry> entries =
        log ? log->entries(userLogFilterMinimumLevel(selectedFilter())) : std::vector<UserLogEntry>();
    m_clear->setEnabled(log && !log->entries().empty());
    m_empty->setVisible(entries.empty());
    m_list->setVisible(!entries.empty());
    // The log mostly grows by a line at a time (an import writes one per
    // file): the lines already listed stay and only the new ones are added,
    // instead of every line being listed and translated again.
    std::size_t kept = 0;
    if (m_shownFilter == selectedFilter() && m_shownIds.size() <= entries.size()
        && std::equal(m_shownIds.begin(), m_shownIds.end(), entries.begin(),
                      [](const QUuid &id, const UserLogEntry &entry) { return id == entry.id; }))
        kept = m_shownIds.size();
    if (kept == 0) {
        m_list->clear();
        m_shownIds.clear();
    }
    m_shownFilter = selectedFilter();
    if (kept == entries.size())
        return;
    // A line's stamp depends on the one before it (the date shows once a
    // day), so the last listed line goes with the new ones and its stamp is
    // left out.
    const std::size_t from = kept > 0 ? kept - 1 : 0;
    const QStringList stamps =
        userLogTimeStamps(std::vector<UserLogEntry>(entries.begin() + std::ptrdiff_t(from), entries.end()), QLocale());
    for (std::size_t i = kept; i < entries.size(); ++i) {
        const UserLogEntry &entry = entries[i];
        // The log keeps the lines as written; the user reads them in the
        // language of the window.
        auto *item = new QListWidgetItem(stamps[int(i - from)] + QStringLiteral("   ") + tavrel::uikit::localizedMessage(entry.message));
        switch (entry.level) {
        case UserLogLevel::info:
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
            break;
        case UserLogLevel::warn:
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setBackground(QColor(255, 165, 0, 26));
            break;
        case UserLogLevel::error:
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
            item->setBackground(QColor(255, 0, 0, 26));
            break;
        }
        if (entry.userInfo.typeId() == QMetaType::QUrl)
            item->setToolTip(entry.userInfo.toUrl().toString());
        m_list->addItem(item);
        m_shownIds.push_back(entry.id);
    }
}

} // namespace tavrel::settings::ui
