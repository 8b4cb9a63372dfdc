// The environment and tree plugins on a screen core: what the page is told
// of this device and library, and how its item selections reach the window.
#include "restcall.h"
#include "support/heldmodifierkeys.h"
#include "support/libraryfixture.h"
#include "support/webdoubles.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/corepredicates.h"
#include "model/records/settingsschema.h"
#include "sync/qzsyncmanager.h"
#include "web/appresthandler.h"
#include "web/bridgepayloads.h"
#include "web/pluginenv.h"
#include "web/qzpluginmanager.h"
#include "web/qzmessagebridge.h"
#include "web/vuebasecore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

using tavrel::web::BridgeEnvResponse;
using tavrel::web::VueBaseCore;

// --- Environment

struct LocaleRow
{
    // Becomes the test's name suffix through the generator below, so each row needs its own name
    // made of letters, digits and underscores.
    const char *name;
    const char *locale;
    const char *currency;
    const char *language;
    const char *region;
    // Read as UTF-8 where the other texts are read as Latin-1, so a separator outside ASCII can be
    // put in a row as it is.
    const char *decimal;
    // Counted from Sunday as 1, so Monday is 2: en_US expects 1 and de_DE expects 2. Qt's own
    // Qt::DayOfWeek starts with Monday as 1 and ends with Sunday as 7, so its values can't be
    // copied into a row.
    int firstDay;
    bool clock24;
};

class EnvLocaleTable : public ::testing::TestWithParam<LocaleRow>
{
};

TEST_P(EnvLocaleTable, FromTheLocale)
{
    const LocaleRow row = GetParam();
    // The locale is handed in, so the rows don't depend on the machine's settings. Both pointers
    // are null, and the answer still has to be complete: an empty cid, the light mode and a did
    // that needs no library.
    const BridgeEnvResponse env = tavrel::web::PluginEnv::environment(QLocale(QString::fromLatin1(row.locale)), nullptr, nullptr);
    EXPECT_EQ(env.currencyCode, QString::fromLatin1(row.currency));
    EXPECT_EQ(env.language, QString::fromLatin1(row.language));
    EXPECT_EQ(env.region, QString::fromLatin1(row.region));
    EXPECT_EQ(env.decimalSeparator, QString::fromUtf8(row.decimal));
    EXPECT_EQ(env.firstDayOfWeek, row.firstDay);
    EXPECT_EQ(env.uses24HourClock, row.clock24);
    EXPECT_TRUE(env.cid.isEmpty()) << "no library";
    EXPECT_EQ(env.appearanceMode, QStringLiteral("light"));
    EXPECT_FALSE(env.did.isEmpty());
}

