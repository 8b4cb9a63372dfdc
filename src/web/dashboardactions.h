#pragma once

#include "library/librarysession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzAlertPresenter;
}


namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::web {

class WebFilePanels;

// The dashboard's commands without its web view: the device's choice of net
// or gross amounts, and saving the PDF the web view made of the dashboard
// where the user says. A save that fails tells the user (the file they
// asked for is not there); cancelling writes nothing. Main thread.
class DashboardActions
{
public:
    struct Services
    {
        tavrel::library::SessionLink library;
        std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
        std::shared_ptr<WebFilePanels> filePanels;
    };

    explicit DashboardActions(Services services);

    // The device settings' lDashboardAmountsNet; false without a library.
    bool dashboardAmountsNet() const;
    // Stores it and saves the library's records.
    void setDashboardAmountsNet(bool net);

    // Asks where to save "Dashboard.pdf" and writes the bytes there; `done`
    // hears whether a file was written (false also when cancelled) and where
    // the user wanted it (empty when cancelled).
    void savePDF(const QByteArray &pdf, std::function<void(bool written, const QString &path)> done = {});

private:
    Services m_services;
};

} // namespace tavrel::web
