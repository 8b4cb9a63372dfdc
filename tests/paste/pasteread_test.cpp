// Pasting and dropping into a library: which road each kind of clipboard
// data takes, and copy and paste between two libraries.
#include "pastefixture.h"

#include "common/logcapture.h"
#include "import/kvimport.h"
#include "support/heldmodifierkeys.h"
#include "import/ui/importselections.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/pasteboardtypes.h"
#include "foundation/qzdates.h"
#include "foundation/qzjson.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace pastetest;
using tavrel::foundation::QzJSONValue;
using tavrel::import::PasteboardHelper;
using tavrel::model::DocumentSchema;

// Gives the MIME name under which QMimeData holds a pasteboard type, so the cases can be written
// with the type constants. Formats that already have a MIME name, such as application/pdf, are set
// directly.
QString mime(const QString &typeId) { return PasteboardHelper::mimeTypeFor(typeId); }

// Adds an observer to the library fixture that notes which tree node a read asks to have selected.
// The tests read that note after the call, so it must be emptied between two reads.
class PasteReadTest : public OneLibraryTest
{
protected:
    void prepare() override
    {
        // The lambda captures this, so the observer must not outlive the fixture. TearDown takes
        // it out again by the token kept here.
        token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
            tavrel::foundation::qz_shouldSelectTreeNode, tavrel::foundation::QzNotificationQueue::posting,
            [this](const tavrel::foundation::QzNotification &n) { selected << n.object.toString(); });
    }
    void TearDown() override { tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token); }

    // Builds the smallest text of the own format: one item with nothing but the title "t" and, if
    // wanted, the library's id at the root. Called with "abc" it gives an object with id "abc" and
    // an items list of one.
    QString ownText(const QString &libraryId, bool withId = true) const
    {
        QzJSONValue::Object root{{QStringLiteral("items"), QzJSONValue::Array{QzJSONValue::Object{
                                                               {QStringLiteral("title"), QStringLiteral("t")}}}}};
        // Without an id the key is left out altogether instead of being written as empty text, so
        // the case really covers a missing id.
        if (withId)
            root[QStringLiteral("id")] = libraryId;
        return tavrel::foundation::qzJSONStringify(root);
    }

    tavrel::foundation::QzNotificationCenter::Token token;
    // The object of each notification as text, in order of arrival and with repeats.
    QStringList selected;
};

