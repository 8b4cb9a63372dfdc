/*
 * Reads and stores one device setting in the open library's records, and writes finished PDF bytes
 * to a place the user picks. The setting calls look the library up each time and do without one,
 * so a caller need not check first. Saving reports through a callback from the file panel, not
 * through a return value.
 */
#include "web/dashboardactions.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/localschema.h"
#include "web/webfilepanels.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace tavrel::web {

DashboardActions::DashboardActions(Services services) : m_services(std::move(services)) {}

bool DashboardActions::dashboardAmountsNet() const
{
    const auto library = m_services.library.session();
    const tavrel::model::LocalSchema *local = library ? library->settingsLocal() : nullptr;
    return local && local->lDashboardAmountsNet();
}

void DashboardActions::setDashboardAmountsNet(bool net)
{
    const auto library = m_services.library.session();
    if (!library)
        return;
    if (tavrel::model::LocalSchema *local = library->settingsLocal())
        local->setLDashboardAmountsNet(net);
    if (const auto moc = library->storeContext())
        moc->qzSaveAndHandleError();
}

void DashboardActions::savePDF(const QByteArray &pdf, std::function<void(bool written, const QString &path)> done)
{
    // Lets the paths below report their result without checking for an empty done.
    const auto finish = [done](bool written, const QString &path = QString()) {
        if (done)
            done(written, path);
    };
    if (!m_services.filePanels) {
        finish(false);
        return;
    }
    // Copied out so that the panel's callback needs nothing of this object, which may be gone by
    // the time the user answers.
    const auto alerts = m_services.alerts;
    m_services.filePanels->chooseSaveFile(QStringLiteral("Dashboard.pdf"), [pdf, alerts, finish](const std::optional<QString> &path) {
        if (!path || path->isEmpty()) {
            finish(false);
            return;
        }
        QSaveFile file(*path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed open or a short write leaves a file already there as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit()) {
            finish(true, *path);
            return;
        }
        QZ_LOG_WARNING(QStringLiteral("Failed to save PDF: ") + file.errorString());
        // The user chose a place and expects the file there.
        if (alerts)
            tavrel::foundation::qzShowAlert(*alerts,
                                            QCoreApplication::translate("DashboardActions", "Save Dashboard as PDF"),
                                            QCoreApplication::translate("DashboardActions", "The dashboard could not be saved as PDF: %1")
                                                .arg(file.errorString()));
        finish(false, *path);
    });
}

} // namespace tavrel::web
