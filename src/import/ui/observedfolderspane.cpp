/*
 * Shows the active source records of a library as rows of a list and turns clicks into edits of
 * those records. The list keeps no record pointers: each item carries its record's uid under
 * Qt::UserRole, and an action on a record looks it up again through context(), so a closed session
 * or a vanished record leads to no edit. Adding and removing end in reload(), which rebuilds the
 * rows and restores the selection by uid. Between showEvent and hideEvent an observer, held by its
 * token in m_folderUpdates, triggers the same reload.
 */
#include "import/ui/observedfolderspane.h"

#include "import/folders/kvsources.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/qzfiles.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/sourceschema.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::import {

namespace {

// Falls back to the English text when the string tables hold nothing for the key, so a missing
// translation shows English instead of an empty label.
QString text(const QString &key, const QString &english)
{
    return tavrel::uikit::localizedString(key).value_or(english);
}

// An absent name compares unequal to both literals and gets the plain folder icon, as does an
// unknown name. Each theme lookup carries the style's folder icon as fallback, for desktops whose
// icon theme lacks the name.
QIcon imageFor(const std::optional<QString> &name)
{
    const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    if (name == QLatin1String("Mail"))
        return QIcon::fromTheme(QStringLiteral("mail-message"), folder);
    if (name == QLatin1String("Files"))
        return QIcon::fromTheme(QStringLiteral("folder-documents"), folder);
    return QIcon::fromTheme(QStringLiteral("folder"), folder);
}

// The title is a bare sign such as "+", so the accessible name doubles as the tooltip and tells
// screen readers and mouse users what the button does.
QToolButton *toolButton(const QString &title, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

ObservedFoldersPane::ObservedFoldersPane(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                         SourcesProvider sources, QWidget *parent)
    : QWidget(parent), m_session(session), m_sources(std::move(sources))
{
    m_chooser = [](QWidget *owner) -> std::optional<QUrl> {
        const QString folder =
            QFileDialog::getExistingDirectory(owner, text(QStringLiteral("source.choose"), QStringLiteral("Observe Folder")),
                                              tavrel::foundation::qzDocumentsFolder());
        if (folder.isEmpty())
            return std::nullopt;
        return QUrl::fromLocalFile(folder);
    };
    m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };

    auto *intro = new QLabel(text(QStringLiteral("source.intro"),
                                  QStringLiteral("Files saved into these folders on this computer are imported "
                                                 "into the library.")),
                             this);
    intro->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(text(QStringLiteral("source.list"), QStringLiteral("Observed folders")));
    m_list->setUniformItemSizes(false);
    m_add = toolButton(QStringLiteral("+"), text(QStringLiteral("source.add"), QStringLiteral("Add folder")), this);
    m_remove = toolButton(QStringLiteral("−"), text(QStringLiteral("source.remove"), QStringLiteral("Remove folder")), this);
    m_help = toolButton(QStringLiteral("?"), text(QStringLiteral("source.help"), QStringLiteral("Help on observed folders")), this);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_add, &QToolButton::clicked, this, &ObservedFoldersPane::doAddSource);
    connect(m_remove, &QToolButton::clicked, this, &ObservedFoldersPane::doRemoveSource);
    connect(m_help, &QToolButton::clicked, this, &ObservedFoldersPane::doOpenHelp);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ObservedFoldersPane::doDoubleClick);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ObservedFoldersPane::updateButtons);
    reload();
}

// The base destructor no longer reaches this class's hideEvent, so a pane destroyed while visible
// has to remove its observer here.
ObservedFoldersPane::~ObservedFoldersPane()
{
    if (m_folderUpdates)
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(m_folderUpdates);
}

void ObservedFoldersPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A set token means the observer is already registered; a second show event without a hide in
    // between must not register another.
    if (m_folderUpdates)
        return;
    // While visible only: files reported by a folder may change what the
    // list shows (its delete-after-import offer).
    QPointer<ObservedFoldersPane> self(this);
    m_folderUpdates = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_willUpdateWatchedFoldersList, tavrel::foundation::QzNotificationQueue::main,
        [self](const tavrel::foundation::QzNotification &) {
            if (self)
                self->reload();
        });
    // Catches up with changes made while the pane was hidden and no observer was listening.
    reload();
}

void ObservedFoldersPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_folderUpdates)
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(m_folderUpdates);
    // An empty token lets the next showEvent register again and keeps the destructor from removing
    // the observer twice.
    m_folderUpdates.reset();
}

// Rebuilds the list from the records. The uids of the selected rows are collected before clear()
// deletes the items, and are matched against the new ones; a uid whose record is gone simply
// matches nothing. With no open session the list stays empty.
void ObservedFoldersPane::reload()
{
    QStringList selected;
    for (const QListWidgetItem *item : m_list->selectedItems())
        selected.append(item->data(Qt::UserRole).toString());
    m_list->clear();
    if (const auto moc = context()) {
        QList<tavrel::model::SourceSchema *> sources = tavrel::model::SourceSchema::qzAllActiveWithMoc(moc);
        std::sort(sources.begin(), sources.end(), [](const auto *a, const auto *b) {
            return QString::localeAwareCompare(a->title(), b->title()) < 0;
        });
        for (tavrel::model::SourceSchema *source : sources) {
            auto *item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, source->uid());
            // The item has no text of its own, as the row widget draws the title, so assistive
            // tools get it from this role.
            item->setData(Qt::AccessibleTextRole, source->title());
            QWidget *row = makeRow(*source);
            // An item widget does not size its item; without this hint the row would not get the
            // height of its contents.
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
            item->setSelected(selected.contains(source->uid()));
        }
    }
    updateButtons();
}

