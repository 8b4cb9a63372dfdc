// The web views over the browser engine: the application's scheme, the
// navigation rule, the page channel between the page and its screen's core,
// and a screen showing the built web application over a real library.
#include "webuitestsupport.h"

#include "web/ui/appschemes.h"
#include "web/ui/appwebpage.h"
#include "web/ui/pagechannel.h"
#include "web/ui/vuebaseviewcontroller.h"

#include "web/appresthandler.h"
#include "web/qzmessagebridge.h"

#include "support/libraryfixture.h"
#include "support/loopbackservice.h"
#include "support/recordingurlopener.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>

using namespace tavrel::web::ui;

namespace {

// The scheme is known to the engine before the application object exists.
const bool schemesRegistered = (registerAppSchemes(), true);

// Makes missing parent folders first, since opening a file for writing does not create them, and
// replaces a file that is already there.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// One row: a URL path and the file it should lead to. An empty expected text stands for the folder
// itself, while a null pointer stands for a refusal.
struct PathCase
{
    const char *name;
    // A std::string rather than a C string, because one row has a NUL byte inside and its full
    // length must survive.
    std::string urlPath;
    // Relative to the folder; nullptr: refused.
    const char *expected;
};

class WebContentPath : public ::testing::TestWithParam<PathCase>
{
};

// Builds a small web folder with a file just outside it, then checks that a path leads to a real
// entry inside the folder or to nothing.
TEST_P(WebContentPath, StaysInsideTheFolder)
{
    const QString base = testsupport::freshDir(QStringLiteral("webui-content"));
    // One level below the base, so that secret.txt lies next to the folder, within reach of a
    // single "..".
    const QString folder = base + QStringLiteral("/web");
    writeFile(folder + QStringLiteral("/index.html"), "<p>app</p>");
    writeFile(folder + QStringLiteral("/assets/app.js"), "1");
    writeFile(base + QStringLiteral("/secret.txt"), "secret");
    // The link's own path lies inside the folder and only its target lies outside, so comparing
    // the path's text would not be enough to refuse it.
    QFile::link(base + QStringLiteral("/secret.txt"), folder + QStringLiteral("/link.txt"));
    // The size is passed explicitly; without it the text would end at the NUL byte and the row
    // would turn into a plain /index.html, which is accepted.
    const auto resolved = resolveWebContentPath(folder, QString::fromUtf8(GetParam().urlPath.data(), qsizetype(GetParam().urlPath.size())));
    if (!GetParam().expected) {
        EXPECT_FALSE(resolved) << resolved.value_or(QString()).toStdString();
        return;
    }
    ASSERT_TRUE(resolved);
    // The result is compared with the canonical folder, so the test also holds where the test
    // directory is itself reached through a link.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString expected = QString::fromUtf8(GetParam().expected);
    EXPECT_EQ(*resolved, expected.isEmpty() ? root : root + QLatin1Char('/') + expected);
}

// The deep row climbs from assets to the web folder and on to the base. The NUL row counts 13
// bytes: 11 for /index.html, the NUL and the x.
INSTANTIATE_TEST_SUITE_P(
    Rows, WebContentPath,
    ::testing::Values(PathCase{"startPage", "/index.html", "index.html"}, PathCase{"subFolder", "/assets/app.js", "assets/app.js"},
                      PathCase{"rootNamesTheFolder", "/", ""}, PathCase{"missing", "/nothing.html", nullptr},
                      PathCase{"dotDotOut", "/../secret.txt", nullptr}, PathCase{"dotDotDeep", "/assets/../../secret.txt", nullptr},
                      PathCase{"linkOut", "/link.txt", nullptr}, PathCase{"nulByte", std::string("/index.html\0x", 13), nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

struct TypeCase
{
    const char *name;
    const char *file;
    const char *type;
};

class WebContentType : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(WebContentType, ByExtension)
{
    EXPECT_EQ(webContentType(QString::fromUtf8(GetParam().file)), QByteArray(GetParam().type));
}

// The capitals in logo.SVG show that the case of the extension does not matter, and LICENSE shows
// the general binary type used when there is none.
INSTANTIATE_TEST_SUITE_P(Rows, WebContentType,
                         ::testing::Values(TypeCase{"html", "index.html", "text/html"}, TypeCase{"css", "a/app.css", "text/css"},
                                           TypeCase{"svg", "logo.SVG", "image/svg+xml"}, TypeCase{"json", "x.json", "application/json"},
                                           TypeCase{"noExtension", "LICENSE", "application/octet-stream"}),
                         [](const auto &info) { return std::string(info.param.name); });

// One row: an address, whether the main frame or an inner frame wants it, and the decision
// expected.
struct NavigationCase
{
    const char *name;
    const char *url;
    bool mainFrame;
    NavigationDecision decision;
};

class Navigation : public ::testing::TestWithParam<NavigationCase>
{
};

// Asks the rule directly, without a page or an engine, so nothing is loaded or opened by these
// rows.
TEST_P(Navigation, FollowsTheRule)
{
    EXPECT_EQ(decideNavigation(QUrl(QString::fromUtf8(GetParam().url)), GetParam().mainFrame), GetParam().decision);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Navigation,
    ::testing::Values(
        NavigationCase{"appPage", "app-http://localhost:8080/index.html#/dashboard", true, NavigationDecision::load},
        NavigationCase{"appFrame", "app-http://localhost:8080/x.html", false, NavigationDecision::load},
        NavigationCase{"appOtherPort", "app-http://localhost:9090/index.html", true, NavigationDecision::refuse},
        NavigationCase{"appOtherHost", "app-http://evil/index.html", true, NavigationDecision::refuse},
        NavigationCase{"https", "https://example.com/", true, NavigationDecision::openOutside},
        NavigationCase{"httpCapitals", "HTTP://example.com/", true, NavigationDecision::openOutside},
        // Not even this computer's pages load: anything listening there
        // would reach the bridge otherwise.
        NavigationCase{"localhostPage", "http://localhost:8080/index.html", true, NavigationDecision::openOutside},
        NavigationCase{"mail", "mailto:a@example.com", true, NavigationDecision::openOutside},
        NavigationCase{"file", "file:///etc/passwd", true, NavigationDecision::refuse},
        NavigationCase{"webFrame", "https://example.com/", false, NavigationDecision::refuse},
        NavigationCase{"javascript", "javascript:alert(1)", true, NavigationDecision::refuse},
        NavigationCase{"data", "data:text/html,<p>x</p>", true, NavigationDecision::refuse}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
