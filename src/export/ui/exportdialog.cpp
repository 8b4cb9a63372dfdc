/*
 * Builds the options sheet and keeps its widgets in step with the settings model. A toggled box
 * writes its option to the model, the model's changed signal runs refresh(), and refresh() sets
 * the widgets from the model again, so the widgets hold no state of their own that matters. The
 * columns take another path: their model reports edits through onChange, which stores the list in
 * the settings record. Both paths reach the library through weak pointers, so an open sheet does
 * not keep it alive.
 */
#include "export/ui/exportdialog.h"

#include "export/columnsconfigviewmodel.h"
#include "export/exportsettingsmodel.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"

#include "foundation/helplink.h"
#include "foundation/qzbundle.h"
#include "library/librarysession.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "uikit/localization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavrel::exports::ui {

using Option = ExportSettingsModel::Option;
using tavrel::uikit::localizedText;

namespace {

// The text is the key localizedText() looks up. The label has no parent until its layout is
// installed on the dialog.
QLabel *heading(const char *text)
{
    auto *label = new QLabel(localizedText(QString::fromUtf8(text)));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The library the export's headless parts read, while the session is open.
std::weak_ptr<tavrel::library::KVTavrelLibrary> libraryOf(const std::weak_ptr<tavrel::library::LibrarySession> &session)
{
    // The lock lasts for this call alone. The result is empty when the session is gone, and it
    // does not keep the library alive.
    const auto held = session.lock();
    return held ? held->library() : nullptr;
}

} // namespace

// The session is copied into m_session, not moved, because the later initialisers and the
// callbacks in the body still read it. The column model asks for its catalogue through a function,
// so the library is looked up at each call. Both models are children of the dialog and need no
// delete.
ExportDialog::ExportDialog(std::weak_ptr<tavrel::library::LibrarySession> session,
                           std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent)
    : QDialog(parent), m_session(session), m_links(std::move(links)),
      m_settings(new ExportSettingsModel(libraryOf(session), this)),
      m_columns(new ColumnsConfigViewModel([session] { return KVExport(libraryOf(session)).catalogueContext(); }, this))
{
    setObjectName(QStringLiteral("exportDialog"));
    setWindowTitle(localizedText(QStringLiteral("Export")));
    setFixedSize(720, 520);

    // The stored list is loaded before the change callback is set, so that
    // opening the sheet writes nothing.
    std::optional<tavrel::foundation::QzJSONValue> stored;
    // With no session or no settings record, stored stays empty, which is the same argument Reset
    // passes.
    if (const auto held = session.lock())
        if (const tavrel::model::LocalSchema *local = held->settingsLocal())
            stored = tavrel::model::qzExportColumns(*local);
    m_columns->loadColumns(stored);
    // Holds the session weakly: an edit made after the library has closed is dropped.
    m_columns->onChange = [session](const tavrel::foundation::QzJSONValue &list) {
        if (const auto held = session.lock())
            if (tavrel::model::LocalSchema *local = held->settingsLocal())
                tavrel::model::qzSetExportColumns(*local, list);
    };

    auto *options = new QVBoxLayout;
    // Twenty rows share 480 points; the sheet keeps its fixed size.
    options->setSpacing(3);
    options->addWidget(heading("Export Content"));
    // The last argument of addCheck() affects the indent alone. Whether a box depends on another
    // is decided in refresh(), so a new dependent option needs a case there as well.
    addCheck(options, "Documents as PDF", int(Option::pdf), false);
    addCheck(options, "Formatted with recognized values", int(Option::pdfFormatted), true);
    addCheck(options, "Create Placeholder PDF", int(Option::placeholder), true);
    auto *modes = new QVBoxLayout;
    modes->setSpacing(2);
    modes->setContentsMargins(20, 0, 0, 0);
    m_single = new QRadioButton(localizedText(QStringLiteral("Single PDF File for each Receipt")));
    m_combined = new QRadioButton(localizedText(QStringLiteral("One Combined PDF File")));
    auto *group = new QButtonGroup(this);
    group->addButton(m_single, 0);
    group->addButton(m_combined, 1);
    // The button ids 0 and 1 are the stored PDF mode. idClicked fires for clicks and not for
    // setChecked(), which is why refresh() can set these two buttons without blocking signals.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_settings->setPdfMode(id); });
    modes->addWidget(m_single);
    modes->addWidget(m_combined);
    options->addLayout(modes);
    addCheck(options, "Original Source File", int(Option::original), false);
    addCheck(options, "Excel File", int(Option::xls), false);
    addCheck(options, "Grouped by Categories", int(Option::xlsGrouped), true);
    addCheck(options, "Show +/- signs", int(Option::sign), true);
    addCheck(options, "CSV File", int(Option::csv), false);
    addCheck(options, "JSON File", int(Option::json), false);
    addCheck(options, "DATEV", int(Option::datev), false);
    options->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
    options->addWidget(heading("Option"));
    addCheck(options, "Archive as ZIP File", int(Option::zip), false);
    addCheck(options, "Create Export Folder", int(Option::createFolder), false);
    addCheck(options, "Show in File Manager", int(Option::showDestination), false);

    auto *columnsBox = new QVBoxLayout;
    columnsBox->setSpacing(8);
    auto *columnsHead = new QHBoxLayout;
    columnsHead->addWidget(heading("Columns"));
    columnsHead->addStretch(1);
    auto *reset = new QPushButton(localizedText(QStringLiteral("Reset")));
    reset->setObjectName(QStringLiteral("resetColumns"));
    // The load is followed by notifyChange() so that the reset list is reported and stored like an
    // edit, without waiting for the sheet to close.
    connect(reset, &QPushButton::clicked, this, [this] {
        m_columns->loadColumns(std::nullopt);
        m_columns->notifyChange();
    });
    columnsHead->addWidget(reset);
    columnsBox->addLayout(columnsHead);
    auto *editor = new ColumnsConfigView(*m_columns);
    editor->setFixedWidth(292);
    columnsBox->addWidget(editor, 1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 20, 20, 20);
    top->setSpacing(24);
    top->addLayout(options, 1);
    top->addLayout(columnsBox);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 13, 20, 13);
    auto *help = new QToolButton;
    help->setObjectName(QStringLiteral("exportHelp"));
    help->setAutoRaise(true);
    help->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(help, &QToolButton::clicked, this, [this] {
        if (!m_links)
            return;
        if (const auto site = tavrel::foundation::qzHelpSite()) {
            // QUrl adds the "?" and "#" itself, so the address ends in /help?ref=tavrelhub#export.
            // The site has to come without a trailing slash, as the path is joined to it as plain
            // text.
            QUrl url(*site + QStringLiteral("/help"));
            url.setQuery(QStringLiteral("ref=tavrelhub"));
            url.setFragment(QStringLiteral("export"));
            if (url.isValid())
                m_links->open(url);
        }
    });
    bottom->addWidget(help);
    bottom->addStretch(1);
    auto *cancel = new QPushButton(localizedText(QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("cancelExport"));
    // reject() ends in the virtual done(), as accept() does, so a subclass can act on both ways
    // out.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_export = new QPushButton(localizedText(QStringLiteral("Export...")));
    m_export->setObjectName(QStringLiteral("confirmExport"));
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button shows the state of the last refresh and the
        // settings can have changed since.
        if (m_settings->canExport())
            accept();
    });
    bottom->addWidget(cancel);
    bottom->addWidget(m_export);

    // Root is the one layout set on the dialog. Adding the others to it makes the dialog the
    // parent of the widgets built above; a layout left out would leave its widgets unowned and
    // unseen.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(top, 1);
    root->addWidget(line);
    root->addLayout(bottom);

    connect(m_settings, &ExportSettingsModel::changed, this, &ExportDialog::refresh);
    // The first fill has to be explicit, as no change has been signalled yet. It comes last
    // because refresh() uses the radio buttons and the export button without checking them for
    // null.
    refresh();
}

