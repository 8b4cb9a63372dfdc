// Drawing a text layer into a written copy makes a dozen MuPDF objects one
// after the other; any of those calls may throw (memory runs out on a large
// scan). Whatever call throws, what was made before it must be let go.

#include "pdf/pageoverlay_p.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace tavrel::pdf::detail;

namespace {

// MuPDF's allocations, counted, failing once a budget is spent.
struct CountingAllocator
{
    long long live = 0;
    long long budget = std::numeric_limits<long long>::max();

    static void *allocate(void *user, size_t size)
    {
        auto *self = static_cast<CountingAllocator *>(user);
        if (self->budget <= 0)
            return nullptr;
        --self->budget;
        void *p = std::malloc(size);
        if (p)
            ++self->live;
        return p;
    }
    static void *reallocate(void *user, void *old, size_t size)
    {
        auto *self = static_cast<CountingAllocator *>(user);
        if (!old)
            return allocate(user, size);
        if (size == 0) {
            release(user, old);
            return nullptr;
        }
        if (self->budget <= 0)
            return nullptr;
        --self->budget;
        return std::realloc(old, size);
    }
    static void release(void *user, void *p)
    {
        if (p)
            --static_cast<CountingAllocator *>(user)->live;
        std::free(p);
    }
};

// A page with content and a font of its own, as a scanned page with an
// earlier text layer comes in.
pdf_obj *addTextPage(fz_context *ctx, pdf_document *doc)
{
    pdf_obj *resources = nullptr;
    fz_buffer *contents = nullptr;
    pdf_obj *page = nullptr;
    fz_var(resources);
    fz_var(contents);
    fz_var(page);
    fz_try(ctx)
    {
        resources = pdf_new_dict(ctx, doc, 1);
        pdf_obj *font = pdf_dict_puts_dict(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1), "F1", 3);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
        contents = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char *>(
                                                           "BT /F1 12 Tf 72 720 Td (Invoice) Tj ET"), 38);
        page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 595, 842), 0, resources, contents);
        pdf_insert_page(ctx, doc, -1, page);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, contents);
        pdf_drop_obj(ctx, resources);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, page);
        page = nullptr;
    }
    return page;
}

pdf_document *newDocument(fz_context *ctx)
{
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx) doc = pdf_create_document(ctx);
    fz_catch(ctx) doc = nullptr;
    return doc;
}

OverlayPlan everyKindOfDrawing()
{
    OverlayPlan plan;
    plan.content = "q /Tv@G0 gs BT /Tv@L0 10 Tf 3 Tr 72 700 Td <00> Tj ET /Tv@H 8 Tf Q\n";
    GlyphlessFont font;
    font.name = "Tv@L0";
    font.codes = 1;
    font.toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <ff> "
                     "endcodespacerange 1 beginbfchar <00> <0041> endbfchar endcmap end end\n";
    plan.fonts.push_back(font);
    plan.needsHelvetica = true;
    plan.alphas.emplace_back("Tv@G0", 0.5);
    return plan;
}

} // namespace

TEST(PageOverlay, FailureAtAnyAllocationLeavesNothingBehind)
{
    CountingAllocator counter;
    fz_alloc_context alloc{&counter, CountingAllocator::allocate, CountingAllocator::reallocate,
                           CountingAllocator::release};
    fz_context *ctx = fz_new_context(&alloc, nullptr, 0);
    ASSERT_TRUE(ctx);
    // Every failed allocation is reported; the test expects them.
    fz_set_error_callback(ctx, [](void *, const char *) {}, nullptr);
    fz_set_warning_callback(ctx, [](void *, const char *) {}, nullptr);
    const OverlayPlan plan = everyKindOfDrawing();
    bool applied = false;
    int failures = 0;
    // Each round fails one allocation further in, until the drawing fits.
    for (long long limit = 0; !applied && limit < 100000; ++limit) {
        const long long before = counter.live;
        pdf_document *doc = newDocument(ctx);
        ASSERT_TRUE(doc);
        pdf_obj *page = addTextPage(ctx, doc);
        ASSERT_TRUE(page);
        counter.budget = limit;
        applied = applyOverlay(ctx, doc, page, plan);
        counter.budget = std::numeric_limits<long long>::max();
        if (!applied)
            ++failures;
        pdf_drop_obj(ctx, page);
        pdf_drop_document(ctx, doc);
        fz_empty_store(ctx);
        ASSERT_EQ(counter.live, before) << "allocations left behind when allocation " << limit << " failed";
    }
    EXPECT_TRUE(applied);
    EXPECT_GT(failures, 10);
    fz_drop_context(ctx);
}
