#pragma once

// A real library for the sidebar's tests: documents, contacts, categories and
// tags written through the library's main context, and counts read back from
// the store file with plain SQL.

#include "support/libraryfixture.h"
#include "support/storestatements.h"

#include "foundation/decimal.h"
#include "model/records/documentschema.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sidebartest {

struct DocumentSpec
{
    QString title;
    std::optional<bool> confirmed = false; // nothing: the flag left unset
    bool star = false;
    bool archived = false;
    bool deleted = false;
    std::optional<bool> busy = false;      // nothing: the flag left unset
    QDate date;                           // invalid: none
    QDate paymentDate;
    std::optional<QString> gross;
    std::optional<QString> contact;
    std::optional<QString> category;
    std::optional<QString> tagsJson;
    std::optional<QString> asset;
    QDateTime importGroupDate;
};

// Saves one document into the library's main context; its uid.
QString addDocument(tavrel::library::KVTavrelLibrary &library, const DocumentSpec &spec);
// A contact, category or tag record, saved.
QString addRecord(tavrel::library::KVTavrelLibrary &library, tavrel::model::EntityKind kind, const QString &uid,
                  const QString &title, bool archived = false);
// Changes the shared settings record and saves.
void changeSettings(tavrel::library::KVTavrelLibrary &library,
                    const std::function<void(tavrel::model::SettingsSchema &)> &change);

// SELECT COUNT(*) FROM the store's records of documents WHERE `where`, on
// the library's store file as it stands on disk.
qint64 sqlCount(const librarytest::Device &device, const QString &where);
// The store file of the library opened on that device.
QString storeFile(const librarytest::Device &device);

// Every statement run on the store connections opened while one lives.
using storetest::StatementRecorder;

// The lines of the query plan of sql on the store file.
QStringList queryPlan(const librarytest::Device &device, const QString &sql);

} // namespace sidebartest
