#pragma once

#include "library/librarysession.h"

#include <QObject>

#include <memory>


namespace tavrel::exports {

// The export options of this device's settings record, read and written in
// place: the sheet keeps no copy, so a choice stays for the next export
// whether the sheet ends with "Export..." or "Cancel". Main thread.
class ExportSettingsModel : public QObject
{
    Q_OBJECT

public:
    enum class Option {
        pdf,
        pdfFormatted,
        original,
        xls,
        xlsGrouped,
        sign,
        csv,
        json,
        datev,
        zip,
        createFolder,
        showDestination,
        placeholder,
    };

    explicit ExportSettingsModel(tavrel::library::SessionLink library, QObject *parent = nullptr);

    // Without a library or record: false, except "Create Export Folder".
    bool option(Option which) const;
    void setOption(Option which, bool on);
    // 0: one file per document, 1: one combined file.
    int pdfMode() const;
    void setPdfMode(int mode);
    // One output is chosen.
    bool canExport() const;

signals:
    void changed();

private:
    tavrel::library::SessionLink m_library;
};

} // namespace tavrel::exports
