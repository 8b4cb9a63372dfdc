#include "export/ui/reportsheet.h"

#include "export/columnsconfigviewmodel.h"
#include "export/kvexport.h"
#include "export/ui/columnsconfigview.h"

#include "foundation/qzalert.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "uikit/localization.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QApplication>
#include <QThread>
#include <QVBoxLayout>

namespace tavrel::exports::ui {

using tavrel::uikit::localizedText;

ReportSheet::ReportSheet(std::shared_ptr<tavrel::library::KVTavrelLibrary> library, QStringList uids, QWidget *parent)
    : QDialog(parent), m_library(library), m_uids(std::move(uids)),
      m_columns(new ColumnsConfigViewModel([weak = std::weak_ptr(library)] { return KVExport(weak).catalogueContext(); }, this))
{
    setObjectName(QStringLiteral("reportSheet"));
    setWindowTitle(localizedText(QStringLiteral("Report")));
    resize(980, 640);
    std::optional<tavrel::foundation::QzJSONValue> stored;
    ReportOptions options;
    if (const tavrel::model::LocalSchema *local = library ? library->settingsLocal() : nullptr) {
        stored = tavrel::model::qzReportColumns(*local);
        options = ReportOptions::fromLocal(*local);
    }
    m_columns->loadColumns(stored);
    m_columns->onChange = [this](const tavrel::foundation::QzJSONValue &) { store(); };

    m_title = new QLineEdit(options.title);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    m_title->setPlaceholderText(localizedText(QStringLiteral("Title")));
    const auto box = [this](const char *text, bool on) {
        auto *check = new QCheckBox(localizedText(QString::fromUtf8(text)));
        check->setChecked(on);
        connect(check, &QCheckBox::toggled, this, &ReportSheet::store);
        return check;
    };
    m_sum = box("Show Sum", options.sum);
    m_sign = box("Show +/- signs", options.sign);
    m_landscape = box("Landscape", options.landscape);
    m_attach = box("Attach Documents", options.attach);
    m_attachFormatted = box("Formatted with recognized values", options.attachFormatted);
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

    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("reportPreview"));
    m_preview->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);

    auto *top = new QHBoxLayout;
    top->addLayout(side);
    top->addWidget(scroll, 1);

    auto *cancel = new QPushButton(localizedText(QStringLiteral("Cancel")));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *printButton = new QPushButton(localizedText(QStringLiteral("Print...")));
    printButton->setObjectName(QStringLiteral("printReport"));
    setUpPrinter = [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    connect(printButton, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        if (!setUpPrinter || !setUpPrinter(printer, this))
            return;
        QString error;
        if (!print(printer, &error)) {
            if (error.isEmpty()) // cancelled
                return;
            if (const auto lib = m_library.lock(); lib && lib->alerts())
                lib->alerts()->showAlert(localizedText(QStringLiteral("The report could not be printed")), error);
            return;
        }
        accept();
    });
    auto *save = new QPushButton(localizedText(QStringLiteral("Save as PDF...")));
    save->setObjectName(QStringLiteral("saveReport"));
    save->setDefault(true);
    choosePath = [](QWidget *parent) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent, localizedText(QStringLiteral("Report")), QString(),
                                                          QStringLiteral("PDF (*.pdf)"));
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    connect(save, &QPushButton::clicked, this, [this] {
        const auto path = choosePath ? choosePath(this) : std::nullopt;
        if (!path)
            return;
        saveAs(*path, [this](bool ok, const QString &error) {
            if (ok) {
                accept();
            } else if (const auto lib = m_library.lock(); !error.isEmpty() && lib && lib->alerts()) {
                lib->alerts()->showAlert(localizedText(QStringLiteral("The report could not be saved")), error);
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
    m_loading = false;
    rebuild();
}

ReportSheet::~ReportSheet() = default;

QList<tavrel::model::DocumentSchema *> ReportSheet::documents() const
{
    QList<tavrel::model::DocumentSchema *> docs;
    const auto library = m_library.lock();
    if (!library || !library->moc())
        return docs;
    for (const QString &uid : m_uids)
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uid))
            docs << doc;
    return docs;
}

void ReportSheet::store()
{
    if (m_loading)
        return;
    if (const auto library = m_library.lock())
        if (tavrel::model::LocalSchema *local = library->settingsLocal()) {
            ReportOptions options{m_title->text(), m_sum->isChecked(), m_sign->isChecked(), m_landscape->isChecked(),
                                  m_attach->isChecked(), m_attachFormatted->isChecked()};
            options.saveTo(*local);
            tavrel::model::qzSetReportColumns(*local, m_columns->columnDictionaries());
        }
    rebuild();
}

void ReportSheet::rebuild()
{
    const auto library = m_library.lock();
    ReportOptions options{m_title->text(), m_sum->isChecked(), m_sign->isChecked(), m_landscape->isChecked(),
                          m_attach->isChecked(), m_attachFormatted->isChecked()};
    m_report = buildReport(library, documents(), options);
    QString error;
    const auto pages = layoutPages(m_report.section, &error);
    if (!pages) {
        m_preview->setText(error);
        return;
    }
    // The first page at screen size.
    const QSizeF size = m_report.section.pageSize;
    const qreal ratio = devicePixelRatioF();
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPage(m_report.section, *pages, 0, painter);
    painter.end();
    m_preview->setPixmap(QPixmap::fromImage(image));
}

QProgressDialog *ReportSheet::showBusyWindow()
{
    if (!m_busy) {
        m_busy = new QProgressDialog(localizedText(QStringLiteral("Preparing pages…")), localizedText(QStringLiteral("Cancel")), 0, 0, this);
        m_busy->setObjectName(QStringLiteral("printProgress"));
        m_busy->setWindowTitle(localizedText(QStringLiteral("Report")));
        m_busy->setWindowModality(Qt::WindowModal);
        m_busy->setAutoClose(false);
        m_busy->setAutoReset(false);
        m_busy->setMinimumDuration(0);
    }
    m_busy->show();
    return m_busy;
}

bool ReportSheet::pageStep(int page, int pages)
{
    if (!m_busy)
        return false;
    // cancel() hides the window without a canceled() signal; asking the
    // window hears both that and its button.
    if (m_busy->wasCanceled())
        return false;
    m_busy->setMaximum(pages);
    m_busy->setValue(page);
    // Printing draws on this thread: the window's cancel is heard here. The
    // window is modal to the sheet, so nothing else reaches it meanwhile.
    QCoreApplication::processEvents();
    return m_busy && !m_busy->wasCanceled();
}

void ReportSheet::dismissBusyWindow()
{
    // The next print or save makes a window of its own.
    if (QProgressDialog *busy = m_busy.data()) {
        m_busy = nullptr;
        busy->hide();
        busy->deleteLater();
    }
}

bool ReportSheet::print(QPrinter &printer, QString *error)
{
    const auto pages = layoutPages(m_report.section, error);
    if (!pages)
        return false;
    printer.setResolution(72);
    printer.setPageSize(QPageSize(m_report.section.pageSize, QPageSize::Point));
    printer.setPageMargins(QMarginsF(), QPageLayout::Point);
    showBusyWindow();
    // Drawn here, where the records were read; the modal progress window
    // lets its cancel be heard between pages.
    const bool ok = paintPages(m_report.section, *pages, printer, error,
                               [this](int page, int count) { return pageStep(page, count); });
    const bool cancelled = !ok && error && error->isEmpty();
    dismissBusyWindow();
    if (cancelled && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    return ok;
}

void ReportSheet::saveAs(const QString &path, std::function<void(bool, const QString &)> done)
{
    showBusyWindow();
    // The records were read into the report on this thread; the worker only
    // lays out, draws and joins, and waits here before each page so that the
    // window's progress and cancel stay in step with it.
    auto *thread = QThread::create([report = m_report, path, done = std::move(done), self = QPointer<ReportSheet>(this)] {
        QString error;
        const bool ok = writeReportPdf(report, path, &error, [&self](int page, int pages) {
            bool go = false;
            QMetaObject::invokeMethod(qApp, [&] { go = self && self->pageStep(page, pages); }, Qt::BlockingQueuedConnection);
            return go;
        });
        QMetaObject::invokeMethod(qApp, [self, done, ok, error] {
            if (self) {
                self->dismissBusyWindow();
                done(ok, error);
            }
        }, Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace tavrel::exports::ui