// Returns a row without a parent; setItemWidget in reload hands it to the list, which deletes it
// with its item. The handlers capture the uid, not the reference to the record, because the record
// may be gone by the time of a click.
QWidget *ObservedFoldersPane::makeRow(tavrel::model::SourceSchema &source)
{
    auto *row = new QWidget;
    auto *icon = new QLabel(row);
    icon->setPixmap(imageFor(source.imageName()).pixmap(32, 32));
    auto *title = new QLabel(source.title(), row);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *subTitle = new QLabel(source.subTitle(), row);
    subTitle->setForegroundRole(QPalette::PlaceholderText);
    subTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *deleteAfter = new QCheckBox(text(QStringLiteral("source.delete_after_import"),
                                           QStringLiteral("Move imported files out of the folder")),
                                      row);
    // Set before toggled is connected, so filling in the stored value does not write it back and
    // save. An unset value shows as unchecked.
    deleteAfter->setChecked(source.deleteAfterImport().value_or(false));
    // Only for folders that hold nothing yet: files already there were not
    // put there to be moved away.
    deleteAfter->setEnabled(source.canDeleteAfterImport());
    const QString uid = source.uid();
    connect(deleteAfter, &QCheckBox::toggled, this, [this, uid](bool on) {
        const auto moc = context();
        if (!moc)
            return;
        for (tavrel::model::SourceSchema *s : tavrel::model::SourceSchema::qzAllActiveWithMoc(moc))
            if (s->uid() == uid)
                s->setDeleteAfterImport(on);
        moc->qzSaveAndHandleError();
    });
    auto *remove = toolButton(QStringLiteral("×"), text(QStringLiteral("source.remove"), QStringLiteral("Remove folder")), row);
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this, uid] {
        // Later: removing rebuilds the list, and with it this button.
        QMetaObject::invokeMethod(
            this,
            [this, uid] {
                // Makes this row the whole selection, since doRemoveSource works on the selection:
                // with A and B selected, × on C removes C alone. If a reload has dropped the uid
                // meanwhile, nothing is selected and nothing is removed.
                for (int i = 0; i < m_list->count(); ++i)
                    m_list->item(i)->setSelected(m_list->item(i)->data(Qt::UserRole).toString() == uid);
                doRemoveSource();
            },
            Qt::QueuedConnection);
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(title);
    texts->addWidget(subTitle);
    texts->addWidget(deleteAfter);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
}

std::shared_ptr<tavrel::model::ManagedObjectContext> ObservedFoldersPane::context() const
{
    const auto session = m_session.lock();
    return session && session->isOpen() ? session->context() : nullptr;
}

// Null for a null item, a closed session or a uid that no active record has any longer; callers
// test for it.
tavrel::model::SourceSchema *ObservedFoldersPane::sourceOf(const QListWidgetItem *item) const
{
    const auto moc = context();
    if (!item || !moc)
        return nullptr;
    const QString uid = item->data(Qt::UserRole).toString();
    for (tavrel::model::SourceSchema *source : tavrel::model::SourceSchema::qzAllActiveWithMoc(moc))
        if (source->uid() == uid)
            return source;
    return nullptr;
}

void ObservedFoldersPane::updateButtons()
{
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

void ObservedFoldersPane::doAddSource()
{
    // A pending edit in the pane is handed to its record first.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    if (!window()) {
        QZ_LOG_WARNING(QStringLiteral("#source Cannot add source: no window available."));
        return;
    }
    const std::optional<QUrl> folder = m_chooser ? m_chooser(window()) : std::nullopt;
    if (!folder || !folder->isLocalFile())
        return;
    // Asked for only after the chooser returns, because the dialog runs its own event loop and the
    // session may close meanwhile.
    KVSources *sources = m_sources ? m_sources() : nullptr;
    if (!context() || !sources)
        return;
    sources->addTrackedFolder(*folder, true);
    reload();
}

void ObservedFoldersPane::doRemoveSource()
{
    const auto moc = context();
    if (!moc)
        return;
    for (const QListWidgetItem *item : m_list->selectedItems())
        if (tavrel::model::SourceSchema *source = sourceOf(item))
            moc->deleteObject(source);
    // Runs once after the deletions, not per folder. Without a sources object the records are
    // still deleted and only this step is skipped.
    if (KVSources *sources = m_sources ? m_sources() : nullptr)
        sources->updateFileObservers();
    reload();
}

void ObservedFoldersPane::doDoubleClick()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The first in list order, whatever order they were selected in.
    const QListWidgetItem *first = selected.first();
    // With rows 4, 1 and 3 selected in that order, 4 gives way to 1 and 3 changes nothing, so one
    // folder opens: that of row 1.
    for (const QListWidgetItem *item : selected)
        if (m_list->row(item) < m_list->row(first))
            first = item;
    const tavrel::model::SourceSchema *source = sourceOf(first);
    if (!source)
        return;
    if (const std::optional<QUrl> url = source->folderURL(); url && m_opener)
        m_opener(*url);
}

void ObservedFoldersPane::doOpenHelp()
{
    const std::optional<QString> site = tavrel::foundation::qzHelpSite();
    if (!site || !m_opener)
        return;
    const QUrl url(*site + QStringLiteral("/help?ref=tavrelhub#observe"));
    if (url.isValid())
        m_opener(url);
}

} // namespace tavrel::import
