// The export's lookup, made once for the documents of a step, must answer
// for each document what the model's own look-ups answer, in the states a
// library's context can be in while the export reads it; and its local
// zone must give each date the day the system's local time gives it.
#include "exportfixture.h"

#include "export/columnconfig.h"
#include "export/gatherlookup.h"
#include "export/jsonexport.h"
#include "export/kvexport.h"

#include "foundation/qzjson.h"
#include "library/kvtavrellibrary.h"
#include "model/context/appworkspace.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/displaytext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

using tavrel::exports::GatherLookup;
using tavrel::model::DocumentSchema;

// What a case does to the library after its documents were saved, before
// the lookup is made: the states the context may be in during an export.
struct ContextState
{
    const char *name;
    std::function<void(tavrel::model::ManagedObjectContext &, const QList<DocumentSchema *> &)> apply;
};

class GatherLookupAnswers : public exporttest::ExportLibraryTest, public ::testing::WithParamInterface<ContextState>
{
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // Contacts and categories shared by several documents, and one
        // document naming neither.
        add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
             .taxes = {{19, QStringLiteral("19.00")}}, .contact = QStringLiteral("Smith Ltd"), .category = QStringLiteral("Office")});
        add({.title = QStringLiteral("Desk"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("238.00"),
             .contact = QStringLiteral("Smith Ltd"), .category = QStringLiteral("Office")});
        add({.title = QStringLiteral("Train"), .date = QDate(2024, 2, 1), .gross = QStringLiteral("42.10"), .credit = true,
             .contact = QStringLiteral("Rail AG"), .category = QStringLiteral("Travel")});
        add({.title = QStringLiteral("Contract"), .date = QDate(2024, 3, 1)});
        add({.title = QStringLiteral("Lunch"), .date = QDate(2024, 3, 2), .gross = QStringLiteral("9.80"),
             .contact = QStringLiteral("Rail AG")});
    }

    tavrel::model::ManagedObjectContext &moc() { return *library().moc(); }

    // Titles come from the lookup's records, not from the model's cache,
    // for the side that is asked first.
    void forgetTitles()
    {
        if (const auto workspace = moc().workspace())
            workspace->titleCache().invalidateAll();
    }
};

QByteArray formText(const tavrel::foundation::QzJSONValue::Object &form)
{
    return tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::QzJSONValue(form), false);
}

TEST_P(GatherLookupAnswers, AsTheModelLooksEachDocumentUp)
{
    GetParam().apply(moc(), docs);
    const QList<const DocumentSchema *> all(docs.begin(), docs.end());
    const QList<double> rates{7, 19};

    forgetTitles();
    GatherLookup lookup(all);
    struct Seen
    {
        const tavrel::model::ContactSchema *contact;
        const tavrel::model::CategorySchema *category;
        std::optional<QString> contactTitle, categoryTitle;
        QVariantMap values;
        QByteArray form;
    };
    QList<Seen> gathered;
    for (const DocumentSchema *doc : all) {
        gathered.append({lookup.contact(*doc), lookup.category(*doc), lookup.contactTitle(*doc), lookup.categoryTitle(*doc),
                         tavrel::exports::columnValues(*doc, true, rates, lookup), QByteArray()});
    }
    const auto items = tavrel::exports::documentJSONItems(all, lookup);
    ASSERT_EQ(items.size(), size_t(all.size()));

    forgetTitles();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const DocumentSchema &doc = *all[i];
        SCOPED_TRACE(doc.title().toStdString());
        EXPECT_EQ(gathered[i].contact, tavrel::model::qzContact(doc));
        EXPECT_EQ(gathered[i].category, tavrel::model::qzCategory(doc));
        EXPECT_EQ(gathered[i].contactTitle, tavrel::model::qzContactTitle(doc));
        EXPECT_EQ(gathered[i].categoryTitle, tavrel::model::qzCategoryTitle(doc));
        EXPECT_EQ(gathered[i].values, tavrel::exports::columnValues(doc, true, rates));
        EXPECT_EQ(formText(items[size_t(i)].toObject()), formText(tavrel::model::toJSONObject(doc)));
    }
}

void nothing(tavrel::model::ManagedObjectContext &, const QList<DocumentSchema *> &) {}

INSTANTIATE_TEST_SUITE_P(
    States, GatherLookupAnswers,
    ::testing::Values(
        ContextState{"saved", nothing},
        // A locked document keeps the uid of a contact that went away.
        ContextState{"contactDeletedButStillNamed",
                     [](tavrel::model::ManagedObjectContext &, const QList<DocumentSchema *> &docs) {
                         tavrel::model::qzContact(*docs[0])->setDeleted_(true);
                     }},
        ContextState{"newContactNotSaved",
                     [](tavrel::model::ManagedObjectContext &moc, const QList<DocumentSchema *> &docs) {
                         auto *contact = tavrel::model::ContactSchema::qzInsert(&moc, QString(), QStringLiteral("Fresh GmbH"));
                         docs[1]->setContact(contact->uid());
                     }},
        ContextState{"titlesChangedNotSaved",
                     [](tavrel::model::ManagedObjectContext &, const QList<DocumentSchema *> &docs) {
                         tavrel::model::qzContact(*docs[2])->setTitle(QStringLiteral("Rail & Bus AG"));
                         tavrel::model::qzCategory(*docs[0])->setTitle(QString());
                     }},
        // A category's uid where a contact's belongs, and a uid of nothing.
        ContextState{"referencesOfTheWrongKindOrOfNothing",
                     [](tavrel::model::ManagedObjectContext &, const QList<DocumentSchema *> &docs) {
                         docs[0]->setContact(docs[0]->category());
                         docs[2]->setCategory(QStringLiteral("no-such-category"));
                         docs[4]->setContact(QString(QLatin1String("")));
                     }},
        ContextState{"documentDeletedNotSaved",
                     [](tavrel::model::ManagedObjectContext &moc, const QList<DocumentSchema *> &docs) {
                         moc.deleteObject(docs[1]);
                     }}),
    [](const ::testing::TestParamInfo<ContextState> &info) { return std::string(info.param.name); });

