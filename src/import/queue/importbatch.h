#pragma once

#include "foundation/qzjsonvalue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace tavrel::import {

// What one user action, script command, scan or observed-folder event hands
// to the import at once. Whatever it holds becomes one batch with one
// closing step.
struct ImportBatch
{
    // Files, folders (their visible files) and web addresses.
    QList<QUrl> urls;
    // With urls holding one file: the document whose file it replaces.
    std::optional<QString> replacing;
    // The URLs are imported as they are named (a script's): a missing file
    // fails in the batch instead of being left out, and a library among
    // them is not opened. Always so when a document's file is replaced.
    bool asNamed = false;
    // Bytes held in memory with their content type.
    QList<std::pair<QByteArray, QString>> data;
    // Records in the document JSON form from outside.
    QList<tavrel::foundation::QzJSONValue> records;
    // The records come from the user's own scripting caller: a record's "id"
    // names the document it creates or updates, and its "onDuplicate…" keys
    // steer the update. Records from anywhere else only make new documents.
    bool recordsByUid = false;
    // The user handed the items in (dropped, pasted, opened): the window
    // turns to the recent imports.
    bool handedIn = false;

    bool isEmpty() const { return urls.isEmpty() && data.isEmpty() && records.isEmpty(); }
};

} // namespace tavrel::import
