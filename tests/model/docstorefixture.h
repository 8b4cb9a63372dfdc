/*
 * Gives the document tests a fresh store, a workspace and, on request, a fake library. SetUp
 * builds the workspace first, because the store is opened with it, and keeps the resulting context
 * in moc for the tests to insert into. Asset details come from the asset URL itself, so describing
 * an asset needs no stored file.
 */
#pragma once

#include "model/context/appworkspace.h"
#include "model/records/documentschema.h"
#include "model/context/libraryassets.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"

#include "common/testsupport.h"
#include "support/fakelibrarycontext.h"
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
    // Only the scheme and the t item are required. Without s the size is 0, and without d the
    // checksum is empty.
    if (!query.hasQueryItem(QStringLiteral("t")))
        return std::nullopt;
    tavrel::model::AssetDescription description;
    description.name = url.fileName();
    description.type = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    description.size = query.queryItemValue(QStringLiteral("s")).toLongLong();
    description.checksum = query.queryItemValue(QStringLiteral("d"));
    return description;
}

// Reads the asset URLs of these tests.
class TestAssetUrlReader final : public tavrel::model::AssetUrlReader
{
public:
    std::optional<tavrel::model::AssetDescription> describe(const QString &assetUrl) const override
    {
        return parseTestAssetUrl(assetUrl);
    }
};

// A fresh library store per test: its main context with a workspace.
class DocStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have slashes in their names, which would otherwise create nested
        // folders.
        folder = testsupport::freshDir(QString::fromLatin1(info->test_suite_name()) + QLatin1Char('-')
                                       + QString::fromLatin1(info->name()).replace(QLatin1Char('/'), QLatin1Char('-')));
        workspace = std::make_shared<tavrel::model::AppWorkspace>(std::make_shared<TestAssetUrlReader>());
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(folder + QStringLiteral("/store/records.sqlite"),
                                                                     workspace);
        // A fatal failure here makes gtest skip the test body, so tests can use moc unchecked.
        ASSERT_TRUE(setup.context) << setup.errorString.toStdString();
        moc = setup.context;
    }
    void TearDown() override
    {
        // The workspace lets go of the library before the fixture drops its own reference.
        workspace->setLibrary(nullptr);
        library.reset();
    }

    // Tests that don't call this run with no library open. The reference is valid until TearDown
    // or the next call, which replaces the library.
    FakeLibraryContext &openLibrary()
    {
        library = std::make_shared<FakeLibraryContext>(folder + QStringLiteral("/library"));
        workspace->setLibrary(library);
        return *library;
    }

    tavrel::model::DocumentSchema *newDocument(const QString &uid = QString())
    {
        return tavrel::model::DocumentSchema::qzInsert(moc.get(), uid);
    }

    // Members are destroyed in reverse order, so the fixture releases moc before the workspace it
    // was set up with.
    QString folder;
    std::shared_ptr<tavrel::model::AppWorkspace> workspace;
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    std::shared_ptr<FakeLibraryContext> library;
};
