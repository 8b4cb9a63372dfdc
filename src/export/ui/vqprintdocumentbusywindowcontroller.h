#pragma once

#include "export/vqprintdocument.h"

#include <QPointer>

class QProgressDialog;
class QWidget;

namespace tavrel::exports::ui {

// The progress window of a print document's queued prints and saves: it
// counts the pages going out, and its cancel stops what is queued.
class VQPrintDocumentBusyWindowController : public VQPrintBusyWindow
{
public:
    VQPrintDocumentBusyWindowController(VQPrintDocument &operationQueue, QWidget *parent);
    ~VQPrintDocumentBusyWindowController() override;

    void show() override;
    void hide() override;
    void setProgress(int maximum, int value) override;
    bool cancelRequested() const override;
    // The window's cancel: every queued operation, and the window goes.
    void cancelOperation();
    QProgressDialog *window() const { return m_window; }

private:
    QPointer<VQPrintDocument> m_document;
    QPointer<QProgressDialog> m_window;
};

// Gives the document's prints and saves this progress window over parent.
void vqUseBusyWindow(VQPrintDocument &document, QWidget *parent);

} // namespace tavrel::exports::ui
