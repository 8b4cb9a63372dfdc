#include "pdf/objectstreams_p.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrel::pdf::detail {

namespace {

// Objects per object stream: a reader that wants one object unpacks its
// whole stream, so streams stay small.
constexpr int kPerStream = 100;

// Where an object of the packed file stands: in the file at an offset
// (type 1), or in an object stream at an index (type 2); type 0 is free.
struct Entry
{
    unsigned char type = 0;
    quint64 field2 = 0;
    quint32 field3 = 0;
};

// Object `num` as stored, borrowed; null when it is free or cannot be read
// (then `failed`). Streams also give their data as stored, undecoded.
pdf_obj *loadObject(fz_context *ctx, pdf_document *doc, int num, bool &failed)
{
    pdf_obj *obj = nullptr;
    failed = false;
    fz_var(obj);
    fz_try(ctx)
    {
        pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, num);
        if (entry->type == 'n' || entry->type == 'o') {
            pdf_cache_object(ctx, doc, num);
            obj = pdf_get_xref_entry_no_null(ctx, doc, num)->obj;
        }
    }
    fz_catch(ctx)
    {
        obj = nullptr;
        failed = true;
    }
    return obj;
}

// An object read from an object stream is of generation 0: MuPDF keeps
// its index in that stream where the generation would stand.
int generationOf(fz_context *ctx, pdf_document *doc, int num)
{
    int gen = 0;
    fz_var(gen);
    fz_try(ctx)
    {
        const pdf_xref_entry *entry = pdf_get_xref_entry_no_null(ctx, doc, num);
        gen = entry->type == 'o' ? 0 : entry->gen;
    }
    fz_catch(ctx) gen = -1;
    return gen;
}

// The highest object number `obj` refers to, direct objects inside it
// included; -1 when nested past any file's need.
int highestReference(fz_context *ctx, pdf_obj *obj, int depth)
{
    if (depth > 100)
        return -1;
    if (pdf_is_indirect(ctx, obj))
        return pdf_to_num(ctx, obj);
    int high = 0;
    const bool dict = pdf_is_dict(ctx, obj);
    if (!dict && !pdf_is_array(ctx, obj))
        return 0;
    const int n = dict ? pdf_dict_len(ctx, obj) : pdf_array_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
        const int h = highestReference(ctx, dict ? pdf_dict_get_val(ctx, obj, i) : pdf_array_get(ctx, obj, i),
                                       depth + 1);
        if (h < 0)
            return -1;
        high = std::max(high, h);
    }
    return high;
}

// `obj` written out tight, as MuPDF reads it back: every entry stays,
// null ones and references to objects that are not there among them.
bool appendPrinted(fz_context *ctx, pdf_obj *obj, QByteArray &out)
{
    char local[4096];
    char *text = nullptr;
    size_t len = 0;
    bool ok = false;
    fz_var(text);
    fz_var(ok);
    fz_try(ctx)
    {
        text = pdf_sprint_obj(ctx, local, sizeof local, &len, obj, 1, 0);
        ok = true;
    }
    fz_catch(ctx) ok = false;
    if (ok)
        out.append(text, qsizetype(len));
    if (text && text != local)
        fz_free(ctx, text);
    return ok;
}

std::optional<QByteArray> deflated(fz_context *ctx, const QByteArray &data, fz_deflate_level level);

