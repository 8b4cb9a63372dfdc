#pragma once

#include "model/context/libraryassets.h"
#include "model/context/exchangerateupdater.h"
#include "model/context/librarycontext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <optional>

// An open library as a record store sees it, without the library document:
// for the record model's and the storage's tests.
// A library whose stored files are "sealed" (reversed bytes on disk), so a
// reader that takes the stored file instead of a plain copy gets garbage.
class FakeLibraryAssets final : public tavrel::model::LibraryAssets
{
public:
    explicit FakeLibraryAssets(QString root) : m_root(std::move(root))
    {
        QDir().mkpath(m_root + QStringLiteral("/assets"));
        QDir().mkpath(m_root + QStringLiteral("/plain"));
    }
    std::optional<QUrl> plainFileUrl(const QString &assetUrl) override
    {
        const auto it = m_bytes.constFind(assetUrl);
        if (it == m_bytes.constEnd())
            return std::nullopt;
        const QString path = m_root + QStringLiteral("/plain/copy-%1.pdf").arg(++m_copies);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        file.write(*it);
        return QUrl::fromLocalFile(path);
    }
    std::optional<QString> store(const QByteArray &bytes, const QString &name, const std::optional<QString> &type,
                                 const std::optional<QString> &,
                                 const std::function<void(const QString &)> & = {}) override
    {
        const int index = int(m_bytes.size()) + 1;
        const QString url = QStringLiteral("asset:///client/%1/%2?t=%3&s=%4&d=sum%1")
                                .arg(index)
                                .arg(name, type.value_or(QStringLiteral("application/octet-stream")))
                                .arg(bytes.size());
        m_bytes.insert(url, bytes);
        QByteArray sealed = bytes;
        std::reverse(sealed.begin(), sealed.end());
        QFile file(m_root + QStringLiteral("/assets/%1.dat").arg(index));
        if (file.open(QIODevice::WriteOnly))
            file.write(sealed);
        return url;
    }
    QStringList temporaryFolders() const override { return {m_root + QStringLiteral("/plain")}; }
    QString promisedFileName(const tavrel::model::DocumentSchema &) const override
    {
        return QStringLiteral("tavrel-export.pdf");
    }

    QByteArray bytesOf(const QString &url) const { return m_bytes.value(url); }
    QString storedFilePath(int index) const { return m_root + QStringLiteral("/assets/%1.dat").arg(index); }

private:
    QString m_root;
    QHash<QString, QByteArray> m_bytes;
    int m_copies = 0;
};

class FakeLibraryContext final : public tavrel::model::LibraryContext
{
public:
    explicit FakeLibraryContext(const QString &root) : assetStore(root) {}
    std::optional<int> webServerPort() const override { return port; }
    std::optional<QString> webServerAddress() const override
    {
        // As the library's: an address only while the server listens.
        return port && *port > 0 ? std::optional(QStringLiteral("http://localhost:%1").arg(*port)) : std::nullopt;
    }
    tavrel::model::LibraryAssets *assets() override { return assetsInUse ? assetsInUse : &assetStore; }
    std::optional<bool> paymentDateSignificant() const override { return paymentSignificant; }
    // A store of records alone: it reads no PDFs.
    QString pdfText(const QByteArray &) const override { return {}; }
    std::optional<QString> exportFileStem(const tavrel::model::DocumentSchema &) const override { return exportStem; }
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRateUpdater() const override { return exchangeRates; }

    std::optional<QString> exportStem;
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRates;

    std::optional<int> port;
    std::optional<bool> paymentSignificant;
    FakeLibraryAssets assetStore;
    // Other files to hand the record model than assetStore (the storage's).
    tavrel::model::LibraryAssets *assetsInUse = nullptr;
};

