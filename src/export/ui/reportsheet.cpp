/*
 * Builds the dialog in which a report over a fixed list of document ids is set up, previewed,
 * printed or saved as PDF. An edit runs store(), which writes options and columns to the local
 * settings record and calls rebuild(); that makes a new report and a new VQPrintDocument, whose
 * pages fill the scroll area. Printing and saving work on that current document; for a print with
 * attachments, the pages are first joined into a temporary PDF. The session is held weakly, so it
 * is locked for each use and may be gone.
 */
#include "export/ui/reportsheet.h"

#include "export/columnsconfigviewmodel.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"
#include "export/ui/savepanel.h"
#include "export/ui/vqprintdocumentbusywindowcontroller.h"
#include "export/ui/vqprintdocumentwidget.h"

#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzid.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "pdf/pdfprinting.h"
#include "uikit/localization.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QEventLoop>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QFile>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QApplication>
#include <QVBoxLayout>

namespace tavrel::exports::ui {

using tavrel::uikit::localizedText;

namespace {

// The code the sheet ends with after "Save as PDF…", whatever the panel's
// outcome.
constexpr int kSaved = 2;

} // namespace

// The columns model locks the session anew on each call, so neither it nor the sheet keeps the
// library open. While the widgets are being made m_loading is true, which turns store() into a
// no-op; it reads widgets that do not exist until later in this constructor.
ReportSheet::ReportSheet(std::shared_ptr<tavrel::library::LibrarySession> session, QStringList uids, QWidget *parent)
    : QDialog(parent), m_session(session), m_uids(std::move(uids)),
      m_columns(new ColumnsConfigViewModel([weak = std::weak_ptr(session)] {
          const auto held = weak.lock();
          return KVExport(held ? held->library() : nullptr).catalogueContext();
      }, this))
{
    setObjectName(QStringLiteral("reportSheet"));
    setWindowTitle(localizedText(QStringLiteral("Report")));
    resize(980, 640);
    // Without a session or settings record both stay at their defaults, and the sheet still opens.
    std::optional<tavrel::foundation::QzJSONValue> stored;
    ReportOptions options;
    if (const tavrel::model::LocalSchema *local = session ? session->settingsLocal() : nullptr) {
        stored = tavrel::model::qzReportColumns(*local);
        options = ReportOptions::fromLocal(*local);
    }
    m_columns->loadColumns(stored);
    // Attached after loadColumns(), so filling the model from the record is not taken for an edit.
    m_columns->onChange = [this](const tavrel::foundation::QzJSONValue &) { store(); };

    m_title = new QLineEdit(options.title);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    m_title->setPlaceholderText(localizedText(QStringLiteral("Title")));
    const auto box = [this](const char *text, bool on) {
        auto *check = new QCheckBox(localizedText(QString::fromUtf8(text)));
        // Set before the signal is connected, so restoring a stored option does not count as a
        // change.
        check->setChecked(on);
        connect(check, &QCheckBox::toggled, this, &ReportSheet::store);
        return check;
    };
    m_sum = box("Show Sum", options.sum);
    m_sign = box("Show +/- signs", options.sign);
    m_landscape = box("Landscape", options.landscape);
    m_attach = box("Attach Documents", options.attach);
    m_attachFormatted = box("Formatted with recognized values", options.attachFormatted);
    // The title is stored when editing ends, not on each key press, because every store() lays the
    // whole preview out again.
    connect(m_title, &QLineEdit::editingFinished, this, &ReportSheet::store);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(localizedText(QStringLiteral("Title"))));
    side->addWidget(m_title);
    for (QCheckBox *check : {m_sum, m_sign, m_landscape, m_attach, m_attachFormatted})
        side->addWidget(check);
    side->addWidget(new QLabel(localizedText(QStringLiteral("Columns"))));
    auto *editor = new ColumnsConfigView(*m_columns);
    editor->setFixedWidth(260);
    side->addWidget(editor, 1);

    m_preview = new QScrollArea;
    m_preview->setObjectName(QStringLiteral("reportPreview"));

    auto *top = new QHBoxLayout;
    top->addLayout(side);
    top->addWidget(m_preview, 1);