// A stream object as stored: its dictionary with the length of its stored
// data, then that data. With `compressPlain` a stream stored without any
// filter is deflated, as MuPDF's own write compresses it.
bool appendStream(fz_context *ctx, pdf_document *doc, int num, pdf_obj *dict, bool compressPlain, QByteArray &out)
{
    fz_buffer *data = nullptr;
    pdf_obj *copy = nullptr;
    bool ok = false;
    bool plain = false;
    fz_var(data);
    fz_var(copy);
    fz_var(ok);
    fz_var(plain);
    fz_try(ctx)
    {
        data = pdf_load_raw_stream_number(ctx, doc, num);
        copy = pdf_copy_dict(ctx, dict);
        plain = compressPlain && !pdf_dict_get(ctx, dict, PDF_NAME(Filter))
                && !pdf_dict_get(ctx, dict, PDF_NAME(DecodeParms));
        ok = true;
    }
    fz_catch(ctx) ok = false;
    unsigned char *bytes = nullptr;
    size_t len = ok ? fz_buffer_storage(ctx, data, &bytes) : 0;
    fz_var(bytes);
    fz_var(len);
    std::optional<QByteArray> packed;
    if (ok && plain && len > 0) {
        packed = deflated(ctx, QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(len)),
                          FZ_DEFLATE_DEFAULT);
        ok = packed.has_value();
        if (packed) {
            bytes = reinterpret_cast<unsigned char *>(packed->data());
            len = size_t(packed->size());
        }
    }
    if (ok) {
        fz_try(ctx)
        {
            if (packed)
                pdf_dict_put(ctx, copy, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            pdf_dict_put_int(ctx, copy, PDF_NAME(Length), int64_t(len));
        }
        fz_catch(ctx) ok = false;
    }
    if (ok)
        ok = appendPrinted(ctx, copy, out);
    if (ok) {
        out.append("\nstream\n");
        out.append(reinterpret_cast<const char *>(bytes), qsizetype(len));
        out.append("\nendstream");
    }
    pdf_drop_obj(ctx, copy);
    fz_drop_buffer(ctx, data);
    return ok;
}

std::optional<QByteArray> deflated(fz_context *ctx, const QByteArray &data, fz_deflate_level level)
{
    unsigned char *packed = nullptr;
    size_t len = 0;
    fz_var(packed);
    fz_try(ctx) packed = fz_new_deflated_data(ctx, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                                              size_t(data.size()), level);
    fz_catch(ctx) packed = nullptr;
    if (!packed)
        return std::nullopt;
    QByteArray out(reinterpret_cast<const char *>(packed), qsizetype(len));
    fz_free(ctx, packed);
    return out;
}

// The trailer's entries a packed file carries over (its object table is
// new), printed; nothing when it has none to read or is encrypted.
std::optional<QByteArray> trailerEntries(fz_context *ctx, pdf_document *doc)
{
    QByteArray out;
    pdf_obj *trailer = nullptr;
    fz_var(trailer);
    fz_try(ctx) trailer = pdf_trailer(ctx, doc);
    fz_catch(ctx) trailer = nullptr;
    if (!pdf_is_dict(ctx, trailer) || pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)))
        return std::nullopt;
    for (pdf_obj *key : {PDF_NAME(Root), PDF_NAME(Info), PDF_NAME(ID)}) {
        pdf_obj *value = pdf_dict_get(ctx, trailer, key);
        if (!value)
            continue;
        out.append('/').append(pdf_to_name(ctx, key)).append(' ');
        if (!appendPrinted(ctx, value, out))
            return std::nullopt;
    }
    return out;
}

void putBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Gathers the non-stream objects into object streams of their own and
// writes the file around them.
class Packer
{
public:
    // Only the objects `keep` marks are written when it is given, else
    // every object the file holds. `level` packs the object streams and the
    // object table; `compressPlain` deflates streams stored without filters.
    Packer(fz_context *ctx, pdf_document *doc, const std::vector<char> *keep, fz_deflate_level level,
           bool compressPlain)
        : m_ctx(ctx), m_doc(doc), m_keep(keep), m_level(level), m_compressPlain(compressPlain)
    {
    }

