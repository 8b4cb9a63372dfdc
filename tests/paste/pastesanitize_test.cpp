// Pasted documents of the own format come from outside: whatever their
// paths, ids and flags say, only the sender's temporary files are read and
// every document is a new one.
#include "pastefixture.h"

#include "foundation/qzjson.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using tavrel::import::sanitizePastedDocument;
using pastetest::writeFile;

// Sets up two folders, of which only one is named to the sanitizer. The files in them hold
// different bytes, so the result tells which file was read and not merely that one was.
class PastedDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        allowed = testsupport::freshDir(QStringLiteral("sender-tmp"));
        outside = testsupport::freshDir(QStringLiteral("elsewhere"));
        writeFile(allowed + QStringLiteral("/copy.pdf"), "%PDF-inside");
        writeFile(outside + QStringLiteral("/secret.pdf"), "%PDF-secret");
        // A link that lies in the permitted folder and points out of it. Its path looks right;
        // only following it shows where the file really is.
        QFile::link(outside + QStringLiteral("/secret.pdf"), allowed + QStringLiteral("/link.pdf"));
    }

    // The asset's bytes after the sanitizer, empty when none are left.
    QByteArray assetBytes(const QzJSONValue &asset) const
    {
        // Runs a document with nothing but an id and the given asset through the sanitizer, with
        // one permitted folder.
        const Object form = sanitizePastedDocument({{QStringLiteral("id"), QStringLiteral("x")},
                                                    {QStringLiteral("asset"), asset}},
                                                   {allowed});
        const auto it = form.find(QStringLiteral("asset"));
        // An asset dropped altogether counts the same as one without bytes: nothing was read.
        if (it == form.end())
            return {};
        // The places are checked in every case, also where the file was read: the bytes are passed
        // on, the address they came from is not, so no later step can open it again.
        for (const char *key : {"fileurl", "path", "url"})
            EXPECT_TRUE(it->second[QString::fromLatin1(key)].isAbsent()) << key << " passed on";
        const QzJSONValue &data = it->second[QStringLiteral("data")];
        // Text under the same key would not count, as only a value of the kind data holds bytes.
        return data.kind() == QzJSONValue::Kind::data ? data.toData() : QByteArray();
    }

    QString allowed;
    QString outside;
};

// Pairs each way of naming a file with the bytes it may yield, where empty means refused.
TEST_F(PastedDocument, ReadsFilesOnlyFromTheSendersTemporaryFolder)
{
    struct Case
    {
        const char *name;
        QzJSONValue asset;
        QByteArray expected;
    };
    const QString inside = allowed + QStringLiteral("/copy.pdf");
    // The climbing path begins with the permitted folder as text and leaves it through "..", so
    // comparing the beginnings of paths would not be enough. With an address outside and a path
    // inside, refusing the first must not end the search: the second is still read.
    const Case cases[] = {
        {"file url inside", Object{{QStringLiteral("fileurl"), QUrl::fromLocalFile(inside).toString()}}, "%PDF-inside"},
        {"path inside", Object{{QStringLiteral("path"), inside}}, "%PDF-inside"},
        {"path outside", Object{{QStringLiteral("path"), outside + QStringLiteral("/secret.pdf")}}, ""},
        {"file url outside", Object{{QStringLiteral("fileurl"), QUrl::fromLocalFile(outside + QStringLiteral("/secret.pdf")).toString()}}, ""},
        {"climbing out", Object{{QStringLiteral("path"), allowed + QStringLiteral("/../elsewhere/secret.pdf")}}, ""},
        {"link leading out", Object{{QStringLiteral("path"), allowed + QStringLiteral("/link.pdf")}}, ""},
        {"system file", Object{{QStringLiteral("path"), QStringLiteral("/etc/passwd")}}, ""},
        {"web address", Object{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:8080/asset/x")}}, ""},
        {"outside first, inside second",
         Object{{QStringLiteral("fileurl"), QUrl::fromLocalFile(outside + QStringLiteral("/secret.pdf")).toString()},
                {QStringLiteral("path"), inside}},
         "%PDF-inside"},
        {"embedded", Object{{QStringLiteral("data"), QByteArray("%PDF-embedded")}}, "%PDF-embedded"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(assetBytes(c.asset), c.expected) << c.name;
}

// The pasted document carries an id already in use and flags that would hide it or steer how
// duplicates are treated. None of these may come through, while its plain values must.
TEST_F(PastedDocument, IsAlwaysANewLiveDocument)
{
    const Object pasted{
        {QStringLiteral("id"), QStringLiteral("existing-uid-of-ours")},
        {QStringLiteral("title"), QStringLiteral("kept")},
        {QStringLiteral("isDeleted"), true},
        {QStringLiteral("deleted"), true},
        {QStringLiteral("isArchived"), true},
        {QStringLiteral("onDuplicateUnarchive"), true},
        {QStringLiteral("onDuplicateIncludeKeys"), QzJSONValue::Array{QzJSONValue(QStringLiteral("title"))}},
        {QStringLiteral("assetUrl"), QStringLiteral("asset:///client/1/abc")},
        {QStringLiteral("assetUrlOriginal"), QStringLiteral("asset:///client/2/def")},
        {QStringLiteral("amountsOriginal"), Object{{QStringLiteral("gross"), QStringLiteral("12.30")}}},
    };
    const Object first = sanitizePastedDocument(pasted, {allowed});
    // The same input a second time, to show that the new id is made for each call and not derived
    // from the content.
    const Object second = sanitizePastedDocument(pasted, {allowed});
    // The keys must be missing, not merely set to false or empty.
    for (const char *key : {"isDeleted", "deleted", "isArchived", "onDuplicateUnarchive", "onDuplicateIncludeKeys",
                            "assetUrl", "assetUrlOriginal"})
        EXPECT_EQ(first.count(QString::fromLatin1(key)), 0u) << key;
    EXPECT_NE(first.at(QStringLiteral("id")).toString(), QStringLiteral("existing-uid-of-ours"));
    EXPECT_NE(first.at(QStringLiteral("id")).toString(), second.at(QStringLiteral("id")).toString());
    EXPECT_EQ(first.at(QStringLiteral("title")).toString(), QStringLiteral("kept"));
    // The amount came as text and keeps its last zero: "12.30" must not turn into 12.3.
    EXPECT_EQ(pastetest::leafText(first.at(QStringLiteral("amountsOriginal"))[QStringLiteral("gross")]),
              QStringLiteral("12.30"));
}

} // namespace
