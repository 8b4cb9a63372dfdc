/*
 * Builds a library with known documents and reads libraries back as plain values, so that a copy
 * can be compared with its source. SourceLibrary makes the folder, opens it, fills it and keeps
 * the expected bytes by document uid. The free functions read records through the library's
 * context and list or search files straight on disk. Storing and reading assets goes through
 * offMain, because the main loop has to keep turning meanwhile. Code that looks at the folder
 * saves first and then calls waitForWrites.
 */
#pragma once

#include "support/libraryfixture.h"

#include "import/queue/importmodules.h"
#include "model/records/baseschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/recordform.h"
#include "storage/qzlibraryassets.h"
#include "sync/qzsyncmanager.h"
#include "support/heldmodifierkeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <chrono>
#include <cmath>
#include <future>

// Libraries to copy and what the copy tests look at.
namespace copytest {

using librarytest::Device;
using librarytest::LibrarySpec;
using librarytest::OpenedLibrary;
using librarytest::makeLibraryFolder;
using librarytest::openLibrary;
using tavrel::library::KVTavrelLibrary;

inline const QString kSourcePassword = QStringLiteral("source password one");
inline const QString kCopyPassword = QStringLiteral("copy password two");

// Runs work on another thread, as the import queue runs a copy, while the
// main loop keeps turning (the library's main context answers there).
template <class F>
auto offMain(F work)
{
    // std::launch::async forces a real thread. A deferred future would never report ready to the
    // zero-second poll below, since its work starts only when the result is asked for.
    auto result = std::async(std::launch::async, std::move(work));
    testsupport::spinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           120000);
    // get() rethrows what work threw, so a failure on the thread surfaces in the calling test. It
    // also returns only once work has ended, which is why callers may capture their locals by
    // reference.
    return result.get();
}

inline QString newPlace(const QString &name)
{
    // Only the path is put together: the folder around it is fresh, while Copy.tavrelhub itself is
    // left for the tested code to make.
    return QDir(testsupport::freshDir(name)).filePath(QStringLiteral("Copy.tavrelhub"));
}

inline QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; sorted relative paths let the lists of two folders be
    // compared directly.
    files.sort();
    return files;
}

inline QStringList transactionFiles(const QString &root)
{
    return filesBelow(QDir(root).filePath(QStringLiteral("transactions")));
}

// The live records of an open library in their record form by uid, without
// the fields that name stored files (their URLs differ in a copy by design).
inline QMap<QString, QJsonObject> liveRecords(KVTavrelLibrary &library)
{
    QMap<QString, QJsonObject> records;
    const auto moc = library.moc();
    for (tavrel::model::BaseSchema *record :
         moc->qzFetchRecords<tavrel::model::BaseSchema>(tavrel::model::qzPredicateNotDeleted())) {
        const auto form = tavrel::model::toJsonRecord(*record);
        if (!form || form->empty())
            continue;
        QJsonObject object;
        // A created value of 1700000000.75 goes in as 1700000000, so a copy that went through
        // whole seconds still equals its source.
        for (const auto &[key, value] : *form)
            if (key == QLatin1String("created") || key == QLatin1String("updated"))
                // Lines carry whole seconds.
                object.insert(key, std::floor(value.toDouble()));
            else if (key != QLatin1String("asset") && key != QLatin1String("assetOriginal"))
                object.insert(key, QJsonValue::fromVariant(value.toVariant()));
        records.insert(record->uid(), object);
    }
    return records;
}

// "key: copy value / source value" for each key whose values differ.
inline QStringList differences(const QJsonObject &copy, const QJsonObject &source)
{
    QStringList out;
    // Keys of both sides are joined, so a key that one side lacks is reported too: its value is
    // undefined there, which differs even from an explicit null, though both print as [null].
    QStringList keys = copy.keys() + source.keys();
    keys.removeDuplicates();
    keys.sort();
    // A JSON document takes an array or object at its top, hence the wrapping; a title prints as
    // ["Receipt 7"].
    const auto text = [](const QJsonValue &v) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    };
    for (const QString &key : keys)
        if (copy.value(key) != source.value(key))
            out << key + QStringLiteral(": ") + text(copy.value(key)) + QStringLiteral(" / ") + text(source.value(key));
    return out;
}

