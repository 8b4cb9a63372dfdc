#pragma once

#include "model/context/appworkspace.h"
#include "model/records/documentschema.h"
#include "model/context/libraryassets.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"

#include "common/testsupport.h"
#include "foundation/qzjson.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The JSON text of an object, as the records write it.
inline QString json(const tavrel::foundation::QzJSONValue::Object &object)
{
    return tavrel::foundation::qzJSONStringify(tavrel::foundation::QzJSONValue(object));
}

// Asset URLs in these tests: asset:///<client>/<index>/<name>?t=<mime>&s=<size>&d=<checksum>
inline std::optional<tavrel::model::AssetDescription> parseTestAssetUrl(const QString &text)
{
    const QUrl url(text);
    if (url.scheme() != QLatin1String("asset"))
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("t")))
        return std::nullopt;
    tavrel::model::AssetDescription description;
    description.name = url.fileName();
    description.type = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    description.size = query.queryItemValue(QStringLiteral("s")).toLongLong();
    description.checksum = query.queryItemValue(QStringLiteral("d"));
    return description;
}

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
                                 const std::optional<QString> &) override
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

    QByteArray bytesOf(const QString &url) const { return m_bytes.value(url); }
    QString storedFilePath(int index) const { return m_root + QStringLiteral("/assets/%1.dat").arg(index); }

private:
    QString m_root;
    QHash<QString, QByteArray> m_bytes;
    int m_copies = 0;
};

class FakeLibrary final : public tavrel::model::LibraryContext
{
public:
    explicit FakeLibrary(const QString &root) : assetStore(root) {}
    std::optional<int> webServerPort() const override { return port; }
    tavrel::model::LibraryAssets *assets() override { return &assetStore; }
    std::optional<bool> paymentDateSignificant() const override { return paymentSignificant; }
    // A store of records alone: it reads no PDFs.
    QString pdfText(const QByteArray &) const override { return {}; }

    std::optional<int> port;
    std::optional<bool> paymentSignificant;
    FakeLibraryAssets assetStore;
};

// A fresh library store per test: its main context with a workspace.
class DocStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavrel::model::qzSetAssetUrlParser(&parseTestAssetUrl);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = testsupport::freshDir(QString::fromLatin1(info->test_suite_name()) + QLatin1Char('-')
                                       + QString::fromLatin1(info->name()).replace(QLatin1Char('/'), QLatin1Char('-')));
        workspace = std::make_shared<tavrel::model::AppWorkspace>();
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(folder + QStringLiteral("/store/records.sqlite"),
                                                                     workspace);
        ASSERT_TRUE(setup.context) << setup.errorString.toStdString();
        moc = setup.context;
    }
    void TearDown() override
    {
        workspace->setLibrary(nullptr);
        library.reset();
        tavrel::model::qzSetAssetUrlParser(nullptr);
    }

    FakeLibrary &openLibrary()
    {
        library = std::make_shared<FakeLibrary>(folder + QStringLiteral("/library"));
        workspace->setLibrary(library);
        return *library;
    }

    tavrel::model::DocumentSchema *newDocument(const QString &uid = QString())
    {
        return tavrel::model::DocumentSchema::qzInsert(moc.get(), uid);
    }

    QString folder;
    std::shared_ptr<tavrel::model::AppWorkspace> workspace;
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    std::shared_ptr<FakeLibrary> library;
};
