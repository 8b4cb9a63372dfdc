// Widgets that come to another page keep their fields: the buttons of one
// radio group stay one field (so they keep excluding each other), and a
// field of another name stays a field of its own.

#include "pdf/doccore_p.h"
#include "pdf/pdfannotation.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace tavrel::pdf;

namespace {

// Page 1 holds the radio group "choice" (widgets 5 and 6) and the check box
// "other" (widget 10).
QByteArray radioGroupPage()
{
    const QByteArray look = "/Type /XObject /Subtype /Form /BBox [0 0 20 20]";
    // The state goes to /AS, the look shown now, and the on name becomes the key of the drawn look
    // beside /Off. The widget has no /FT or /T of its own: type and name stand in the parent, so a
    // copy that lost the parent would be a nameless widget.
    const auto widget = [](const char *parent, const char *rect, const char *state, const char *on) {
        return QByteArray("<< /Type /Annot /Subtype /Widget /Parent ") + parent + " /P 3 0 R /Rect [" + rect
               + "] /AS /" + state + " /AP << /N << /" + on + " 7 0 R /Off 8 0 R >> >> >>";
    };
    // An object's number is its place in this list, counted from 1: 4 is the group with widgets 5
    // and 6, 7 and 8 are the two looks they share with widget 10, and 9 is the check box field.
    // Inserting an object means renumbering the references.
    return pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 9 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R 6 0 R 10 0 R] >>",
        "<< /FT /Btn /Ff 49152 /T (choice) /V /a /Kids [5 0 R 6 0 R] >>",
        widget("4 0 R", "20 20 40 40", "a", "a"),
        widget("4 0 R", "60 20 80 40", "Off", "b"),
        pdftest::stream(look, "0 0 1 rg 0 0 20 20 re f"),
        pdftest::stream(look, ""),
        "<< /FT /Btn /T (other) /V /Off /Kids [10 0 R] >>",
        widget("9 0 R", "120 20 140 40", "Off", "Yes"),
    });
}

// The defaults fail the test's expectations, so a value that was never filled in cannot pass for a
// good one.
struct FieldShape
{
    int fields = -1;           // entries of the form's field list
    int widgets = 0;           // widgets on page 1
    bool groupShared = false;  // the first two widgets have one parent
    bool otherApart = false;   // the third widget has another parent
    int groupKids = -1;        // kids of the first widget's parent
};

// Opens the saved bytes as a new document, so the shape is that of the written file and not of
// objects still in memory. Gives nothing when the bytes do not open or MuPDF raises an error.
std::optional<FieldShape> shapeOf(const QByteArray &bytes)
{
    const auto doc = SmartPDFDocument::fromData(bytes);
    if (!doc)
        return std::nullopt;
    const auto core = detail::PageAccess::core(*doc);
    // The MuPDF calls below use the document directly, so its mutex is held until the function
    // returns.
    std::lock_guard lock(core->mutex);
    fz_context *ctx = detail::threadContext();
    FieldShape shape;
    bool ok = false;
    // MuPDF reports errors with longjmp. Without fz_var, a local changed inside the try block may
    // have a stale value afterwards.
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, core->doc), PDF_NAME(Root));
        shape.fields = pdf_array_len(ctx, pdf_dict_getp(ctx, root, "AcroForm/Fields"));
        pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, core->doc, 0), PDF_NAME(Annots));
        shape.widgets = pdf_array_len(ctx, annots);
        // The indexes 0 to 2 below need three widgets; with another number the parent checks keep
        // their failing defaults.
        if (shape.widgets == 3) {
            const auto parentOf = [&](int i) {
                return pdf_to_num(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(Parent)));
            };
            // pdf_to_num gives 0 for a missing parent, so without the test for > 0 two widgets
            // without parents would count as sharing one.
            shape.groupShared = parentOf(0) > 0 && parentOf(0) == parentOf(1);
            shape.otherApart = parentOf(2) > 0 && parentOf(2) != parentOf(0);
            pdf_obj *group = pdf_dict_get(ctx, pdf_array_get(ctx, annots, 0), PDF_NAME(Parent));
            shape.groupKids = pdf_array_len(ctx, pdf_dict_get(ctx, group, PDF_NAME(Kids)));
        }
        ok = true;
    }
    fz_catch(ctx) ok = false;
    // The return waits until here because leaving from inside fz_try would skip MuPDF's clean-up
    // of its error stack.
    if (!ok)
        return std::nullopt;
    return shape;
}

// One way of bringing the widgets to another page. Each gives back the saved file, or nothing when
// a step fails, so a single test can judge them alike.
struct CopyCase
{
    const char *name;
    std::function<std::optional<QByteArray>(const std::shared_ptr<SmartPDFDocument> &)> copy;
};

// The first two cases copy the page as a whole. In the last, each widget arrives in a call of its
// own, in a document that has no form yet, so the second radio button has to join the field that
// came with the first.
const CopyCase kCases[] = {
    {"PageMoved",
     [](const std::shared_ptr<SmartPDFDocument> &source) -> std::optional<QByteArray> {
         const auto target = SmartPDFDocument::create();
         if (!target->insertPage(source->smartPage(0), 0))
             return std::nullopt;
         return target->dataRepresentation();
     }},
    {"PageCloned",
     [](const std::shared_ptr<SmartPDFDocument> &source) -> std::optional<QByteArray> {
         const auto clone = source->smartPage(0)->clone();
         if (!clone)
             return std::nullopt;
         return clone->dataRepresentation();
     }},
    {"WidgetsAddedOneByOne",
     [](const std::shared_ptr<SmartPDFDocument> &source) -> std::optional<QByteArray> {
         const auto target = SmartPDFDocument::fromData(pdftest::makePdf({pdftest::textPage("form")}));
         if (!target)
             return std::nullopt;
         for (const PdfAnnotation &annotation : source->smartPage(0)->annotations())
             if (!target->smartPage(0)->addAnnotation(annotation))
                 return std::nullopt;
         return target->dataRepresentation();
     }},
};

// Lets a failure message show the case by its name instead of its raw bytes.
void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

class CopiedFormFields : public testing::TestWithParam<CopyCase>
{
};

} // namespace

// The counts catch what the parent checks miss: a group with 2 kids has neither lost nor doubled a
// button, and 2 entries in the field list mean the group was entered once, where one field per
// widget would give 3.
TEST_P(CopiedFormFields, WidgetsOfOneFieldShareOneCopiedField)
{
    const auto source = SmartPDFDocument::fromData(radioGroupPage());
    ASSERT_TRUE(source);
    const auto bytes = GetParam().copy(source);
    ASSERT_TRUE(bytes);
    const auto shape = shapeOf(*bytes);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->widgets, 3);
    EXPECT_TRUE(shape->groupShared);
    EXPECT_TRUE(shape->otherApart);
    EXPECT_EQ(shape->groupKids, 2);
    EXPECT_EQ(shape->fields, 2);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Copies, CopiedFormFields, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });
