#pragma once

#include "common/testsupport.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"

#include <memory>

namespace inspectortest {

// A record store of its own, as a library opens it, but with nothing in it:
// no shared settings record until one is made.
struct BareStore
{
    BareStore()
    {
        const auto setup = tavrel::model::QzCoreDataManager(nullptr).qzSetupCoreDataStack(
            testsupport::freshDir(QStringLiteral("bare-store")) + QStringLiteral("/store.sqlite"),
            std::make_shared<tavrel::model::AppWorkspace>(nullptr));
        moc = setup.context;
    }
    qint64 settingsRecords() const { return moc->qzCount(u"SettingsSchema"); }
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
};

} // namespace inspectortest