ExportDialog::~ExportDialog() = default;

// The option travels as an int because the header merely forward-declares ExportSettingsModel and
// so cannot name its nested enum. The number also forms the object name, such as "option-3" for
// value 3.
QCheckBox *ExportDialog::addCheck(QVBoxLayout *layout, const char *text, int option, bool indented)
{
    auto *box = new QCheckBox(localizedText(QString::fromUtf8(text)));
    box->setObjectName(QStringLiteral("option-%1").arg(option));
    connect(box, &QCheckBox::toggled, this, [this, option](bool on) {
        // A toggle that matches the stored value writes nothing.
        if (m_settings->option(Option(option)) != on)
            m_settings->setOption(Option(option), on);
    });
    if (indented) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(20, 0, 0, 0);
        row->addWidget(box);
        layout->addLayout(row);
    } else {
        layout->addWidget(box);
    }
    // refresh() walks this list; a box missing from it would not follow the model.
    m_checks << std::pair{box, option};
    return box;
}

// A dependent box is disabled but keeps its tick: with PDF off, "Formatted with recognized values"
// stays checked in grey and applies again when PDF returns. The export folder is disabled while
// ZIP is on.
void ExportDialog::refresh()
{
    const bool pdf = m_settings->option(Option::pdf);
    const bool xls = m_settings->option(Option::xls);
    const bool zip = m_settings->option(Option::zip);
    for (const auto &[box, option] : m_checks) {
        // Without the blocker setChecked() would emit toggled() and run the write handler from
        // inside the refresh.
        const QSignalBlocker blocker(box);
        box->setChecked(m_settings->option(Option(option)));
        switch (Option(option)) {
        case Option::pdfFormatted:
        case Option::placeholder: box->setEnabled(pdf); break;
        case Option::xlsGrouped:
        case Option::sign: box->setEnabled(xls); break;
        case Option::createFolder: box->setEnabled(!zip); break;
        default: break;
        }
    }
    // A stored mode other than 1 shows as single files. Both calls are needed, because an
    // exclusive group ignores unchecking its checked button: going from 0 to 1, the first call
    // does nothing and the second moves the mark.
    m_single->setChecked(m_settings->pdfMode() != 1);
    m_combined->setChecked(m_settings->pdfMode() == 1);
    m_single->setEnabled(pdf);
    m_combined->setEnabled(pdf);
    m_export->setEnabled(m_settings->canExport());
}

} // namespace tavrel::exports::ui