// Runs read() once for each case against the same library and compares the return value, the node
// selected, the log lines that must appear and those that must not. The road taken is seen only
// through the log, so a changed log text breaks the case even when the import still works.
TEST_F(PasteReadTest, EachKindOfDataTakesItsRoad)
{
    using namespace tavrel::foundation;
    const QString files = testsupport::freshDir(QStringLiteral("dropped"));
    QList<QUrl> three;
    for (int i = 0; i < 3; ++i) {
        // The file object ends with each turn of the loop, which closes it and writes its bytes
        // out before read() is given the address. The four header bytes are enough, as the test
        // looks at the road and not at the imported document.
        QFile f(files + QStringLiteral("/f%1.pdf").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
        three << QUrl::fromLocalFile(f.fileName());
    }
    struct Case
    {
        const char *name;
        // Puts the case's formats into an empty QMimeData. It runs in the loop further down, so
        // what it captures by reference must live as long as the table.
        std::function<void(QMimeData &)> fill;
        // What read() returns, which is not the same as a successful import: banking data of
        // another shape is logged as unexpected and still gives true.
        bool result;
        QStringList logged;   // lines that must appear (prefixes)
        QStringList unlogged; // lines that must not
        // Whether filter/recent must be selected afterwards. This does not follow from result: an
        // ftp address is refused and still selects it, while the own format is accepted and
        // selects nothing.
        bool selectsRecent;
    };
    // Stands for the id of a library other than the one pasted into.
    const QString otherLibrary = QStringLiteral("another-library-uid");
    const std::vector<Case> cases = {
        {"own format from this library",
         [&](QMimeData &d) { d.setData(mime(qzPasteboardTypeV3), ownText(lib->library()->uid()).toUtf8()); }, true,
         {QStringLiteral("#paste from Tavrel")}, {}, false},
        {"own format without id",
         [&](QMimeData &d) { d.setData(mime(qzPasteboardTypeV3), ownText(otherLibrary, false).toUtf8()); }, true,
         {QStringLiteral("#paste from Tavrel")}, {}, false},
        {"own format before files",
         [&](QMimeData &d) {
             // The files are set first and the own format second, so that the choice cannot come
             // from the order of setting. The own format must win, and no line about a file may be
             // logged.
             d.setUrls(three);
             d.setData(mime(qzPasteboardTypeV3), ownText(otherLibrary).toUtf8());
         },
         true, {QStringLiteral("#paste from Tavrel")}, {QStringLiteral("#paste from fileUrl=")}, false},
        {"banking rows",
         [](QMimeData &d) { d.setData(mime(qzMoneyMoneyPasteboardType), R"({"transactions":[{"amount":-1.5}]})"); },
         true, {QStringLiteral("#paste from MoneyMoney")}, {QStringLiteral("#paste Unexpected MoneyMoney")}, true},
        {"banking data of another shape",
         [](QMimeData &d) { d.setData(mime(qzMoneyMoneyPasteboardType), R"({"rows":[]})"); }, true,
         {QStringLiteral("#paste Unexpected MoneyMoney pasteboard format: ")}, {}, true},
        {"invoicing records",
         [](QMimeData &d) { d.setData(mime(qzGrandTotalPasteboardType), R"([{"number":"1"}])"); }, true,
         {QStringLiteral("#paste from GrandTotal")}, {}, true},
        {"invoicing records nested too deep",
         [](QMimeData &d) { d.setData(mime(qzGrandTotalPasteboardType), testsupport::nestedXmlPlist(200000)); }, false,
         {QStringLiteral("#paste Refused a property list: nested deeper than 512 levels")},
         {QStringLiteral("#paste from GrandTotal")}, true},
        {"invoicing records at the deepest nesting read",
         [](QMimeData &d) {
             // 511 levels around the inner dictionary come to 512, which is not deeper than the
             // 512 levels named in the refusal. This case and the one before it hold the limit
             // from both sides.
             d.setData(mime(qzGrandTotalPasteboardType),
                       testsupport::nestedXmlPlist(511, "<dict><key>number</key><string>1</string></dict>"));
         },
         true, {QStringLiteral("#paste from GrandTotal")}, {QStringLiteral("#paste Refused")}, true},
        {"banking rows nested too deep",
         [](QMimeData &d) { d.setData(mime(qzMoneyMoneyPasteboardType), testsupport::nestedXmlPlist(200000)); }, true,
         {QStringLiteral("#paste Refused a property list: nested deeper than 512 levels"),
          QStringLiteral("#paste Unexpected MoneyMoney pasteboard format: ")},
         {}, true},
        {"PDF from a tablet",
         [](QMimeData &d) {
             // The additional type is what turns isSidecarMode to true. The next case has the same
             // PDF without it and expects false.
             d.setData(QStringLiteral("application/pdf"), "%PDF-1.4");
             d.setData(mime(QStringLiteral("com.apple.sidecar.pasteboard-info")), "{}");
         },
         true, {QStringLiteral("#paste from PDF with isSidecarMode=true")}, {}, true},
        {"PDF", [](QMimeData &d) { d.setData(QStringLiteral("application/pdf"), "%PDF-1.4"); }, true,
         {QStringLiteral("#paste from PDF with isSidecarMode=false")}, {}, true},
        {"screenshot as PNG and TIFF",
         [](QMimeData &d) {
             // One picture offered in two formats must be taken once. PNG goes first, and a TIFF
             // line in the log would mean that the other format was read as well or instead.
             d.setData(QStringLiteral("image/png"), "png");
             d.setData(QStringLiteral("image/tiff"), "tiff");
         },
         true, {QStringLiteral("#paste from PNG")}, {QStringLiteral("#paste from TIFF")}, true},
        {"three files", [&](QMimeData &d) { d.setUrls(three); }, true,
         {QStringLiteral("#paste from fileUrl=") + three[0].toString(), QStringLiteral("#paste from fileUrl=") + three[2].toString()},
         {}, true},
        {"link out of a browser",
         [](QMimeData &d) {
             // The address comes both as a URL and as text, and this pair leads to the Safari
             // line. In the next case the URL stands alone and takes the generic road.
             d.setUrls({QUrl(QStringLiteral("https://example.com/bill.pdf"))});
             d.setText(QStringLiteral("https://example.com/bill.pdf"));
         },
         true, {QStringLiteral("#paste from Safari URL=https://example.com/bill.pdf")}, {}, true},
        {"web address alone", [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("http://example.com/a"))}); }, true,
         {QStringLiteral("#paste from generic URL=http://example.com/a")}, {}, true},
        {"other scheme", [](QMimeData &d) { d.setUrls({QUrl(QStringLiteral("ftp://example.com/a"))}); }, false,
         {QStringLiteral("#paste Unsupported pasteboard type(s): ")}, {}, true},
        {"mail type alone", [](QMimeData &d) { d.setData(mime(qzMailEmlxIdentifier), "x"); }, false,
         {QStringLiteral("#paste Unsupported pasteboard type(s): ")}, {}, true},
        {"promised files",
         [](QMimeData &d) { d.setData(mime(QStringLiteral("com.apple.pasteboard.promised-file-url")), "a.eml"); }, true,
         {QStringLiteral("#paste from file promise"), QStringLiteral("Pasteboard: Start listening to changes at ")}, {},
         true},
        {"nothing", [](QMimeData &) {}, false, {}, {QStringLiteral("#paste Unsupported")}, false},
    };
    for (const Case &c : cases) {
        // Each case needs a log of its own. With a shared one, the "#paste from GrandTotal" line
        // of the plain invoicing case would still be there when the case nested too deep checks
        // that it is missing.
        librarytest::LogScope scope;
        selected.clear();
        QMimeData data;
        c.fill(data);
        // The third argument is left out, so the data is not aimed at an existing document and a
        // selection may follow.
        EXPECT_EQ(PasteboardHelper::shared().read(data, lib->library()), c.result) << c.name;
        // What the read queued on the main loop has run once this has.
        bool drained = false;
        // Qt delivers queued calls to one thread in the order they were posted, so this one runs
        // after whatever read() has queued there before. That lets the test wait for the
        // selection, and also notice that none came, without a fixed delay.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { drained = true; }, Qt::QueuedConnection);
        testsupport::spinUntil([&] { return drained; }, 5000);
        // The invoicing import selects the node itself too.
        selected.removeDuplicates();
        // The whole list is compared, so a request for some other node fails the case just as a
        // missing one does.
        EXPECT_EQ(selected, c.selectsRecent ? QStringList{QStringLiteral("filter/recent")} : QStringList{}) << c.name;
        const QStringList lines = scope.log->lines();
        // Only the start of a line is compared, since several lines end in text the table does not
        // spell out, such as the list of unsupported types.
        const auto logged = [&](const QString &prefix) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
        };
        for (const QString &line : c.logged)
            EXPECT_TRUE(logged(line)) << c.name << ": " << line.toStdString();
        for (const QString &line : c.unlogged)
            EXPECT_FALSE(logged(line)) << c.name << ": " << line.toStdString();
    }
}

