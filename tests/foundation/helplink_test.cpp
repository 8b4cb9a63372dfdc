/*
 * Checks how a help link is formed from one setting: the stored site, then "/help#" and the topic.
 * In the rows below only an https address with a host and without user, query or fragment gives a
 * link. qzHelpLink reads the store it is handed, while qzHelpLinkInfo follows the shared standard
 * store, so the test of the latter must clear the key itself.
 */
#include "foundation/helplink.h"
#include "foundation/userdefaults.h"

#include "common/testsupport.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace tavrel::foundation;

TEST(HelpLink, SiteSettingFormsTheLinkOrNone)
{
    struct Row
    {
        const char *name;
        QVariant site; // invalid: the key is not set
        std::optional<QString> link;
    };
    const Row rows[] = {
        // The program names no address of its own.
        {"not set", QVariant(), std::nullopt},
        {"own site", QString("https://help.example.org"), QString("https://help.example.org/help#sync")},
        {"trailing slash", QString("https://help.example.org/"), QString("https://help.example.org/help#sync")},
        {"site below a path", QString("https://example.org/docs"), QString("https://example.org/docs/help#sync")},
        {"stored as URL", QUrl("HTTPS://example.org"), QString("https://example.org/help#sync")},
        {"plain http", QString("http://example.org/docs"), std::nullopt},
        {"with user", QString("https://me@example.org"), std::nullopt},
        {"other scheme", QString("ftp://example.org"), std::nullopt},
        {"local path", QString("/usr/share/help"), std::nullopt},
        {"no address", QString("help site"), std::nullopt},
        {"empty", QString(""), std::nullopt},
        {"no host", QString("https:///help"), std::nullopt},
        {"with query", QString("https://example.org/?lang=de"), std::nullopt},
        {"with fragment", QString("https://example.org/#top"), std::nullopt},
        {"a number", QVariant(5), std::nullopt},
    };
    for (const Row &row : rows) {
        QzUserDefaults defaults(testsupport::freshDir("helplink") + "/defaults.json");
        // An invalid variant leaves the key unwritten, which is a different case from the "empty"
        // row, where an empty string is stored; both must give no link.
        if (row.site.isValid())
            defaults.setValue(kHelpSiteURLKey, row.site);
        EXPECT_EQ(qzHelpLink("sync", defaults), row.link) << row.name;
    }
}

// The help lives on the product's site, the address the Help menu's link
// takes too.
TEST(HelpLink, TheSiteIsTheProductSitesSetting)
{
    QzUserDefaults defaults(testsupport::freshDir("helplinkreg") + "/defaults.json");
    // The key is spelled out here instead of using kHelpSiteURLKey, so the test fails if the
    // constant comes to name another setting. A registered default is enough; no value has to be
    // set.
    defaults.registerDefaults({{QString("ProductSiteURL"), QString("https://mirror.example")}});
    EXPECT_EQ(qzHelpLink("repair", defaults), QString("https://mirror.example/help#repair"));
}

TEST(HelpLink, UserInfoIsAttachedOnlyWhenThereIsALink)
{
    // This store is shared by the whole process: the key is removed first, so that an earlier
    // value can't count, and again at the end.
    QzUserDefaults &defaults = QzUserDefaults::standard();
    defaults.removeObject(kHelpSiteURLKey);
    EXPECT_FALSE(qzHelpLinkInfo("icloud").isValid());
    defaults.setValue(kHelpSiteURLKey, QString("https://help.example.org"));
    EXPECT_EQ(qzHelpLinkInfo("icloud"), QVariant(QString("https://help.example.org/help#icloud")));
    defaults.setValue(kHelpSiteURLKey, QString("mailto:help@example.org"));
    // A site that is set but unusable must act like none: an invalid variant, not the link formed
    // a moment ago.
    EXPECT_FALSE(qzHelpLinkInfo("icloud").isValid());
    defaults.removeObject(kHelpSiteURLKey);
    EXPECT_FALSE(qzHelpLinkInfo("icloud").isValid());
}
