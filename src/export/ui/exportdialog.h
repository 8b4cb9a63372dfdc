#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::exports {
class ColumnsConfigViewModel;
class ExportSettingsModel;
}

namespace tavrel::exports::ui {

class ColumnsConfigView;

// The export options sheet: the outputs and packaging on the left, the
// export columns on the right. Every control writes the device's settings
// record at once; the dialog is accepted by "Export..." and rejected by
// "Cancel", which undoes nothing.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    ExportDialog(std::weak_ptr<tavrel::library::LibrarySession> session,
                 std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent = nullptr);
    ~ExportDialog() override;

    ExportSettingsModel &settings() { return *m_settings; }
    ColumnsConfigViewModel &columns() { return *m_columns; }
    QPushButton *exportButton() const { return m_export; }

protected:
    const std::weak_ptr<tavrel::library::LibrarySession> &session() const { return m_session; }

private:
    void refresh();
    QCheckBox *addCheck(QVBoxLayout *layout, const char *text, int option, bool indented);

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_links;
    ExportSettingsModel *m_settings;
    ColumnsConfigViewModel *m_columns;
    QList<std::pair<QCheckBox *, int>> m_checks;
    QRadioButton *m_single = nullptr;
    QRadioButton *m_combined = nullptr;
    QPushButton *m_export = nullptr;
};

} // namespace tavrel::exports::ui
