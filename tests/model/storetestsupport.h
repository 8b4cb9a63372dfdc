/*
 * Gives each store test a database path under a directory named by the caller and opens the stack
 * there, returning only the context, which callers check for null.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "common/testsupport.h"

namespace storetest {

inline QString storePath(const QString &name)
{
    return testsupport::freshDir(name) + QStringLiteral("/store/records.sqlite");
}

inline std::shared_ptr<tavrel::model::ManagedObjectContext> openMain(const QString &path)
{
    tavrel::model::CoreDataSetupResult r = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(path);
    return r.context;
}

} // namespace storetest