    auto *cancel = new QPushButton(localizedText(QStringLiteral("Cancel")));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *printButton = new QPushButton(localizedText(QStringLiteral("Print...")));
    printButton->setObjectName(QStringLiteral("printReport"));
    setUpPrinter = [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    const auto printFailed = [this](const QString &error) {
        if (error.isEmpty()) // cancelled
            return;
        if (const auto held = m_session.lock(); held && held->alerts())
            held->alerts()->showAlert(localizedText(QStringLiteral("The report could not be printed")), error);
    };
    connect(printButton, &QPushButton::clicked, this, [this, printFailed] {
        if (hasAttachments()) {
            // The print panel comes once the joined pages are ready, and the
            // sheet stays open after the print.
            joinForPrint([self = QPointer<ReportSheet>(this), printFailed](std::optional<QString> joined, const QString &error) {
                // A failed join has already removed its file, so there is nothing to delete on
                // this path.
                if (!joined)
                    return self ? printFailed(error) : void();
                if (self) {
                    // printJoined() sets no resolution, so it is chosen here; the branch without
                    // attachments leaves that to print().
                    QPrinter printer(QPrinter::HighResolution);
                    QString why;
                    if (self->setUpPrinter && self->setUpPrinter(printer, self) && !self->printJoined(printer, *joined, &why))
                        printFailed(why);
                }
                // Reached after a print, a failed print and a cancelled panel alike, and also when
                // the sheet has gone.
                QFile::remove(*joined);
            });
            return;
        }
        QPrinter printer;
        if (!setUpPrinter || !setUpPrinter(printer, this))
            return;
        QString error;
        // A failure or cancel leaves the sheet open for another try; only a finished print accepts
        // it.
        if (!print(printer, &error))
            return printFailed(error);
        accept();
    });
    auto *save = new QPushButton(localizedText(QStringLiteral("Save as PDF...")));
    save->setObjectName(QStringLiteral("saveReport"));
    save->setDefault(true);
    choosePath = [](QWidget *parent, const QString &proposedName) {
        return runSavePanel(parent, localizedText(QStringLiteral("Report")), proposedName, QStringLiteral("pdf"),
                            QStringLiteral("PDF (*.pdf)"));
    };
    connect(save, &QPushButton::clicked, this, [this] {
        const auto held = m_session.lock();
        const std::optional<QUrl> place = held ? held->fileUrl() : std::nullopt;
        // Only the last suffix is dropped: a library file "Books.2024.db" proposes "Books.2024
        // Report". With no file yet, the name falls back to "Tavrel Report".
        const QString name = place ? QFileInfo(place->toLocalFile()).completeBaseName() : QString();
        const QString proposed = (name.isEmpty() ? QStringLiteral("Tavrel") : name) + localizedText(QStringLiteral(" Report"));
        const auto path = choosePath ? choosePath(this, proposed) : std::nullopt;
        // The sheet ends once the panel closes, also when it was cancelled.
        if (!path) {
            done(kSaved);
            return;
        }
        // choosePath can be replaced by a function that adds no suffix, so it is ensured here too:
        // "out" becomes "out.pdf", while "out.PDF" stays. The bare this is fine in the callback
        // because saveAs() calls it only while the sheet exists.
        saveAs(withSuffix(*path, QStringLiteral("pdf")), [this](bool ok, const QString &error) {
            if (ok) {
                done(kSaved);
            } else if (const auto held = m_session.lock(); !error.isEmpty() && held && held->alerts()) {
                held->alerts()->showAlert(localizedText(QStringLiteral("The report could not be saved")), error);
            }
        });
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(printButton);
    buttons->addWidget(save);

    auto *root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(buttons);
    // From here on edits are stored. The first preview comes from rebuild() directly, so merely
    // opening the sheet writes nothing to the settings.
    m_loading = false;
    rebuild();
}

// Members are destroyed before QDialog deletes its child widgets, so a preview left in the scroll
// area would outlive m_document.
ReportSheet::~ReportSheet()
{
    // The preview goes before the documents it shows.
    delete m_preview->takeWidget();
}

// Keeps the order of m_uids and leaves out ids that have no record. The pointers are raw;
// rebuild() holds its own lock on the session while it uses them.
QList<tavrel::model::DocumentSchema *> ReportSheet::documents() const
{
    QList<tavrel::model::DocumentSchema *> docs;
    const auto session = m_session.lock();
    const auto moc = session ? session->storeContext() : nullptr;
    if (!moc)
        return docs;
    for (const QString &uid : m_uids)
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(moc.get(), uid))
            docs << doc;
    return docs;
}

void ReportSheet::store()
{
    if (m_loading)
        return;
    if (const auto session = m_session.lock())
        if (tavrel::model::LocalSchema *local = session->settingsLocal()) {
            // The values are positional and five of them are bools in a row, so a swapped pair
            // would still compile. rebuild() fills the same struct and must keep the same order.
            ReportOptions options{m_title->text(), m_sum->isChecked(), m_sign->isChecked(), m_landscape->isChecked(),
                                  m_attach->isChecked(), m_attachFormatted->isChecked()};
            options.saveTo(*local);
            tavrel::model::qzSetReportColumns(*local, m_columns->columnDictionaries());
        }
    // Runs without a settings record as well, so the preview follows the controls even when
    // nothing can be stored.
    rebuild();
}

// Replaces report, preview and document together. The old preview widget is deleted before its
// document is replaced, and the new one is added last, once the sections are set.
void ReportSheet::rebuild()
{
    const auto session = m_session.lock();
    const auto library = session ? session->library() : nullptr;
    ReportOptions options{m_title->text(), m_sum->isChecked(), m_sign->isChecked(), m_landscape->isChecked(),
                          m_attach->isChecked(), m_attachFormatted->isChecked()};
    m_report = buildReport(library, documents(), options);
    delete m_preview->takeWidget();
    // A document with queued prints or saves must not be destroyed under them, so it is parked in
    // m_retired, where it stays until the sheet goes.
    if (m_document && m_document->operationCount() > 0)
        m_retired.push_back(std::move(m_document));
    m_document = std::make_unique<VQPrintDocument>(this);
    vqUseBusyWindow(*m_document, this);
    m_document->setSections({m_report.section});
    // The new widget asks the document for its view at once, and that first request starts the
    // page layout.
    vqAddToScrollView(*m_document, *m_preview);
}

// Goes by what the built report holds, not by the check box: with "Attach Documents" on but
// nothing to attach, the plain print path is used.
bool ReportSheet::hasAttachments() const
{
    return !m_report.attachments.isEmpty() || !m_report.formattedAttachments.isEmpty();
}

// Calls done only while the sheet exists. On success the file then belongs to done, which has to
// remove it; after a failure it is already gone.
void ReportSheet::joinForPrint(std::function<void(std::optional<QString>, const QString &)> done)
{
    // Part of a new id in the name keeps two joins from writing to the same file.
    const QString joined =
        QDir::temp().filePath(QStringLiteral("tavrel-report-print-%1.pdf").arg(tavrel::foundation::qzNewId().left(12)));
    // The joined file holds the documents: it goes when the sheet is gone
    // before it was printed, not only after a print.
    saveReport(*m_document, m_report, joined,
               [self = QPointer<ReportSheet>(this), joined, done = std::move(done)](bool ok, const QString &error) {
                   if (!ok || !self)
                       QFile::remove(joined);
                   if (self)
                       done(ok ? std::optional(joined) : std::nullopt, error);
               });
}

// For PDF output the joined bytes are copied to the printer's file unchanged; for other output the
// pages are drawn on the printer.
bool ReportSheet::printJoined(QPrinter &printer, const QString &joined, QString *error)
{
    QFile file(joined);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Printed to a PDF file, the pages keep their text as they are.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // QSaveFile replaces the target only on commit(), so a short or failed write leaves an
        // existing file of that name as it was.
        QSaveFile out(printer.outputFileName());
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
            return true;
        if (error)
            *error = out.errorString();
        return false;
    }
    if (tavrel::pdf::drawPdfPages(printer, bytes))
        return true;
    if (error)
        *error = localizedText(QStringLiteral("The printer could not be used."));
    return false;
}

// Blocks the caller until the outcome is known, using a local event loop so that layout and the
// progress window keep working.
bool ReportSheet::print(QPrinter &printer, QString *error)
{
    if (hasAttachments()) {
        // The outer optional tells whether the callback has run, the inner one whether there is a
        // file.
        std::optional<std::pair<std::optional<QString>, QString>> joined;
        QEventLoop loop;
        joinForPrint([&joined, &loop](std::optional<QString> path, const QString &why) {
            joined.emplace(std::move(path), why);
            loop.quit();
        });
        // The callback may have come already. A quit() before exec() has no effect, so entering
        // the loop then would wait for ever.
        if (!joined)
            loop.exec();
        if (!joined->first) {
            if (error)
                *error = joined->second;
            return false;
        }
        const bool printed = printJoined(printer, *joined->first, error);
        QFile::remove(*joined->first);
        return printed;
    }
    // The kit lays out in points.
    printer.setResolution(72);
    // The origin moves to the paper's corner, since the sections bring their own page margins.
    // With 72 dots per inch a page of 595 by 842 points covers 595 by 842 units.
    printer.setFullPage(true);
    std::optional<std::pair<bool, QString>> outcome;
    QEventLoop loop;
    m_document->printDocument([&printer]() -> QPagedPaintDevice * { return &printer; },
                              [&outcome, &loop](bool ok, const QString &why) {
                                  outcome.emplace(ok, why);
                                  loop.quit();
                              });
    // The pages are laid out and drawn while this waits.
    if (!outcome)
        loop.exec();
    if (error)
        *error = outcome->second;
    // A failure without a message is a cancel. In that case the PDF file the printer had begun is
    // removed.
    const bool cancelled = !outcome->first && outcome->second.isEmpty();
    if (cancelled && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return outcome->first;
}

// Null when nothing is queued, as the document drops its window when the count falls to zero, and
// null for a busy window of another class.
QProgressDialog *ReportSheet::busyWindow() const
{
    const auto *busy = m_document ? dynamic_cast<VQPrintDocumentBusyWindowController *>(m_document->busyWindowController()) : nullptr;
    return busy ? busy->window() : nullptr;
}

// The outcome is dropped when the sheet has gone in the meantime, and an empty done is allowed.
void ReportSheet::saveAs(const QString &path, std::function<void(bool, const QString &)> done)
{
    saveReport(*m_document, m_report, path, [self = QPointer<ReportSheet>(this), done = std::move(done)](bool ok, const QString &error) {
        if (self && done)
            done(ok, error);
    });
}

} // namespace tavrel::exports::ui
