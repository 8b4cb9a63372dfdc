/*
 * Checks the mapping between MIME types, uniform type identifiers and file extensions, and the
 * type detection for files on disk. Lookups give an optional, so an unknown type is an absent
 * value and not an empty text. The file tests write a small PDF under a misleading name and then
 * ask for a file that does not exist.
 */
#include "foundation/qztypes.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tavrel::foundation;

TEST(QzTypes, ConvertsBetweenMIMEAndIdentifiers)
{
    const struct
    {
        const char *mime;
        const char *uti;
        const char *extension;
    } cases[] = {
        {"application/pdf", "com.adobe.pdf", "pdf"},
        {"image/jpeg", "public.jpeg", "jpeg"},
        {"message/rfc822", "com.apple.mail.email", "eml"},
        {"text/csv", "public.comma-separated-values-text", "csv"},
    };
    for (const auto &c : cases) {
        // Both directions are checked, so a row must be a one-to-one pair; the extension is the
        // preferred one, jpeg and not jpg.
        EXPECT_EQ(qzUTIForMIME(QString::fromLatin1(c.mime)), QString::fromLatin1(c.uti));
        EXPECT_EQ(qzMIMEForUTI(QString::fromLatin1(c.uti)), QString::fromLatin1(c.mime));
        EXPECT_EQ(qzFilenameExtensionForUTI(QString::fromLatin1(c.uti)), QString::fromLatin1(c.extension));
    }
    // An alias of the MIME database finds the same identifier.
    EXPECT_EQ(qzUTIForMIME(QStringLiteral("image/pjpeg")).value_or(QString()), QStringLiteral("public.jpeg"));
    EXPECT_FALSE(qzUTIForMIME(QStringLiteral("application/x-unknown-thing")));
    EXPECT_FALSE(qzMIMEForUTI(QStringLiteral("dyn.ah62d4rv4ge80")));
    // The generic type is known elsewhere in these tests but has no extension of its own.
    EXPECT_FALSE(qzFilenameExtensionForUTI(QStringLiteral("public.data")));
    EXPECT_FALSE(qzUTIForMIME(QString()));
}

TEST(QzTypes, ContentTypeAndConformance)
{
    const QString dir = testsupport::freshDir(QStringLiteral("types"));
    // The .bin name gives no hint of a PDF, so the type has to come from the content.
    const QString pdf = dir + QStringLiteral("/scan.bin");
    {
        // The scope closes the file, which flushes the bytes before the detection reads them.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    }
    const QUrl url = QUrl::fromLocalFile(pdf);
    EXPECT_EQ(qzContentType(url).name(), QStringLiteral("application/pdf"));
    // One matching entry is enough, and an absent identifier in the list is passed over.
    EXPECT_TRUE(qzConformsTo(url, {std::nullopt, QStringLiteral("com.adobe.pdf")}));
    EXPECT_FALSE(qzConformsTo(url, {QStringLiteral("public.jpeg")}));
    // An empty list matches nothing, so it does not mean that any type will do.
    EXPECT_FALSE(qzConformsTo(url, {}));

    // Unreadable: the generic data type and nothing more specific.
    const QUrl missing = QUrl::fromLocalFile(dir + QStringLiteral("/missing.pdf"));
    EXPECT_EQ(qzContentType(missing).name(), QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(qzConformsTo(missing, {QStringLiteral("public.data")}));
    EXPECT_FALSE(qzConformsTo(missing, {QStringLiteral("com.adobe.pdf")}));
}

TEST(QzTypes, NamedIdentifiersAreInTheTable)
{
    EXPECT_EQ(qzMIMEForUTI(QString::fromLatin1(qzTypeMailEmail)), QStringLiteral("message/rfc822"));
    // Just the presence of a MIME type is required here, not a particular one.
    EXPECT_TRUE(qzMIMEForUTI(QString::fromLatin1(qzTypeMailEmlx)));
    EXPECT_EQ(qzFilenameExtensionForUTI(QString::fromLatin1(qzTypeTavrelLibrary)), QStringLiteral("tavrelhub"));
}