// The uid in the third argument aims the read at one document. The address is accepted as before,
// but the window must not jump to the recent imports.
TEST_F(PasteReadTest, ADropOnADocumentSelectsNothing)
{
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/a.pdf"))});
    EXPECT_TRUE(PasteboardHelper::shared().read(data, lib->library(), QStringLiteral("existing-uid")));
    // The wait is expected to run out. It keeps the event loop turning for up to 200 milliseconds,
    // so that a request posted late is still caught.
    EXPECT_FALSE(testsupport::spinUntil([&] { return !selected.isEmpty(); }, 200));
}

// Records of another program are the user's own hand-in: the window shows
// the recent imports even when the records cannot be read.
TEST(GrandTotalImport, AsksForTheRecentImportsEvenWhenTheListIsInvalid)
{
    using namespace tavrel::foundation;
    QStringList selected;
    // The observer writes into the local list above, so it is removed before the checks and before
    // the list goes out of scope.
    const auto token = QzNotificationCenter::defaultCenter().addObserver(
        qz_shouldSelectTreeNode, QzNotificationQueue::posting,
        [&](const QzNotification &n) { selected.append(n.object.toString()); });
    testsupport::LogCapture log;
    // Made with null as its first and last argument: neither is needed to refuse the records and
    // ask for the selection.
    tavrel::import::KVImport import(nullptr, noModifierKeys(), nullptr);
    // Has to come before the import starts, or the request raised during it would find nobody to
    // pass it on. The map handed over next is refused as an invalid format, and the selection must
    // come all the same.
    tavrel::import::ui::showImportsInWindows(import);
    import.importFromGrandTotal(QVariantMap{{QStringLiteral("uid"), QStringLiteral("GT-1001")}}, true);
    QzNotificationCenter::defaultCenter().removeObserver(token);
    // Repeats are not removed here, so the node must be asked for exactly once.
    EXPECT_EQ(selected, QStringList{QStringLiteral("filter/recent")});
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid plist format for GrandTotal import")));
}