    std::optional<QByteArray> pack()
    {
        const auto trailer = trailerEntries(m_ctx, m_doc);
        int count = 0;
        fz_try(m_ctx) count = pdf_xref_len(m_ctx, m_doc);
        fz_catch(m_ctx) count = 0;
        if (!trailer || count <= 1)
            return std::nullopt;
        const int version = std::max(15, pdf_version(m_ctx, m_doc));
        m_out = "%PDF-" + QByteArray::number(version / 10) + '.' + QByteArray::number(version % 10)
                + "\n%\xE2\xE3\xCF\xD3\n";
        m_entries.assign(size_t(count), Entry{});
        int highest = count - 1;
        for (int num = 1; num < count; ++num) {
            if (m_keep && (size_t(num) >= m_keep->size() || !(*m_keep)[size_t(num)]))
                continue;
            bool failed = false;
            pdf_obj *obj = loadObject(m_ctx, m_doc, num, failed);
            if (failed)
                return std::nullopt;
            if (!obj || isFileStructure(obj))
                continue;
            const int refs = highestReference(m_ctx, obj, 0);
            const int gen = generationOf(m_ctx, m_doc, num);
            if (refs < 0 || gen < 0)
                return std::nullopt;
            highest = std::max(highest, refs);
            // Only objects of generation 0 may sit in an object stream;
            // streams never do.
            const bool stream = pdf_obj_num_is_stream(m_ctx, m_doc, num);
            if (stream || gen != 0) {
                m_entries[size_t(num)] = Entry{1, quint64(m_out.size()), quint32(gen)};
                m_out += QByteArray::number(num) + ' ' + QByteArray::number(gen) + " obj\n";
                if (!(stream ? appendStream(m_ctx, m_doc, num, obj, m_compressPlain, m_out) : appendPrinted(m_ctx, obj, m_out)))
                    return std::nullopt;
                m_out += "\nendobj\n";
                continue;
            }
            m_pending.push_back(num);
            m_offsets.push_back(m_body.size());
            if (!appendPrinted(m_ctx, obj, m_body))
                return std::nullopt;
            m_body += '\n';
            if (int(m_pending.size()) == kPerStream)
                flush();
        }
        flush();
        return finish(highest, *trailer);
    }

private:
    // The object streams and object tables the file was read from: this
    // file gets its own, and nothing refers to them.
    bool isFileStructure(pdf_obj *obj) const
    {
        pdf_obj *type = pdf_dict_get(m_ctx, obj, PDF_NAME(Type));
        return pdf_name_eq(m_ctx, type, PDF_NAME(ObjStm)) || pdf_name_eq(m_ctx, type, PDF_NAME(XRef));
    }

    struct Stream
    {
        std::vector<int> nums;
        std::vector<qsizetype> offsets;
        QByteArray body;
    };

    void flush()
    {
        if (m_pending.empty())
            return;
        m_streams.push_back(Stream{std::move(m_pending), std::move(m_offsets), std::move(m_body)});
        m_pending.clear();
        m_offsets.clear();
        m_body.clear();
    }

    // The object streams and the object table, in new objects numbered
    // past every number the file holds or names (a reference to an object
    // that is not there keeps naming none).
    std::optional<QByteArray> finish(int highest, const QByteArray &trailer)
    {
        int next = highest + 1;
        for (const Stream &stream : m_streams) {
            QByteArray header;
            for (size_t i = 0; i < stream.nums.size(); ++i)
                header += QByteArray::number(stream.nums[i]) + ' ' + QByteArray::number(stream.offsets[i]) + ' ';
            const auto data = deflated(m_ctx, header + stream.body, m_level);
            if (!data)
                return std::nullopt;
            const int num = next++;
            for (size_t i = 0; i < stream.nums.size(); ++i)
                m_entries[size_t(stream.nums[i])] = Entry{2, quint64(num), quint32(i)};
            addEntry(num, Entry{1, quint64(m_out.size()), 0});
            m_out += QByteArray::number(num) + " 0 obj\n<</Type/ObjStm/N " + QByteArray::number(qsizetype(stream.nums.size()))
                     + "/First " + QByteArray::number(header.size()) + "/Filter/FlateDecode/Length "
                     + QByteArray::number(data->size()) + ">>\nstream\n" + *data + "\nendstream\nendobj\n";
        }
        const int xref = next++;
        const qsizetype at = m_out.size();
        // Offsets are written in four bytes.
        if (quint64(at) > 0xFFFFFFFFu)
            return std::nullopt;
        addEntry(xref, Entry{1, quint64(at), 0});
        m_entries.resize(size_t(next));
        m_entries[0] = Entry{0, 0, 65535};
        QByteArray table;
        table.reserve(qsizetype(m_entries.size()) * 7);
        for (const Entry &e : m_entries) {
            table.append(char(e.type));
            putBigEndian(table, e.field2, 4);
            putBigEndian(table, e.field3, 2);
        }
        const auto data = deflated(m_ctx, table, m_level);
        if (!data)
            return std::nullopt;
        m_out += QByteArray::number(xref) + " 0 obj\n<</Type/XRef/Size " + QByteArray::number(next) + "/W[1 4 2]"
                 + trailer + "/Filter/FlateDecode/Length " + QByteArray::number(data->size()) + ">>\nstream\n" + *data
                 + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(at) + "\n%%EOF\n";
        return m_out;
    }

