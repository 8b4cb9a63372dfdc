#pragma once

#include "recognition/smartfounddocument.h"
#include "storage/assetinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::import {

// What one import brings in, as loading finds it: where it comes from and,
// once read, its bytes as received (stored as the original when the
// document's file is made from them).
struct ImportSource
{
    std::optional<QString> path; // normalised path of a local source file
    bool isRemote = false;       // a web address, loaded or laid out as a page
    std::optional<QByteArray> bytes;
    std::optional<QString> type; // MIME type name of bytes
    // A local file's bytes as the duplicate check read them: the file is
    // read once, and its bytes are the ones the check hashed.
    std::optional<QByteArray> fileBytes;
    // The checksum of the bytes it names (shared with them, so that a
    // change of bytes makes it no longer theirs): hashed once for the
    // duplicate check and the stored file's address.
    struct Checksum
    {
        QByteArray of;
        QString text;
    };
    std::optional<Checksum> checksum;
    std::optional<QString> checksumOf(const QByteArray &data) const
    {
        if (checksum && checksum->of.constData() == data.constData() && checksum->of.size() == data.size())
            return checksum->text;
        return std::nullopt;
    }
    // What the desktop keeps about a local file, for a new document.
    std::optional<QStringList> tagNames;
    std::optional<QString> notes;
};

// The record the import fills: an object of the operation's private
// context, made busy and saved before it is filled.
struct ImportRecord
{
    tavrel::model::DocumentSchema *doc = nullptr;
    // An existing document whose file is replaced: a duplicate is imported
    // only when the user says so, found values are not written, a failure
    // keeps the document and nothing is selected.
    bool replacesExisting = false;
    // The document as this installation's journal of imports under way
    // names it, from the record's first save to the end of the import.
    std::optional<QString> journalUid;
};

// The duplicate cache's hold on the source bytes, released when the import
// ends without a document holding them.
struct ImportReservation
{
    tavrel::storage::AssetContent content;
    QString token;
};

// What the duplicate test found.
struct Duplicate
{
    bool found = false;
    std::optional<ImportReservation> reservation;
};

// The document's file as conversion made it: the working bytes, their type
// and what was learnt on the way.
struct ImportContent
{
    QByteArray data;
    QString type; // MIME type name of data
    // The words text recognition found, read by the feature script as they are.
    std::optional<tavrel::recognition::SmartFoundDocument> recognised;
    // What an e-invoice of the file stated, applied before the feature
    // script ran; the script's reading of the page never replaces it.
    std::optional<QVariantMap> eInvoice;
};

// One file's way through the import: each stage adds its part.
struct ImportFile
{
    ImportRecord record;
    std::optional<ImportReservation> reservation;
    ImportSource source;
    ImportContent content;
};

} // namespace tavrel::import