inline tavrel::model::DocumentSchema *documentOf(KVTavrelLibrary &library, const QString &uid)
{
    // The predicate is empty, unlike the one in liveRecords. The result is the context's own
    // record: edits made through it are stored by the next save, and nullptr means no document has
    // the uid.
    for (auto *doc : library.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate()))
        if (doc->uid() == uid)
            return doc;
    return nullptr;
}

inline std::optional<QByteArray> fileOf(KVTavrelLibrary &library, const QString &assetUrl)
{
    const auto assets = library.libraryAssets();
    return offMain([assets, assetUrl] { return assets->qzAssetDataForUrl(assetUrl); });
}

// A sealed library with history: documents with files and originals, one
// edited after it was made, one archived and one soft-deleted.
struct SourceLibrary
{
    // withImports: the library gets its import queue, on which copies run.
    explicit SourceLibrary(const QString &name, bool sealed = true, bool withImports = false) : device(name)
    {
        // The factory has to be in place before reopen() hands the device to openLibrary.
        if (withImports)
            device.makeModules = [](KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
                return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
            };
        LibrarySpec spec;
        if (sealed)
            spec.password = kSourcePassword;
        root = makeLibraryFolder(name + QStringLiteral("-lib"), spec);
        reopen();
        KVTavrelLibrary &lib = *opened.library;
        invoice = add(QStringLiteral("Invoice 2024-001"), "%PDF-1.4 invoice one", "scan of invoice one");
        receipt = add(QStringLiteral("Receipt 7"), "%PDF-1.4 receipt seven", std::nullopt);
        archived = add(QStringLiteral("Archived letter"), "%PDF-1.4 archived letter", std::nullopt);
        deleted = add(QStringLiteral("Deleted draft"), "%PDF-1.4 deleted draft", std::nullopt);
        // add() has already saved each document, so these edits fall into a later save and give
        // the library its history.
        documentOf(lib, invoice)->setTitle(QStringLiteral("Invoice 2024-001 (paid)"));
        documentOf(lib, invoice)->setReference(QStringLiteral("R-1"));
        documentOf(lib, archived)->setQzIsArchived(true);
        documentOf(lib, deleted)->setQzIsDeleted(true);
        lib.moc()->qzSaveAndHandleError();
        lib.sync()->waitForWrites();
    }

    void reopen()
    {
        // The old library is let go before the new one opens; in a single assignment both would
        // exist over the same folder for a while. Keep uids across this call, not record pointers.
        opened = OpenedLibrary();
        opened = openLibrary(device, root, passwords());
        // As the shell does once the window is up.
        if (auto *modules = tavrel::import::ImportModules::of(*opened.library))
            modules->importModule().resumeImports();
    }

    QStringList passwords() const { return {kSourcePassword}; }
    KVTavrelLibrary &library() { return *opened.library; }

    QString add(const QString &title, const QByteArray &file, const std::optional<QByteArray> &original)
    {
        KVTavrelLibrary &lib = *opened.library;
        const auto assets = lib.libraryAssets();
        const auto store = [assets](const QByteArray &bytes, const QString &name) {
            return offMain([=] {
                return assets->qzAssetStoreInLibrary(bytes, name, QStringLiteral("application/pdf"), std::nullopt);
            });
        };
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(lib.moc().get());
        doc->setTitle(title);
        doc->setAsset(*store(file, title + QStringLiteral(".pdf")));
        if (original)
            doc->setAssetOriginal(*store(*original, title + QStringLiteral(" original.pdf")));
        lib.moc()->qzSaveAndHandleError();
        lib.sync()->waitForWrites();
        files.insert(doc->uid(), file);
        if (original)
            originals.insert(doc->uid(), *original);
        return doc->uid();
    }

    // Members are destroyed in reverse order, so opened goes before the device it was opened with.
    Device device;
    QString root;
    OpenedLibrary opened;
    QString invoice, receipt, archived, deleted;
    QMap<QString, QByteArray> files;
    QMap<QString, QByteArray> originals;
};

// Looks at the raw bytes on disk and stops at the first hit; a file that cannot be opened counts
// as holding nothing.
inline bool holdsPlainText(const QString &root, const QByteArray &text)
{
    for (const QString &file : filesBelow(root)) {
        QFile f(QDir(root).filePath(file));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace copytest
