#include "pdf/mupdfcontext_p.h"

#include "foundation/log.h"

#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrel::pdf::detail {
namespace {

// The allocation lock is recursive: MuPDF's store compares keys while it
// holds it, and comparing objects of a document whose object table is in
// pieces (an xref stream in subsections) makes MuPDF allocate, which takes
// that lock again. A plain mutex then deadlocks the thread on such a page.
// Each lock has a cache line of its own: the allocation lock's traffic
// stays off the others'.
struct alignas(64) PaddedLock
{
    MupdfLock lock;
};
PaddedLock g_locks[FZ_LOCK_MAX];

void lockFn(void *, int lock)
{
    g_locks[lock].lock.lock();
}

void unlockFn(void *, int lock)
{
    g_locks[lock].lock.unlock();
}

// MuPDF reports recoverable damage as warnings; they help when a user sends a
// broken file, but they are no user message and may be frequent.
void warningFn(void *, const char *message)
{
    QZ_LOG_DEBUG(QStringLiteral("#pdf mupdf: ") + QString::fromUtf8(message));
}

void errorFn(void *, const char *message)
{
    QZ_LOG_DEBUG(QStringLiteral("#pdf mupdf error: ") + QString::fromUtf8(message));
}

struct BaseContext
{
    fz_context *ctx = nullptr;
    BaseContext()
    {
        static fz_locks_context locks{nullptr, lockFn, unlockFn};
        ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
        if (ctx) {
            fz_set_warning_callback(ctx, warningFn, nullptr);
            fz_set_error_callback(ctx, errorFn, nullptr);
            fz_try(ctx) fz_register_document_handlers(ctx);
            fz_catch(ctx) {}
        }
    }
    ~BaseContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

BaseContext &base()
{
    static BaseContext b;
    return b;
}

struct ThreadContext
{
    fz_context *ctx = nullptr;
    ~ThreadContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

} // namespace

const void *MupdfLock::thisThread()
{
    thread_local const char mark = 0;
    return &mark;
}

void MupdfLock::wait()
{
    // Held for an allocation, it is mostly free again within a few turns.
    for (int i = 0; i < 100; ++i) {
        int expected = 0;
        if (m_state.load(std::memory_order_relaxed) == 0
            && m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // Taken as "held with a sleeper", so that the one letting go wakes the next.
    while (m_state.exchange(2, std::memory_order_acquire) != 0)
        m_state.wait(2, std::memory_order_relaxed);
}

// MuPDF 1.21 compares resource keys of different documents (its store is
// shared by all of them): when a key of one document has the same content as
// a cached key of another, it looks the new key's object number up in the
// cached key's document. A number past the end of that document's object
// table then makes pdf_get_xref_entry read and write beyond its index array
// (and grow the other document's table, which another thread may be using).
// The link wraps that lookup: such a number is an object the document lacks,
// so it gets an empty entry and the document stays as it is.
extern "C" pdf_xref_entry *__real_pdf_get_xref_entry(fz_context *ctx, pdf_document *doc, int i);
extern "C" pdf_xref_entry *__wrap_pdf_get_xref_entry(fz_context *ctx, pdf_document *doc, int i)
{
    // Objects of a local table (appearance streams being built) may lie past
    // the index; MuPDF finds those before it touches the index.
    const bool localTable = doc && doc->local_xref && doc->local_xref_nesting > 0;
    if (doc && i >= doc->max_xref_len && i >= 0 && !localTable) {
        thread_local pdf_xref_entry absent;
        absent = pdf_xref_entry{};
        return &absent;
    }
    return __real_pdf_get_xref_entry(ctx, doc, i);
}

namespace {

// A thread's own context for reading documents nobody else touches. Its
// store is small: what it caches belongs to documents dropped at the end of
// each scope.
constexpr size_t kOwnStoreBytes = size_t(32) << 20;

// Fonts a thread's own context loaded, kept from one document to the next
// by their content: the files of one batch mostly carry the same fonts, and
// loading them again (unpacking the font file, parsing it, reading its
// tables) was a third of reading a text page. A font is only handed to a
// document whose font dictionary, with everything it reaches, holds the same
// bytes as the one it was loaded from, so what MuPDF makes of it is the same.
class FontCache
{
public:
    // Files whose fonts are subsets of their own never share one: what such
    // a batch leaves in the cache is bounded small on every import thread.
    static constexpr size_t kMostFonts = 32;
    static constexpr size_t kMostBytes = size_t(4) << 20;

    void clear(fz_context *ctx)
    {
        for (Entry &entry : m_order)
            pdf_drop_font(ctx, entry.font);
        m_order.clear();
        m_byKey.clear();
        m_bytes = 0;
    }
    // A kept reference, or null.
    pdf_font_desc *find(fz_context *ctx, const std::string &key)
    {
        const auto it = m_byKey.find(key);
        if (it == m_byKey.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return pdf_keep_font(ctx, it->second->font);
    }
    void add(fz_context *ctx, const std::string &key, pdf_font_desc *font)
    {
        if (m_byKey.count(key) || font->size + key.size() > kMostBytes)
            return;
        const size_t bytes = font->size + key.size();
        m_order.push_front(Entry{key, nullptr, bytes});
        try {
            m_byKey.emplace(key, m_order.begin());
        } catch (...) {
            m_order.pop_front();
            throw;
        }
        m_order.front().font = pdf_keep_font(ctx, font);
        m_bytes += bytes;
        while (m_order.size() > kMostFonts || m_bytes > kMostBytes) {
            Entry &last = m_order.back();
            m_bytes -= last.bytes;
            m_byKey.erase(last.key);
            pdf_drop_font(ctx, last.font);
            m_order.pop_back();
        }
    }
    // MuPDF's own store finds a font by the drop function its fonts carry;
    // learnt from the first font loaded.
    fz_store_drop_fn *storeType = nullptr;

private:
    struct Entry
    {
        std::string key;
        pdf_font_desc *font;
        size_t bytes;
    };
    std::list<Entry> m_order;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byKey;
    size_t m_bytes = 0;
};

struct OwnContext
{
    fz_context *ctx = nullptr;
    int depth = 0;
    FontCache fonts;
    ~OwnContext()
    {
        if (ctx) {
            fonts.clear(ctx);
            fz_drop_context(ctx);
        }
    }
    fz_context *get()
    {
        if (!ctx) {
            ctx = fz_new_context(nullptr, nullptr, kOwnStoreBytes);
            if (ctx) {
                fz_set_warning_callback(ctx, warningFn, nullptr);
                fz_set_error_callback(ctx, errorFn, nullptr);
                fz_try(ctx) fz_register_document_handlers(ctx);
                fz_catch(ctx) {}
            }
        }
        return ctx;
    }
};

OwnContext &ownContext()
{
    thread_local OwnContext own;
    return own;
}

} // namespace

OwnContextScope::OwnContextScope()
{
    ++ownContext().depth;
}

OwnContextScope::~OwnContextScope()
{
    OwnContext &own = ownContext();
    if (--own.depth == 0 && own.ctx)
        fz_empty_store(own.ctx);
}

fz_context *threadContext()
{
    if (ownContext().depth > 0)
        return ownContext().get();
    // The base context must outlive every clone, so it is made before the
    // first thread-local holder (statics are destroyed after thread locals).
    BaseContext &b = base();
    thread_local ThreadContext holder;
    if (!holder.ctx && b.ctx)
        holder.ctx = fz_clone_context(b.ctx);
    return holder.ctx;
}

namespace {

// The bytes a font dictionary stands for, kept whole as the cache's key (so
// two fonts share an entry only when these bytes are equal): every object
// it reaches, by content (object numbers differ between files), streams by
// their stored bytes and dictionary. False where the walk goes too far or meets a type
// font loading reads differently (a Type3 font's glyphs draw with the
// document's resources), so the font is loaded as MuPDF loads it.
class FontKey
{
public:
    explicit FontKey(fz_context *ctx) : m_ctx(ctx) {}

    bool add(pdf_obj *obj, int depth = 0)
    {
        if (depth > kDeepest || ++m_objects > kMostObjects)
            return false;
        if (pdf_is_indirect(m_ctx, obj)) {
            const int num = pdf_to_num(m_ctx, obj);
            // A reference back to an object on the way here: which one it
            // is (its depth) tells apart graphs that differ only there.
            if (const auto [at, added] = m_path.emplace(num, depth); !added) {
                put('c');
                bytes(&at->second, sizeof at->second);
                return true;
            }
            put('R');
            bool ok = true;
            if (pdf_is_stream(m_ctx, obj)) {
                put('S');
                ok = add(pdf_resolve_indirect(m_ctx, obj), depth + 1) && addStream(obj);
            } else {
                ok = add(pdf_resolve_indirect(m_ctx, obj), depth + 1);
            }
            m_path.erase(num);
            return ok;
        }
        if (!obj || pdf_is_null(m_ctx, obj)) {
            put('n');
        } else if (pdf_is_bool(m_ctx, obj)) {
            put(pdf_to_bool(m_ctx, obj) ? 't' : 'f');
        } else if (pdf_is_int(m_ctx, obj)) {
            put('i');
            const int64_t v = pdf_to_int64(m_ctx, obj);
            bytes(&v, sizeof v);
        } else if (pdf_is_real(m_ctx, obj)) {
            put('r');
            const float v = pdf_to_real(m_ctx, obj);
            bytes(&v, sizeof v);
        } else if (pdf_is_name(m_ctx, obj)) {
            put('/');
            text(pdf_to_name(m_ctx, obj));
        } else if (pdf_is_string(m_ctx, obj)) {
            put('(');
            size_t len = 0;
            const char *str = pdf_to_string(m_ctx, obj, &len);
            sized(str, len);
        } else if (pdf_is_array(m_ctx, obj)) {
            const int n = pdf_array_len(m_ctx, obj);
            put('[');
            bytes(&n, sizeof n);
            for (int i = 0; i < n; ++i)
                if (!add(pdf_array_get(m_ctx, obj, i), depth + 1))
                    return false;
        } else if (pdf_is_dict(m_ctx, obj)) {
            const int n = pdf_dict_len(m_ctx, obj);
            put('<');
            bytes(&n, sizeof n);
            for (int i = 0; i < n; ++i) {
                pdf_obj *key = pdf_dict_get_key(m_ctx, obj, i);
                // MuPDF takes a font with glyph procedures for a Type3 font
                // whatever its subtype says.
                if (depth == 0
                    && (pdf_name_eq(m_ctx, key, PDF_NAME(CharProcs))
                        || (pdf_name_eq(m_ctx, key, PDF_NAME(Subtype))
                            && pdf_name_eq(m_ctx, pdf_dict_get_val(m_ctx, obj, i), PDF_NAME(Type3)))))
                    return false;
                if (!add(key, depth + 1) || !add(pdf_dict_get_val(m_ctx, obj, i), depth + 1))
                    return false;
            }
        } else {
            return false;
        }
        return true;
    }

    std::string take() { return std::move(m_bytes); }

private:
    static constexpr int kDeepest = 32;
    static constexpr int kMostObjects = 20000;
    static constexpr size_t kMostStreamBytes = size_t(2) << 20;

    bool addStream(pdf_obj *ref)
    {
        fz_buffer *raw = pdf_load_raw_stream(m_ctx, ref);
        unsigned char *data = nullptr;
        const size_t len = fz_buffer_storage(m_ctx, raw, &data);
        m_streamBytes += len;
        sized(data, len);
        fz_drop_buffer(m_ctx, raw);
        return m_streamBytes <= kMostStreamBytes;
    }
    void put(char tag) { bytes(&tag, 1); }
    void bytes(const void *data, size_t len) { m_bytes.append(static_cast<const char *>(data), len); }
    void sized(const void *data, size_t len)
    {
        const uint64_t n = len;
        bytes(&n, sizeof n);
        if (len)
            bytes(data, len);
    }
    void text(const char *str) { sized(str, str ? std::strlen(str) : 0); }

    fz_context *m_ctx;
    std::string m_bytes;
    std::unordered_map<int, int> m_path;
    int m_objects = 0;
    size_t m_streamBytes = 0;
};

// The key of a font dictionary, or empty where it is not kept.
std::string fontKeyOf(fz_context *ctx, pdf_obj *dict)
{
    std::string key;
    FontKey hash(ctx);
    bool ok = false;
    fz_var(ok);
    // An allocation failing in the walk must not unwind through MuPDF's
    // error frame: it only leaves the font uncached.
    fz_try(ctx)
    {
        try {
            ok = pdf_is_dict(ctx, dict) && hash.add(dict);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    fz_catch(ctx) ok = false;
    if (ok)
        key = hash.take();
    return key;
}

} // namespace

// Fonts read in a thread's own context come from its font cache where the
// same font was loaded before; everywhere else, and for what the cache does
// not keep, as MuPDF loads them.
extern "C" pdf_font_desc *__real_pdf_load_font(fz_context *ctx, pdf_document *doc, pdf_obj *rdb, pdf_obj *dict);
extern "C" pdf_font_desc *__wrap_pdf_load_font(fz_context *ctx, pdf_document *doc, pdf_obj *rdb, pdf_obj *dict)
{
    OwnContext &own = ownContext();
    if (own.depth == 0 || !own.ctx || ctx != own.ctx)
        return __real_pdf_load_font(ctx, doc, rdb, dict);
    FontCache &cache = own.fonts;
    // Once loaded for this document, MuPDF's store has it: no key needed.
    if (cache.storeType)
        if (auto *stored = static_cast<pdf_font_desc *>(pdf_find_item(ctx, cache.storeType, dict)))
            return stored;
    std::string key = fontKeyOf(ctx, dict);
    if (!key.empty())
        if (pdf_font_desc *kept = cache.find(ctx, key)) {
            fz_try(ctx) pdf_store_item(ctx, dict, kept, kept->size);
            fz_catch(ctx) {}
            return kept;
        }
    pdf_font_desc *font = nullptr;
    fz_var(font);
    // MuPDF's error jumps past this frame: the key's bytes go before it does.
    fz_try(ctx) font = __real_pdf_load_font(ctx, doc, rdb, dict);
    fz_catch(ctx)
    {
        std::string().swap(key);
        fz_rethrow(ctx);
    }
    if (font && !key.empty()) {
        cache.storeType = font->storable.drop;
        // Called from MuPDF's C frames: nothing may be thrown through them.
        try {
            cache.add(ctx, key, font);
        } catch (...) {
        }
    }
    return font;
}

QString lastError(fz_context *ctx)
{
    const char *msg = fz_caught_message(ctx);
    return msg ? QString::fromUtf8(msg) : QString();
}

} // namespace tavrel::pdf::detail
