#pragma once

#include "storage/qzlibraryassets.h"
#include "storage/qzstoragelibrary.h"
#include "storage/qzstorageerror.h"
#include "storage/qzsyncpresenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// The storage error f throws; a failure of the test when it throws none.
inline tavrel::storage::QzStorageError errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const tavrel::storage::QzStorageException &e) {
        return e.error();
    }
    ADD_FAILURE() << "expected a storage error";
    return tavrel::storage::QzStorageError::writeFailed;
}

// Stands in for the sync manager's status: client id and asset counter.
class FakeIndexSource : public tavrel::storage::QzAssetIndexSource
{
public:
    explicit FakeIndexSource(QString clientId = QStringLiteral("0123456789abcdefghjkmnpqrt"),
                             QString workspace = QStringLiteral("ws"))
        : clientId(std::move(clientId)), workspace(std::move(workspace)) {}
    QString localClientId() const override { return clientId; }
    QString workspaceId() const override { return workspace; }
    qint64 takeNextAssetIndex() override { return next.fetch_add(1); }

    QString clientId;
    QString workspace;
    std::atomic<qint64> next{0};
};

// Stands in for the open library document.
class FakeLibrary : public tavrel::storage::QzLibraryHandle
{
public:
    explicit FakeLibrary(QString root)
        : root(std::move(root)), presenterObject(std::make_shared<tavrel::storage::QzSyncPresenter>(this->root)) {}
    std::optional<QString> fileURL() const override { return root; }
    std::shared_ptr<tavrel::storage::QzSyncPresenter> presenter() const override { return presenterObject; }

    QString root;
    std::shared_ptr<tavrel::storage::QzSyncPresenter> presenterObject;
};