// A reference that changes after the lookup read its records is looked up
// the model's way, not answered from what was read.
TEST_F(GatherLookupAnswers, AReferenceChangedAfterTheReadIsLookedUpAgain)
{
    const QList<const DocumentSchema *> all(docs.begin(), docs.end());
    GatherLookup lookup(all);
    ASSERT_TRUE(lookup.contact(*docs[0]));
    docs[1]->setContact(docs[2]->contact());
    auto *later = tavrel::model::ContactSchema::qzInsert(&moc(), QString(), QStringLiteral("Later Ltd"));
    docs[3]->setContact(later->uid());
    for (const DocumentSchema *doc : all)
        EXPECT_EQ(lookup.contact(*doc), tavrel::model::qzContact(*doc)) << doc->title().toStdString();
    EXPECT_EQ(lookup.contactTitle(*docs[3]), std::optional<QString>(QStringLiteral("Later Ltd")));
}

// The zone the lookup takes once gives each instant the day the system's
// local time gives it, around midnight and the summer-time changes, in
// zones east and west of UTC (the machines that run the tests keep UTC).
struct ZoneCase
{
    const char *zone;
    QDateTime instant; // UTC
    QDate localDay;
    bool named = true; // a zone of the zone database, which Qt resolves
};

class LocalZoneDays : public ::testing::TestWithParam<ZoneCase>
{
protected:
    void SetUp() override
    {
        const char *before = std::getenv("TZ");
        m_before = before ? std::optional<QByteArray>(before) : std::nullopt;
        qputenv("TZ", GetParam().zone);
        tzset();
    }
    void TearDown() override
    {
        if (m_before)
            qputenv("TZ", *m_before);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(QLocale::c());
    }

private:
    std::optional<QByteArray> m_before;
};

TEST_P(LocalZoneDays, AreTheDaysOfTheSystemsLocalTime)
{
    const ZoneCase &c = GetParam();
    const QList<const DocumentSchema *> none;
    GatherLookup lookup(none);
    if (c.named) {
        EXPECT_TRUE(lookup.localZone().isValid()) << "each date would be converted on its own";
    }
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    const QString expected = locale.toString(c.localDay, QLocale::ShortFormat);
    EXPECT_EQ(tavrel::model::qzShortDateText(c.instant), expected) << "the plain form in this zone";
    EXPECT_EQ(tavrel::model::qzShortDateText(c.instant, lookup.localZone()), expected);
    const QVariantMap values{{QStringLiteral("paid"), c.instant}};
    tavrel::exports::ColumnConfig paid;
    paid.id = QStringLiteral("paid");
    const auto row = tavrel::exports::rowOf({paid}, values, lookup.localZone());
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row[0]), expected);
}

QDateTime utc(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()); }

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalZoneDays,
    ::testing::Values(ZoneCase{"Europe/Berlin", utc(2024, 3, 31, 23, 30), QDate(2024, 4, 1)},
                      ZoneCase{"Europe/Berlin", utc(2024, 3, 31, 0, 59), QDate(2024, 3, 31)},
                      ZoneCase{"Europe/Berlin", utc(2024, 10, 26, 22, 30), QDate(2024, 10, 27)},
                      ZoneCase{"Europe/Berlin", utc(2024, 12, 31, 22, 59), QDate(2024, 12, 31)},
                      ZoneCase{"America/Los_Angeles", utc(2024, 1, 1, 7, 59), QDate(2023, 12, 31)},
                      ZoneCase{"America/Los_Angeles", utc(2024, 3, 10, 10, 30), QDate(2024, 3, 10)},
                      ZoneCase{"Pacific/Kiritimati", utc(2024, 2, 28, 10, 0), QDate(2024, 2, 29)},
                      ZoneCase{"UTC", utc(2024, 2, 29, 23, 59), QDate(2024, 2, 29)},
                      // A rule of the C library's own form (three hours west
                      // of UTC), not a name of the zone database: the zone
                      // taken, or each date converted, gives the same day.
                      ZoneCase{"ABC+3", utc(2024, 5, 1, 2, 0), QDate(2024, 4, 30), false}),
    [](const ::testing::TestParamInfo<ZoneCase> &info) {
        QString name = QString::fromLatin1(info.param.zone) + QLatin1Char('_') + info.param.instant.toString(QStringLiteral("yyyyMMddHHmm"));
        name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('+'), QLatin1Char('_'));
        return name.toStdString();
    });

} // namespace
