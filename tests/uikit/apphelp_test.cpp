/*
 * Checks the help section whose header doubles as a link to a page of the product's help. Each
 * case builds a section with a recording opener, so a click is noted and can be compared with the
 * section's URL. The header is then sent enter and leave events to see whether it lights up. The
 * anchor decides both the end of the URL and whether there is a section to light up for, while the
 * click opens the page in all three cases.
 */
#include "uikit/apphelplabel.h"

#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using tavrel::uikit::AppHelpSection;

namespace {

struct SectionCase
{
    const char *name;
    // No anchor and an empty one differ in the URL, "/help" against "/help#", though neither
    // counts as a section.
    std::optional<QString> anchor;
    const char *urlEnd;
    bool hasSection;
};

class HelpSections : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(HelpSections, TheHeaderLinksToItsPageAndLightsOnlyWithASection)
{
    // The section has a URL only with a product site in place; the test without this object gets
    // an empty one.
    const testsupport::ProductSite site;
    const RecordingURLOpener links;
    AppHelpSection section(QStringLiteral("s.template"), GetParam().anchor, links);
    section.form()->addRow(QStringLiteral("Name"), new QLineEdit);
    section.show();
    EXPECT_TRUE(section.url().toString().endsWith(QString::fromLatin1(GetParam().urlEnd))) << section.url().toString().toStdString();
    EXPECT_EQ(section.hasSection(), GetParam().hasSection);
    // The caller's text, unlooked-up; the mark only with a section.
    EXPECT_TRUE(section.header()->text().contains(QStringLiteral("s.template")));
    EXPECT_EQ(section.header()->text().contains(QStringLiteral("(?)")), GetParam().hasSection);
    EXPECT_TRUE(section.header()->text().contains(QStringLiteral("font-weight:600")));

    // The resting text is kept because hovering is visible only as a change in the header's text,
    // and leaving must bring back exactly this string.
    const QString faint = section.header()->text();
    // The event is sent straight to the header, so the result doesn't depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(section.header(), &enter);
    EXPECT_EQ(section.isHovering(), GetParam().hasSection);
    EXPECT_EQ(section.header()->text() != faint, GetParam().hasSection) << "the colours change only with a section";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(section.header(), &leave);
    EXPECT_FALSE(section.isHovering());
    EXPECT_EQ(section.header()->text(), faint);

    QTest::mouseClick(section.header(), Qt::LeftButton);
    ASSERT_EQ(links.opened().size(), 1);
    EXPECT_EQ(links.opened().first(), section.url());
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Anchors, HelpSections,
                         ::testing::Values(SectionCase{"anchored", QStringLiteral("template"), "/help#template", true},
                                           SectionCase{"without_anchor", std::nullopt, "/help", false},
                                           SectionCase{"empty_anchor", QString(), "/help#", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without the product's site the header is its title alone: no mark,
// nothing opens.
TEST(HelpSectionsWithoutSite, ShowTheTitleAndOpenNothing)
{
    const RecordingURLOpener links;
    AppHelpSection section(QStringLiteral("s.template"), QStringLiteral("template"), links);
    section.show();
    EXPECT_TRUE(section.url().isEmpty());
    EXPECT_FALSE(section.hasSection());
    EXPECT_TRUE(section.header()->text().contains(QStringLiteral("s.template")));
    EXPECT_FALSE(section.header()->text().contains(QStringLiteral("(?)")));
    QTest::mouseClick(section.header(), Qt::LeftButton);
    EXPECT_TRUE(links.opened().isEmpty());
}

} // namespace
