#pragma once

#include "export/ui/exportdialog.h"

#include <functional>
#include <memory>

namespace tavrel::exports::ui {

// The export options window: the same outputs and columns as the export
// sheet, shown as a sheet on a library window by presentExportController().
// Column edits are stored at once and once more when the window closes;
// it ends with 0 for cancel and 1 for start.
class KVExportController : public ExportDialog
{
    Q_OBJECT

public:
    KVExportController(std::weak_ptr<tavrel::library::LibrarySession> session,
                       std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent = nullptr);
    ~KVExportController() override;

    // A library with a settings record of this device and at least one
    // output switched on, whoever switched it.
    bool canExport() const;
    void doCancel() { closeSheet(0); }
    void doStartExport() { closeSheet(1); }
    void saveColumnConfig();
    // Accept and reject go through the sheet's ending, which stores the
    // columns first.
    void done(int result) override;

signals:
    void canExportChanged(bool canExport);

private:
    void closeSheet(int returnCode);
    void watchOutputs();

    int m_observer = 0;
    bool m_lastCanExport = false;
};

// Shows the options window as a sheet on the library window and hands its
// return code (0 cancel, 1 start) to finished once it has closed.
KVExportController *presentExportController(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                            std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *window,
                                            std::function<void(int returnCode)> finished);

} // namespace tavrel::exports::ui