// The two German-speaking rows share a language and differ in region: de_DE gives EUR and a comma,
// de_CH gives CHF and a point. The C locale names no country, yet the page gets a full set, en, US
// and USD, while the week still starts on Monday and the clock has 24 hours.
INSTANTIATE_TEST_SUITE_P(Locales, EnvLocaleTable,
                         ::testing::Values(LocaleRow{"german", "de_DE", "EUR", "de", "DE", ",", 2, true},
                                           LocaleRow{"american", "en_US", "USD", "en", "US", ".", 1, false},
                                           LocaleRow{"swiss", "de_CH", "CHF", "de", "CH", ".", 2, true},
                                           LocaleRow{"cLocale", "C", "USD", "en", "US", ".", 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class EnvOverLibrary : public librarytest::FreshLibraryTest
{
};

TEST_F(EnvOverLibrary, RouteAnswersTheLibrarysCurrencyAndInstallationCompact)
{
    ASSERT_TRUE(library().settingsShare());
    // Set and saved before the screen exists, so the route has to answer with the currency kept in
    // the library's settings.
    ASSERT_TRUE(library().settingsShare()->setValue(u"sCurrency", QStringLiteral("CHF")));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    auto appearance = std::make_shared<HeldAppearance>();
    appearance->colors = {{QStringLiteral("controlAccent"), QStringLiteral("#0a84ff")}};
    tavrel::web::WebAppServices services;
    services.library = opened.library;
    services.appearance = appearance;
    VueBaseCore screen(services);
    screen.setupWebView();
    const auto reply = webtest::call(screen.rest(), QStringLiteral("GET"), QStringLiteral("app-rest://localhost/env"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // A line break inside a JSON string is written as an escape, so a raw one in the body could
    // only come from indentation.
    EXPECT_FALSE(reply->body.contains('\n')) << "compact";
    const auto env = tavrel::web::decodeBridgePayload<BridgeEnvResponse>(QString::fromUtf8(reply->body));
    EXPECT_EQ(env.currencyCode, QStringLiteral("CHF"));
    EXPECT_EQ(env.cid, library().sync()->config().localClientId);
    // Without this check the comparison above would also pass if both ids were empty.
    EXPECT_FALSE(env.cid.isEmpty());
    EXPECT_EQ(env.systemColors.value(QStringLiteral("controlAccent")), QStringLiteral("#0a84ff"));
}

// Counts updateEnv events through one screen's life: one after the page is ready, no more for a
// theme change that leaves the mode as it was, a second for the switch to dark. A second screen
// then shows what the route answers once its plugins are gone.
TEST(PluginEnv, TellsTheEnvironmentAtSetupAndWhenDarkSwitches)
{
    librarytest::LogScope logs;
    auto appearance = std::make_shared<HeldAppearance>();
    tavrel::web::WebAppServices services;
    services.appearance = appearance;
    VueBaseCore screen(services);
    screen.setupWebView();
    // Connected after setupWebView() but before the page reports ready, and the first environment
    // event must still be caught here.
    QSignalSpy events(screen.bridge(), &tavrel::web::QzMessageBridge::eventForPage);
    screen.bridge()->receive({{QStringLiteral("name"), QStringLiteral("ready")}});
    // Goes through the spy anew at each call, so the waits below see events that came in
    // meanwhile. Argument 0 is the event's name and argument 1 its payload as text; events of
    // other names are passed over.
    const auto envEvents = [&] {
        QList<BridgeEnvResponse> found;
        for (const auto &event : events)
            if (event.at(0).toString() == QStringLiteral("updateEnv"))
                found << tavrel::web::decodeBridgePayload<BridgeEnvResponse>(event.at(1).toString());
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return envEvents().size() == 1; }, 5000));
    EXPECT_TRUE(events.at(0).at(1).toString().contains(QLatin1Char('\n'))) << "the event is indented";

    screen.appearanceChanged(); // a theme change without a switch
    appearance->dark = true;
    screen.appearanceChanged();
    // Two calls of appearanceChanged() may add only one event: the count goes from one to two, not
    // to three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return envEvents().size() == 2; }, 5000));
    EXPECT_EQ(envEvents().last().appearanceMode, QStringLiteral("dark"));
    EXPECT_EQ(logs.log->lines().count(QStringLiteral("#web Appearance changed to dark")), 1);

    screen.performCleanup();
    VueBaseCore other(services);
    other.setupWebView();
    // The route outlives its plugins: a request still gets a reply, but a 404 with a message in
    // place of an environment.
    other.pluginManager().teardownPlugins();
    const auto reply = webtest::call(other.rest(), QStringLiteral("GET"), QStringLiteral("app-rest://localhost/env"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_TRUE(reply->body.contains("Failed to encode env"));
}

// --- Tree

struct TreeRow
{
    const char *name;
    const char *value;
    // The Option key as the device reports it through the services, separate from the alt flag
    // inside the payload.
    bool option;
    const char *node;   // the node selected, or null
    const char *filter; // the filter's format with "U1" filled in, or null
};

class TreeTable : public ::testing::TestWithParam<TreeRow>
{
};

TEST_P(TreeTable, SelectsTheNodeOrFilters)
{
    const TreeRow row = GetParam();
    auto keys = std::make_shared<HeldModifierKeys>();
    keys->optionHeld = row.option;
    tavrel::web::WebAppServices services;
    services.modifierKeys = keys;
    VueBaseCore screen(services);
    screen.setupWebView();
    QSignalSpy nodes(&screen, &VueBaseCore::treeNodeSelectionRequested);
    QList<tavrel::model::Predicate> filters;
    // A lambda keeps the predicates as typed values, so the checks below can call their methods
    // without unpacking a QVariant.
    QObject::connect(&screen, &VueBaseCore::filterSelectionRequested, &screen,
                     [&filters](const tavrel::model::Predicate &filter) { filters << filter; });
    // The counts are checked right after this call with no wait between, so the selection has to
    // be signalled before receive() returns.
    screen.bridge()->receive(
        {{QStringLiteral("name"), QStringLiteral("selectTreeItem")}, {QStringLiteral("value"), QString::fromUtf8(row.value)}});
    if (row.node) {
        ASSERT_EQ(nodes.count(), 1);
        EXPECT_EQ(nodes.at(0).at(0).toString(), QString::fromLatin1(row.node));
    } else {
        EXPECT_EQ(nodes.count(), 0);
    }
    if (row.filter) {
        ASSERT_EQ(filters.count(), 1);
        const tavrel::model::Predicate &filter = filters.at(0);
        const QString expected = QString::fromLatin1(row.filter);
        // "tag" is a marker and not a format: it stands for the predicate qzTagContains() builds.
        // Other texts are formats, given U1 only if they hold a placeholder: "category == %@"
        // takes it, while the notpaid format has none and gets an empty list.
        const tavrel::model::Predicate want = expected == QLatin1String("tag")
                                                  ? tavrel::model::qzTagContains(QStringLiteral("U1"))
                                                  : tavrel::model::Predicate::format(expected, expected.contains(QLatin1String("%@"))
                                                                                                   ? QVariantList{QStringLiteral("U1")}
                                                                                                   : QVariantList{});
        // The filter bar finds its item by the predicate's text.
        EXPECT_EQ(filter.predicateFormat(), want.predicateFormat());
        // Equal text alone would not show that the predicate can be used.
        EXPECT_TRUE(filter.isValid());
    } else {
        EXPECT_EQ(filters.count(), 0);
    }
}

// The held key makes the difference between categoryClick and categoryAlt, whose payloads are the
// same; an alt flag of true without the key still selects the node. With the key held, a type
// filters only if it is known and spelled in lower case: "Category", "document" and a missing type
// fall back to selecting. For notpaid the id plays no part in the filter. A payload without alt
// can't be decoded and causes neither signal, whereas one without a type can.
INSTANTIATE_TEST_SUITE_P(
    Items, TreeTable,
    ::testing::Values(TreeRow{"categoryClick", R"({"id":"U1","type":"category","alt":false})", false, "U1", nullptr},
                      TreeRow{"categoryAlt", R"({"id":"U1","type":"category","alt":false})", true, nullptr, "category == %@"},
                      TreeRow{"categoriesAlt", R"({"id":"U1","type":"categories","alt":false})", true, nullptr, "category == %@"},
                      TreeRow{"contactAlt", R"({"id":"U1","type":"contacts","alt":false})", true, nullptr, "contact == %@"},
                      TreeRow{"tagAlt", R"({"id":"U1","type":"tag","alt":false})", true, nullptr, "tag"},
                      TreeRow{"altFlagAloneSelects", R"({"id":"U2","type":"tags","alt":true})", false, "U2", nullptr},
                      TreeRow{"notPaidAlt", R"({"id":"whatever","type":"notpaid","alt":false})", true, nullptr,
                              "(paymentDate == nil AND doctype == nil)"},
                      TreeRow{"capitalisedTypeSelects", R"({"id":"U1","type":"Category","alt":false})", true, "U1", nullptr},
                      TreeRow{"documentTypeSelects", R"({"id":"U1","type":"document","alt":false})", true, "U1", nullptr},
                      TreeRow{"noTypeSelects", R"({"id":"U1","alt":false})", true, "U1", nullptr},
                      TreeRow{"undecodable", R"({"id":"U1"})", true, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
