#pragma once

#include "export/kvreport.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPrinter;
class QProgressDialog;
class QScrollArea;

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::exports {
class ColumnsConfigViewModel;
}

namespace tavrel::exports::ui {

// The report sheet: title and options, the report's columns and a preview
// of the pages. Every change is stored in the device's settings record and
// rebuilds the report; "Print…" and "Save as PDF…" write it.
class ReportSheet : public QDialog, public VQPrintDocumentDelegate
{
    Q_OBJECT

public:
    ReportSheet(std::shared_ptr<tavrel::library::LibrarySession> session, QStringList uids, QWidget *parent = nullptr);
    ~ReportSheet() override;

    const ReportDocument &report() const { return m_report; }
    // The document of the preview, made anew by every change.
    VQPrintDocument *printDocument() const { return m_document.get(); }
    // The report's pages on a printer (a PDF file when the printer says so),
    // once they are all laid out; with attached documents, the report and
    // the documents joined into one PDF first, through a temporary file
    // that is gone when the print ends. A progress window with a cancel
    // button is shown meanwhile; a cancel answers false with an empty
    // *error and leaves no PDF file.
    bool print(QPrinter &printer, QString *error);
    // The report with its attachments, written on the document's queue;
    // done hears the outcome on the main thread, an empty error after a
    // cancel in the progress window, which leaves nothing at path.
    void saveAs(const QString &path, std::function<void(bool, const QString &)> done);
    // The progress window while a print or save is under way.
    QProgressDialog *busyWindow() const;
    // Where "Save as PDF…" writes, asked with the name it proposes; the
    // desktop's panel by default. A path without ".pdf" gets it.
    std::function<std::optional<QString>(QWidget *, const QString &proposedName)> choosePath;
    // The printer "Print…" prints on; false when none was chosen. The
    // desktop's print panel by default.
    std::function<bool(QPrinter &, QWidget *)> setUpPrinter;

private:
    bool hasAttachments() const;
    // The report joined with its documents into a temporary file; done
    // hears its path, or nothing and the error (empty after a cancel).
    void joinForPrint(std::function<void(std::optional<QString>, const QString &)> done);
    bool printJoined(QPrinter &printer, const QString &joined, QString *error);
    void rebuild();
    void store();
    QList<tavrel::model::DocumentSchema *> documents() const;

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    QStringList m_uids;
    ColumnsConfigViewModel *m_columns;
    QLineEdit *m_title;
    QCheckBox *m_sum;
    QCheckBox *m_sign;
    QCheckBox *m_landscape;
    QCheckBox *m_attach;
    QCheckBox *m_attachFormatted;
    QScrollArea *m_preview;
    ReportDocument m_report;
    std::unique_ptr<VQPrintDocument> m_document;
    // Documents replaced while their prints or saves were still queued.
    std::vector<std::unique_ptr<VQPrintDocument>> m_retired;
    bool m_loading = true;
};

} // namespace tavrel::exports::ui