    void addEntry(int num, Entry entry)
    {
        if (size_t(num) >= m_entries.size())
            m_entries.resize(size_t(num) + 1);
        m_entries[size_t(num)] = entry;
    }

    fz_context *m_ctx;
    pdf_document *m_doc;
    const std::vector<char> *m_keep;
    fz_deflate_level m_level;
    bool m_compressPlain;
    QByteArray m_out;
    std::vector<Entry> m_entries;
    std::vector<int> m_pending;
    std::vector<qsizetype> m_offsets;
    QByteArray m_body;
    std::vector<Stream> m_streams;
};

// The objects the trailer's root, information and identifier reach, as
// keep[num]; false when one of them cannot be read (the file is damaged
// after all). A reference to an object the file lacks stays unmarked: it is
// written as it reads, naming nothing. A stream's length is written anew,
// so an object that only gives a length is not followed.
bool markReachable(fz_context *ctx, pdf_document *doc, int count, std::vector<char> &keep)
{
    keep.assign(size_t(count), 0);
    std::vector<pdf_obj *> pending;
    pdf_obj *trailer = nullptr;
    fz_var(trailer);
    fz_try(ctx) trailer = pdf_trailer(ctx, doc);
    fz_catch(ctx) return false;
    for (pdf_obj *key : {PDF_NAME(Root), PDF_NAME(Info), PDF_NAME(ID)})
        if (pdf_obj *value = pdf_dict_get(ctx, trailer, key))
            pending.push_back(value);
    while (!pending.empty()) {
        pdf_obj *obj = pending.back();
        pending.pop_back();
        if (pdf_is_indirect(ctx, obj)) {
            const int num = pdf_to_num(ctx, obj);
            if (num <= 0 || num >= count || keep[size_t(num)])
                continue;
            bool failed = false;
            pdf_obj *loaded = loadObject(ctx, doc, num, failed);
            if (failed)
                return false;
            if (!loaded)
                continue;
            keep[size_t(num)] = 1;
            const bool stream = pdf_obj_num_is_stream(ctx, doc, num);
            if (pdf_is_dict(ctx, loaded)) {
                for (int i = 0, n = pdf_dict_len(ctx, loaded); i < n; ++i)
                    if (!stream || pdf_dict_get_key(ctx, loaded, i) != PDF_NAME(Length))
                        pending.push_back(pdf_dict_get_val(ctx, loaded, i));
            } else if (pdf_is_array(ctx, loaded)) {
                pending.push_back(loaded);
            }
        } else if (pdf_is_dict(ctx, obj)) {
            for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i)
                pending.push_back(pdf_dict_get_val(ctx, obj, i));
        } else if (pdf_is_array(ctx, obj)) {
            for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i)
                pending.push_back(pdf_array_get(ctx, obj, i));
        }
    }
    return true;
}

} // namespace

std::optional<QByteArray> packedIntoObjectStreams(fz_context *ctx, pdf_document *doc, qsizetype unpackedSize)
{
    auto packed = Packer(ctx, doc, nullptr, FZ_DEFLATE_BEST_SPEED, false).pack();
    if (!packed || packed->size() >= unpackedSize)
        return std::nullopt;
    return packed;
}

bool readFromObjectStreams(fz_context *ctx, pdf_document *doc)
{
    bool packed = false;
    fz_var(packed);
    fz_try(ctx)
    {
        for (int num = 1, n = pdf_xref_len(ctx, doc); num < n && !packed; ++num)
            packed = pdf_get_xref_entry_no_null(ctx, doc, num)->type == 'o';
    }
    fz_catch(ctx) packed = false;
    return packed;
}

std::optional<QByteArray> packedAsItIs(fz_context *ctx, pdf_document *doc)
{
    return Packer(ctx, doc, nullptr, FZ_DEFLATE_BEST_SPEED, true).pack();
}

std::optional<QByteArray> packedWhatIsUsed(fz_context *ctx, pdf_document *doc)
{
    int count = 0;
    fz_var(count);
    fz_try(ctx) count = pdf_xref_len(ctx, doc);
    fz_catch(ctx) count = 0;
    std::vector<char> keep;
    if (count <= 1 || !markReachable(ctx, doc, count, keep))
        return std::nullopt;
    return Packer(ctx, doc, &keep, FZ_DEFLATE_BEST_SPEED, true).pack();
}

} // namespace tavrel::pdf::detail