// With null for the library, read() has to return false and log the reason instead of using the
// pointer. The data is a PDF, which is accepted when a library is there, so the refusal can only
// come from the missing library.
TEST(PasteReadWithoutLibrary, RefusesEverything)
{
    librarytest::LogScope scope;
    QMimeData data;
    data.setData(QStringLiteral("application/pdf"), "%PDF");
    EXPECT_FALSE(PasteboardHelper::shared().read(data, nullptr));
    EXPECT_TRUE(scope.log->contains(QStringLiteral("#paste No import module available")));
}

TEST(PasteSupportedTypes, DropTargetsAcceptTheKnownFormats)
{
    using namespace tavrel::foundation;
    // The count is fixed so that a type added or dropped fails here, even if none of the formats
    // in the table below is touched.
    EXPECT_EQ(PasteboardHelper::supportedPasteboardTypes().size(), 19);
    // Being accepted as a drop differs from what is written and read: version 2 is put on the
    // clipboard by a copy but is no drop type, and the mail type is accepted here although read()
    // refuses it when it comes alone.
    const std::pair<QString, bool> cases[] = {
        {mime(qzPasteboardTypeV3), true},   {mime(qzPasteboardTypeV2), false},
        {QStringLiteral("application/pdf"), true}, {QStringLiteral("text/uri-list"), true},
        {QStringLiteral("image/jpeg"), true}, {mime(qzMailEmlxIdentifier), true},
        {QStringLiteral("text/html"), false}, {QStringLiteral("text/plain"), false},
    };
    for (const auto &[format, accepted] : cases) {
        QMimeData data;
        // The content is a single letter for every format, so the answer can only depend on the
        // format's name.
        data.setData(format, "x");
        EXPECT_EQ(PasteboardHelper::containsSupportedType(data), accepted) << format.toStdString();
    }
}

// --- Copy in one library, paste in another

// What must differ between the copy and the original: the ids of records
// and the places of files. The text is not carried either: the arriving
// library reads it again from the PDF.
QzJSONValue withoutIdentities(const QzJSONValue &value)
{
    // These names are dropped at every depth, so "id" goes from a contact or a category as well as
    // from the document. Where the name holds an object or a list, as with tags and asset,
    // everything below it goes too.
    static const QStringList dropped{QStringLiteral("text"),      QStringLiteral("uuid"),      QStringLiteral("providerUUID"),
                                     QStringLiteral("categoryUUID"), QStringLiteral("url"),
                                     QStringLiteral("id"),        QStringLiteral("tags"),
                                     QStringLiteral("asset"),     QStringLiteral("assetOriginal"),
                                     QStringLiteral("assetUrl"),  QStringLiteral("assetUrlOriginal"),
                                     QStringLiteral("dateAdded"), QStringLiteral("fileurl"),
                                     QStringLiteral("path")};
    // Builds a new object and leaves the given one as it was. An item with id "a", title "t" and a
    // contact of id "b" and title "c" comes back as title "t" and a contact with title "c".
    if (value.kind() == QzJSONValue::Kind::object) {
        QzJSONValue::Object out;
        for (const auto &[key, member] : value.toObject())
            if (!dropped.contains(key))
                out[key] = withoutIdentities(member);
        return out;
    }
    // Elements keep their places and their number, so a document lost or moved by the paste still
    // shows in the comparison.
    if (value.kind() == QzJSONValue::Kind::array) {
        QzJSONValue::Array out;
        for (const QzJSONValue &element : value.toArray())
            out.push_back(withoutIdentities(element));
        return out;
    }
    return value;
}

