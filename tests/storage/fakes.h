#pragma once

#include "storage/qzlibraryassets.h"
#include "storage/qzstoragelibrary.h"
#include "storage/qzsyncpresenter.h"

#include <atomic>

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
