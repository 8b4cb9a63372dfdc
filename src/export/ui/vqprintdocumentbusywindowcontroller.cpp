/*
 * Wraps a progress dialog for the queued prints and saves of one document. vqUseBusyWindow()
 * installs a factory the document calls when work is added; the dialog's cancel leads back to the
 * document's cancelOperations(). Dialog and document are held by QPointer, as either can be
 * deleted first.
 */
#include "export/ui/vqprintdocumentbusywindowcontroller.h"

#include "uikit/localization.h"

#include <QProgressDialog>

namespace tavrel::exports::ui {

using tavrel::uikit::localizedText;

VQPrintDocumentBusyWindowController::VQPrintDocumentBusyWindowController(VQPrintDocument &operationQueue, QWidget *parent)
    : m_document(&operationQueue)
{
    // A busy indicator until the first page goes out.
    m_window = new QProgressDialog(localizedText(QStringLiteral("Preparing pages…")), localizedText(QStringLiteral("Cancel")), 0, 0, parent);
    m_window->setObjectName(QStringLiteral("printProgress"));
    m_window->setWindowTitle(localizedText(QStringLiteral("Report")));
    m_window->setWindowModality(Qt::WindowModal);
    // Reaching the maximum must not close or reset the dialog, because further operations may
    // follow.
    m_window->setAutoClose(false);
    m_window->setAutoReset(false);
    m_window->setMinimumDuration(0);
    QObject::connect(m_window, &QProgressDialog::canceled, m_window, [this] { cancelOperation(); });
}

VQPrintDocumentBusyWindowController::~VQPrintDocumentBusyWindowController()
{
    // Dropped also from within the window's own cancel.
    if (m_window) {
        // Disconnected first, because deleteLater() keeps the dialog alive for a while and its
        // signal would reach a destroyed controller.
        m_window->disconnect();
        m_window->hide();
        m_window->deleteLater();
    }
}

void VQPrintDocumentBusyWindowController::show()
{
    if (m_window)
        m_window->show();
}

void VQPrintDocumentBusyWindowController::hide()
{
    if (m_window)
        m_window->hide();
}

void VQPrintDocumentBusyWindowController::setProgress(int maximum, int value)
{
    if (!m_window)
        return;
    // The maximum goes first so that the value lies in range. setValue() on a modal dialog
    // processes events, so a cancel can arrive inside it.
    m_window->setMaximum(maximum);
    m_window->setValue(value);
}

bool VQPrintDocumentBusyWindowController::cancelRequested() const
{
    // The window's cancel() hides it without a signal; asking it hears that
    // as well as its button.
    return m_window && m_window->wasCanceled();
}

void VQPrintDocumentBusyWindowController::cancelOperation()
{
    if (m_document)
        m_document->cancelOperations();
    hide();
}

void vqUseBusyWindow(VQPrintDocument &document, QWidget *parent)
{
    // The factory may run after parent is gone; the window then has no parent.
    document.busyWindowFactory = [parent = QPointer<QWidget>(parent)](VQPrintDocument &doc) {
        return std::make_unique<VQPrintDocumentBusyWindowController>(doc, parent.data());
    };
}

} // namespace tavrel::exports::ui