// The parameter is the pasteboard type whose text is compared, so each version of the own format
// gets its own test.
class PasteRoundTrip : public ::testing::TestWithParam<QString>
{
};

// Copies three documents from the first library, pastes them into the second, copies them again
// from there and compares the two texts. The pasted data holds all versions in every run; the
// parameter only picks the one compared.
TEST_P(PasteRoundTrip, CopyInOneLibraryPasteInAnotherKeepsEveryValue)
{
    PasteLibrary a(QStringLiteral("round-a"));
    PasteLibrary b(QStringLiteral("round-b"));
    ASSERT_TRUE(a.library()->isReady() && b.library()->isReady());
    std::vector<DocumentSchema *> copied;
    for (int n = 0; n < 3; ++n) {
        // Day dates as the application keeps them, noon in the local zone:
        // a copy keeps the day, not another zone's time of it.
        DocumentValues values = richValues(n);
        // A value that yields no day becomes an invalid QDateTime instead of stopping the test.
        values.date = tavrel::foundation::qzDayTavrel(values.date).value_or(QDateTime());
        values.paid = tavrel::foundation::qzDayTavrel(values.paid).value_or(QDateTime());
        // The pointers are used again at the end to compare uids, so the first library has to stay
        // open until then.
        copied.push_back(addDocument(*a.library(), values));
    }
    const auto data = PasteboardHelper::shared().mimeData(copied, a.library());
    ASSERT_TRUE(data);
    // Must come before the read: until the queued work is done, the files the pasted documents
    // name may not be written yet.
    a.drainImports(); // the plain copies the pasted documents are read from

    EXPECT_TRUE(PasteboardHelper::shared().read(*data, b.library()));
    // The documents arrive after read() has returned, so each turn works off the second library's
    // imports and counts again, for 30 seconds at most.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        b.drainImports();
        return documentsOf(*b.library()).size() == 3;
    }, 30000));

    // Written again from the second library, the version gives the same
    // values as it gave from the first.
    const QList<DocumentSchema *> pasted = documentsOf(*b.library());
    // The items are compared place by place below, so the pasted documents must come here in the
    // order in which they were copied.
    const auto again = PasteboardHelper::shared().mimeData(std::vector<DocumentSchema *>(pasted.begin(), pasted.end()),
                                                          b.library());
    ASSERT_TRUE(again);
    tavrel::foundation::QzJSONReadOptions options;
    // Reads amounts as decimals, so that the comparison sees every digit and not a rounded double.
    options.decimals = true;
    const auto original = tavrel::foundation::qzJSONParse(data->data(mime(GetParam())), options);
    const auto copy = tavrel::foundation::qzJSONParse(again->data(mime(GetParam())), options);
    ASSERT_TRUE(original && copy);
    // Only the items are compared, because the head of version 3 carries the id of the library the
    // copy came from. Comparing the written texts lets a failure show both sides in full.
    EXPECT_EQ(tavrel::foundation::qzJSONStringify(withoutIdentities(at(*original, QStringLiteral("items")))),
              tavrel::foundation::qzJSONStringify(withoutIdentities(at(*copy, QStringLiteral("items")))));
    // Each new uid is held against all three sources, not only its own, since a uid taken from a
    // neighbour would be just as wrong. The first check also catches an empty uid, as Qt treats
    // null and empty strings as equal.
    for (DocumentSchema *doc : pasted) {
        EXPECT_NE(doc->uid(), QString());
        for (DocumentSchema *source : copied)
            EXPECT_NE(doc->uid(), source->uid());
    }
    // The PDF came along.
    const QList<QUrl> files = again->urls();
    ASSERT_EQ(files.size(), 3);
    QFile file(files[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), samplePdf());
}

// The index starts at 0, so the first type is named V1. The list has to stay in version order for
// the names to be right.
INSTANTIATE_TEST_SUITE_P(Versions, PasteRoundTrip,
                         ::testing::Values(tavrel::foundation::qzPasteboardTypeV1, tavrel::foundation::qzPasteboardTypeV2,
                                           tavrel::foundation::qzPasteboardTypeV3),
                         [](const ::testing::TestParamInfo<QString> &info) { return "V" + std::to_string(info.index + 1); });

} // namespace
