#include "recognition/qzvisionocr.h"

#include "foundation/freedheap.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace tavrel::recognition {

namespace {

const QHash<QString, QString> &codeTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("fr"), QStringLiteral("fra")}, {QStringLiteral("es"), QStringLiteral("spa")},
        {QStringLiteral("it"), QStringLiteral("ita")}, {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("pt"), QStringLiteral("por")}, {QStringLiteral("da"), QStringLiteral("dan")},
        {QStringLiteral("sv"), QStringLiteral("swe")}, {QStringLiteral("pl"), QStringLiteral("pol")},
    };
    return table;
}

QString displayCode(const QString &engine)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("eng"), QStringLiteral("en-US")}, {QStringLiteral("deu"), QStringLiteral("de-DE")},
        {QStringLiteral("fra"), QStringLiteral("fr-FR")}, {QStringLiteral("spa"), QStringLiteral("es-ES")},
        {QStringLiteral("ita"), QStringLiteral("it-IT")}, {QStringLiteral("nld"), QStringLiteral("nl-NL")},
        {QStringLiteral("por"), QStringLiteral("pt-PT")}, {QStringLiteral("dan"), QStringLiteral("da-DK")},
        {QStringLiteral("swe"), QStringLiteral("sv-SE")}, {QStringLiteral("pol"), QStringLiteral("pl-PL")},
    };
    return names.value(engine, engine);
}

const QRegularExpression &wordPattern()
{
    static const QRegularExpression re(QStringLiteral("\\S+"));
    return re;
}

// Tesseract's OpenMP pool would multiply with the import's own threads (each
// page already has a thread of its own). The runtime read OMP_THREAD_LIMIT
// when it was loaded, before any code of ours ran, and the engine asks for
// its team sizes in the parallel regions themselves, which outrank a thread
// count set through omp_set_num_threads. Allowing no active parallel level
// runs every region on the thread that meets it, however the program was
// started. The runtime is found among the loaded libraries rather than
// linked, as builds without OpenMP have none; the setting is made on each
// calling thread, as the standard keeps it per thread.
void limitThreads()
{
    using SetLevels = void (*)(int);
    static const SetLevels setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local const bool once = [] {
        if (setLevels)
            setLevels(0);
        return true;
    }();
    (void)once;
}

using Engines = std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>>;

// The slots pages are read in, each with its engines. Made once and never
// destroyed: a turn may be given back on a thread that outlives the
// program's statics.
class ReadingSlots
{
public:
    explicit ReadingSlots(int count) : m_engines(std::size_t(count)), m_busy(std::size_t(count), false) {}

    // A free slot, the preferred one when it is free (its engines were last
    // used on the asking thread, whose heap holds them).
    int take(int preferred)
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [&] { return std::find(m_busy.begin(), m_busy.end(), false) != m_busy.end(); });
        int at = int(std::find(m_busy.begin(), m_busy.end(), false) - m_busy.begin());
        if (preferred >= 0 && preferred < int(m_busy.size()) && !m_busy[std::size_t(preferred)])
            at = preferred;
        m_busy[std::size_t(at)] = true;
        return at;
    }

    void give(int at)
    {
        {
            std::lock_guard lock(m_mutex);
            m_busy[std::size_t(at)] = false;
        }
        m_free.notify_one();
    }

    // Only the slot's holder touches its engines.
    Engines &engines(int at) { return m_engines[std::size_t(at)]; }

    // The engines of the slots nobody reads in, let go as the threads that
    // read end (an idle import's workers end after a while): what a batch
    // loaded does not stay for the rest of the program.
    void dropIdleEngines()
    {
        std::vector<Engines> dropped;
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < m_busy.size(); ++i)
                if (!m_busy[i] && !m_engines[i].empty())
                    dropped.push_back(std::exchange(m_engines[i], {}));
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<Engines> m_engines;
    std::vector<bool> m_busy;
};

ReadingSlots &slotPool()
{
    static auto *pool = new ReadingSlots(qzVisionOCR::readingSlots());
    return *pool;
}

// The calling thread's turn: the slot it holds (-1 for none) and the one it
// read in last.
struct ThreadTurn
{
    int slot = -1;
    int last = -1;
    ~ThreadTurn()
    {
        if (last >= 0)
            slotPool().dropIdleEngines();
    }
};

ThreadTurn &threadTurn()
{
    thread_local ThreadTurn turn;
    return turn;
}

// The engine of the calling thread's slot for a configuration: Tesseract
// engines are not safe to share, and initialising one costs far more than a
// page. Needs a turn.
tesseract::TessBaseAPI *engineFor(const QString &languages, bool correction)
{
    const int slot = threadTurn().slot;
    if (slot < 0)
        return nullptr;
    Engines &engines = slotPool().engines(slot);
    const QString key = languages + (correction ? QStringLiteral("+dict") : QStringLiteral("-dict"));
    limitThreads();
    auto it = engines.find(key);
    if (it != engines.end())
        return it->second.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names, values;
    if (!correction) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    const QByteArray lang = languages.toUtf8();
    if (api->Init(nullptr, lang.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetVariable("debug_file", "/dev/null");
    return engines.emplace(key, std::move(api)).first->second.get();
}

struct PixFree
{
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixFree>;

// The engine's own copy of the grey image, for a reading with the given
// layout.
void handOver(tesseract::TessBaseAPI *api, const QImage &grey, int dpi, OcrSettings::Layout layout)
{
    api->SetPageSegMode(layout == OcrSettings::Layout::singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(dpi);
}

// The same from the image library's form of the picture, which the engine
// copies as it is (from our image's bytes it makes that form first, one
// page more for a moment).
void handOver(tesseract::TessBaseAPI *api, PIX *grey, int dpi, OcrSettings::Layout layout)
{
    api->SetPageSegMode(layout == OcrSettings::Layout::singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    api->SetImage(grey);
    api->SetSourceResolution(dpi);
}

// The reading of the picture last handed over, of the given size; words
// carry their boxes in pixels and their line's confidence. The engine's
// confidence in each word itself goes to wordConfidence, item by item, when
// asked for.
std::optional<SmartFoundPage> readHandedOver(tesseract::TessBaseAPI *api, const QSize &size, std::vector<float> *wordConfidence)
{
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return std::nullopt;
    }
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(size));
    page.items = std::vector<SmartFoundItem>{};
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD)) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR: No text observations found"));
    } else {
        double lineConfidence = 0;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                lineConfidence = std::clamp(double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!raw)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            const QString text = QString::fromUtf8(raw.get());
            auto words = wordPattern().globalMatch(text);
            // The engine's words hold no blanks; should one ever do, its
            // pieces share its box rather than inventing positions.
            while (words.hasNext()) {
                const QString word = words.next().captured();
                if (word.isEmpty())
                    continue;
                SmartFoundBox box;
                box.x = left;
                box.y = top;
                box.w = right - left;
                box.h = bottom - top;
                SmartFoundItem item(word, box);
                item.cf = lineConfidence;
                page.items->push_back(std::move(item));
                if (wordConfidence)
                    wordConfidence->push_back(it->Confidence(tesseract::RIL_WORD));
            }
        } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    api->Clear();
    return page;
}

// One reading of the grey image with the given layout.
std::optional<SmartFoundPage> readPage(tesseract::TessBaseAPI *api, const QImage &grey, int dpi, OcrSettings::Layout layout,
                                       std::vector<float> *wordConfidence = nullptr)
{
    handOver(api, grey, dpi, layout);
    return readHandedOver(api, grey.size(), wordConfidence);
}

// The grey picture as ours again; null when out of memory.
QImage imageOf(PIX *pix)
{
    QImage out(int(pixGetWidth(pix)), int(pixGetHeight(pix)), QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    for (int y = 0; y < out.height(); ++y) {
        const l_uint32 *line = pixGetData(pix) + std::ptrdiff_t(y) * pixGetWpl(pix);
        uchar *o = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            o[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return out;
}

// The picture a page is read from, held through its first reading as the
// engine's own copy of it (the same pixels, shared rather than copied):
// ours beside it was one page more in every slot at once, where a reading
// is the longest part of a page. It becomes an image of ours again only for
// a second reading or the labelled cells, and then once the engine has let
// its working memory go.
class PagePicture
{
public:
    // `picture` (8-bit grey) was just handed to the engine; it is let go
    // when the engine's copy is plain 8-bit grey of its size, the copy the
    // engine makes of such a picture.
    PagePicture(tesseract::TessBaseAPI *api, OwnedPix picture)
        : m_size(int(pixGetWidth(picture.get())), int(pixGetHeight(picture.get()))), m_pix(std::move(picture))
    {
        PIX *copy = api->GetInputImage();
        if (copy && pixGetDepth(copy) == 8 && !pixGetColormap(copy) && int(pixGetWidth(copy)) == m_size.width() &&
            int(pixGetHeight(copy)) == m_size.height())
            m_pix.reset(pixClone(copy));
    }

    QSize size() const { return m_size; }

    // Null only when it could not be made again.
    const QImage &image()
    {
        if (m_pix) {
            m_image = imageOf(m_pix.get());
            m_pix.reset();
        }
        return m_image;
    }

private:
    QSize m_size;
    OwnedPix m_pix;
    QImage m_image;
};

// The brightest level around each point, at a sixteenth of the size: the
// paper's own brightness under the light that falls on it, text and all.
QImage backgroundOf(const QImage &grey)
{
    constexpr int step = 16;
    QImage small = grey.scaled(std::max(1, grey.width() / step), std::max(1, grey.height() / step), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
    for (int pass = 0; pass < 2; ++pass) {
        const QImage in = small;
        for (int y = 0; y < in.height(); ++y) {
            uchar *out = small.scanLine(y);
            for (int x = 0; x < in.width(); ++x) {
                int brightest = 0;
                for (int dy = std::max(0, y - 1); dy <= std::min(in.height() - 1, y + 1); ++dy)
                    for (int dx = std::max(0, x - 1); dx <= std::min(in.width() - 1, x + 1); ++dx)
                        brightest = std::max(brightest, int(in.constScanLine(dy)[dx]));
                out[x] = uchar(brightest);
            }
        }
    }
    return small.scaled(grey.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
}

// A camera picture has no even light: a shadow across one end, a dim
// exposure, the table around the paper. Dividing by the local background
// turns all of those into white and leaves only the strokes dark, so one
// threshold serves the whole picture.
QImage evenLight(const QImage &grey)
{
    const QImage background = backgroundOf(grey);
    QImage out(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        const uchar *bg = background.constScanLine(y);
        uchar *o = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            o[x] = uchar(std::min(255, int(in[x]) * 255 / std::max(1, int(bg[x]))));
    }
    return out;
}

// The grey picture as the image library holds it; null when out of memory.
PIX *pixOf(const QImage &grey)
{
    PIX *pix = pixCreate(grey.width(), grey.height(), 8);
    if (!pix)
        return nullptr;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        l_uint32 *line = pixGetData(pix) + std::ptrdiff_t(y) * pixGetWpl(pix);
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, in[x]);
    }
    return pix;
}

// The angle by which the lines of a picture slope, in degrees, when it can
// be told. A receipt held at a slant puts a line's amount, far right, on the
// height of the next line's label; read level, they stay together.
std::optional<double> slopeOf(const QImage &grey)
{
    PIX *pix = pixOf(grey);
    if (!pix)
        return std::nullopt;
    PIX *binary = pixConvertTo1(pix, 160);
    pixDestroy(&pix);
    if (!binary)
        return std::nullopt;
    l_float32 angle = 0, confidence = 0;
    const bool found = pixFindSkew(binary, &angle, &confidence) == 0;
    pixDestroy(&binary);
    if (!found || confidence < 2.0f)
        return std::nullopt;
    return double(angle);
}

// The turn about the picture's centre that makes its lines run level, or
// none when they already do or their slope cannot be told; its angle in
// degrees goes to angle.
QTransform levelling(const QImage &grey, double *angle = nullptr)
{
    QTransform turn;
    const auto slope = slopeOf(grey);
    if (!slope || std::abs(*slope) < 0.3)
        return turn;
    if (angle)
        *angle = *slope;
    turn.translate(grey.width() / 2.0, grey.height() / 2.0);
    turn.rotate(*slope);
    turn.translate(-grey.width() / 2.0, -grey.height() / 2.0);
    return turn;
}

// The picture under the turn; white comes in at the corners, as the paper
// around the text.
QImage turned(const QImage &grey, const QTransform &turn)
{
    QImage out(grey.size(), QImage::Format_Grayscale8);
    out.fill(255);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(turn);
    p.drawImage(0, 0, grey);
    p.end();
    return out;
}

// The same turn done by the image library on the calling thread: a scan is
// large, and Qt's painter turns large pictures on its own pool of threads,
// which would run beside the import's workers. The library turns the
// picture within a larger one, so that no corner is lost, about that one's
// centre, and the top left of that, at the picture's size, is kept: `turn`
// becomes the turn that takes each point of the picture to where it is in
// the part kept. The picture goes once it is in the larger one: two pages
// at most are held at once. Null when it cannot be done; `grey` is left as
// it was when not even the larger picture could be made.
OwnedPix turnedHere(OwnedPix &grey, double degrees, QTransform &turn)
{
    const int width = int(pixGetWidth(grey.get())), height = int(pixGetHeight(grey.get()));
    const float radians = float(degrees * M_PI / 180.0);
    OwnedPix embedded(pixEmbedForRotation(grey.get(), radians, L_BRING_IN_WHITE, width, height));
    if (!embedded)
        return {};
    grey.reset();
    const int outerWidth = int(pixGetWidth(embedded.get())), outerHeight = int(pixGetHeight(embedded.get()));
    OwnedPix rotated(pixRotate(embedded.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    embedded.reset();
    if (!rotated)
        return {};
    OwnedPix out(pixCreate(width, height, 8));
    if (!out)
        return {};
    pixSetAll(out.get());
    pixRasterop(out.get(), 0, 0, std::min(width, int(pixGetWidth(rotated.get()))),
                std::min(height, int(pixGetHeight(rotated.get()))), PIX_SRC, rotated.get(), 0, 0);
    // The picture lies centred in the larger one, which turns about its
    // own centre in whole pixels.
    const QPointF centre(outerWidth / 2, outerHeight / 2);
    const QPointF offset((outerWidth - width) / 2, (outerHeight - height) / 2);
    turn = QTransform();
    turn.translate(centre.x(), centre.y());
    turn.rotate(degrees);
    turn.translate(offset.x() - centre.x(), offset.y() - centre.y());
    return out;
}

// Boxes read from a turned picture, back in pixels of the picture itself.
void mapBoxes(SmartFoundPage &page, const QTransform &toImage, const QSize &size)
{
    if (!page.items)
        return;
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    for (SmartFoundItem &item : *page.items) {
        const auto rect = item.box ? item.box->rectValue() : std::nullopt;
        if (!rect)
            continue;
        const QRectF r = toImage.mapRect(*rect).intersected(bounds);
        item.box->x = r.x();
        item.box->y = r.y();
        item.box->w = r.width();
        item.box->h = r.height();
    }
}

// The mean of each point's 3 by 3 neighbourhood. A camera's grain breaks a
// thin decimal mark into specks that the engine drops as noise, and "6,49"
// reads "649"; smoothed, the mark stays one blot.
QImage smoothed(const QImage &grey)
{
    QImage out = grey;
    for (int y = 1; y + 1 < grey.height(); ++y) {
        const uchar *above = grey.constScanLine(y - 1), *row = grey.constScanLine(y), *below = grey.constScanLine(y + 1);
        uchar *o = out.scanLine(y);
        for (int x = 1; x + 1 < grey.width(); ++x)
            o[x] = uchar((above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x] + row[x + 1] + below[x - 1] +
                          below[x] + below[x + 1]) / 9);
    }
    return out;
}

bool holdsAmount(const SmartFoundPage &page)
{
    static const QRegularExpression amount(QStringLiteral("\\d[.,]\\d\\d(?!\\d)"));
    for (const SmartFoundItem &item : page.items.value_or(std::vector<SmartFoundItem>{}))
        if (item.text && amount.match(*item.text).hasMatch())
            return true;
    return false;
}

// A word that is a sum of money ("1.234,56", "12,90", "€3.60"), in cents.
std::optional<qint64> centsOf(const QString &word)
{
    static const QRegularExpression money(QStringLiteral("^[-€$£]?(\\d{1,3}(?:[.,' ]\\d{3})*|\\d+)[.,](\\d\\d)[€$£]?$"));
    const auto m = money.match(word);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(1);
    whole.remove(QRegularExpression(QStringLiteral("[.,' ]")));
    return whole.toLongLong() * 100 + m.captured(2).toInt();
}

// A line of a reading as far as its amounts go: whether it holds words
// and the sums of money on it.
struct AmountLine
{
    bool words = false;
    std::vector<qint64> amounts;
};

std::vector<AmountLine> amountLines(const SmartFoundPage &page)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}{2}"));
    // A currency code after each amount ("2.331,15 CHF") labels none: a
    // column of such amounts read apart from its labels still adds up.
    static const QRegularExpression currencyCode(QStringLiteral("^(?:EUR|CHF|USD|GBP|SEK|NOK|DKK|PLN|CZK|HUF|JPY|CAD|AUD)\\W?$"));
    std::vector<AmountLine> lines;
    // Words come line by line in reading order: one that goes back left, or
    // whose middle lies outside the height of the last word with a letter or
    // digit, starts a line. Marks ("€", ":", ".") sit too low or too small to
    // tell and stay on the line they came in.
    static const QRegularExpression sign(QStringLiteral("[\\p{L}\\p{N}]"));
    std::optional<QRectF> anchor;
    for (const SmartFoundItem &item : page.items.value_or(std::vector<SmartFoundItem>{})) {
        if (!item.text || item.text->isEmpty())
            continue;
        const auto rect = item.box ? item.box->rectValue() : std::nullopt;
        const bool mark = !sign.match(*item.text).hasMatch();
        if (lines.empty())
            lines.emplace_back();
        if (rect && !mark) {
            if (anchor && (rect->x() < anchor->x() || rect->center().y() < anchor->top() || rect->center().y() > anchor->bottom()))
                lines.emplace_back();
            anchor = *rect;
        }
        if (const auto cents = centsOf(*item.text))
            lines.back().amounts.push_back(*cents);
        else if (letter.match(*item.text).hasMatch() && !currencyCode.match(*item.text).hasMatch())
            lines.back().words = true;
    }
    return lines;
}

// Whether any amount of a reading stands on a line with words, as a label's
// value does.
bool holdsLabelledAmount(const SmartFoundPage &page)
{
    const auto lines = amountLines(page);
    return std::any_of(lines.begin(), lines.end(), [](const AmountLine &l) { return l.words && !l.amounts.empty(); });
}

// Whether the amounts of a reading add up to a total that stands beside its
// label: the last amount of a line with words is the sum of the amounts of
// the lines just above it (items and their total), the sum of two other such
// amounts (net and tax), or of two amounts before it on its own line (a tax
// table row). When the automatic layout has read the column of amounts as a
// block of its own, no amount stands beside a word and nothing adds up.
bool holdsConsistentTotal(const SmartFoundPage &page)
{
    std::vector<qint64> labelled;
    for (const AmountLine &line : amountLines(page)) {
        if (!line.words || line.amounts.empty())
            continue;
        const auto &own = line.amounts;
        const qint64 total = own.back();
        for (std::size_t a = 0; a + 1 < own.size(); ++a)
            for (std::size_t b = a + 1; b + 1 < own.size(); ++b)
                if (total > 0 && own[a] + own[b] == total)
                    return true;
        // Items, then their total.
        qint64 run = 0;
        for (std::size_t k = labelled.size(); k-- > 0 && total > 0;) {
            run += labelled[k];
            if (run == total && k + 2 <= labelled.size())
                return true;
            if (run > total)
                break;
        }
        labelled.push_back(total);
    }
    // Net and tax, and their gross, in any order (receipts print the net
    // under the total).
    const std::size_t n = std::min<std::size_t>(labelled.size(), 200);
    for (std::size_t c = 0; c < n; ++c) {
        if (labelled[c] <= 0)
            continue;
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (a != c && b != c && labelled[a] + labelled[b] == labelled[c])
                    return true;
    }
    return false;
}

// Labels of the values the extraction looks for (a date, a document number,
// a total, an account), as a word or a word and the one after it.
bool isValueLabel(const QString &words)
{
    static const QRegularExpression label(
        QStringLiteral("^(?:(?:rechnungs|beleg|ausstellungs|gutschrifts)?datum|date|invoice date|issue date|date of issue|"
                       "(?:rechnungs|beleg|gutschrifts)-?(?:nummer|nr\\.?)|invoice (?:no\\.?|number|#)|"
                       "(?:rechnungs|gesamt|end|brutto)betrag|total|total due|summe|gesamtsumme|amount due|iban)\\s*:?$"),
        QRegularExpression::CaseInsensitiveOption);
    return label.match(words).hasMatch();
}

// Whether a word that could be a value (it holds a digit) stands after the
// label on its line or under it, where forms put a label's value.
bool hasValueNear(const std::vector<SmartFoundItem> &items, const QRectF &label)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    for (const SmartFoundItem &item : items) {
        const auto r = item.box ? item.box->rectValue() : std::nullopt;
        if (!r || !item.text || !digit.match(*item.text).hasMatch())
            continue;
        const bool after = r->left() >= label.left() && std::abs(r->center().y() - label.center().y()) < label.height() * 0.7;
        const bool under = r->top() >= label.center().y() && r->top() < label.bottom() + label.height() * 2.5 &&
                           r->left() < label.right() && r->right() > label.left();
        if (after || under)
            return true;
    }
    return false;
}

// Dark enough to be ink of a rule, on shaded cells too.
constexpr int ruleInk = 110;

double darkShare(const QImage &grey, int x0, int x1, int y0, int y1)
{
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min(grey.width() - 1, x1), y1 = std::min(grey.height() - 1, y1);
    if (x1 < x0 || y1 < y0)
        return 0;
    int dark = 0;
    for (int y = y0; y <= y1; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = x0; x <= x1; ++x)
            dark += line[x] < ruleInk;
    }
    return double(dark) / double((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The first band of rules met going from `from` by `step` (rows when
// `across` is horizontal, else columns) within `reach` of them, a rule being
// one whose span [a0, a1] is most of it dark: where the band starts and the
// first row or column past it, or none. A vertical rule must fill its whole
// span, which no letter of the box does.
std::optional<std::pair<int, int>> ruleBand(const QImage &grey, Qt::Orientation across, int a0, int a1, int from, int step,
                                            int reach)
{
    const bool rows = across == Qt::Horizontal;
    const int end = rows ? grey.height() : grey.width();
    const auto share = [&](int at) { return rows ? darkShare(grey, a0, a1, at, at) : darkShare(grey, at, at, a0, a1); };
    for (int k = 0, at = from; k < reach && at >= 0 && at < end; ++k, at += step) {
        if (share(at) < (rows ? 0.7 : 0.8))
            continue;
        int past = at;
        while (past >= 0 && past < end && share(past) >= 0.5)
            past += step;
        return std::pair{at, past};
    }
    return std::nullopt;
}

// A ruled box: its inside without the rules, and the first row and column
// past its bottom and right rules, where the boxes under it and after it
// begin.
struct RuledBox
{
    QRect inside;
    int below = 0;
    int after = 0;
};

// The ruled box around a rectangle, or none when no rules close it on all
// four sides.
std::optional<RuledBox> boxAround(const QImage &grey, const QRect &inside, int reach)
{
    const auto top = ruleBand(grey, Qt::Horizontal, inside.left(), inside.right(), inside.top(), -1, reach);
    const auto bottom = ruleBand(grey, Qt::Horizontal, inside.left(), inside.right(), inside.bottom(), 1, reach);
    if (!top || !bottom)
        return std::nullopt;
    const int y0 = top->first + 1, y1 = bottom->first - 1;
    const auto left = ruleBand(grey, Qt::Vertical, y0 + 2, y1 - 2, inside.left(), -1, grey.width() / 2);
    const auto right = ruleBand(grey, Qt::Vertical, y0 + 2, y1 - 2, inside.right(), 1, grey.width() / 2);
    if (!left || !right)
        return std::nullopt;
    return RuledBox{QRect(QPoint(left->first + 1, y0), QPoint(right->first - 1, y1)), bottom->second, right->second};
}

// Words read from one region of the picture, in its coordinates. Small print
// is enlarged first, as the engine reads letters best at some 30 pixels.
std::vector<SmartFoundItem> readRegion(tesseract::TessBaseAPI *api, const QImage &grey, const QRect &region, int dpi, double textHeight)
{
    const int margin = 3;
    const QRect inner = region.adjusted(margin, margin, -margin, -margin).intersected(grey.rect());
    if (inner.width() < 8 || inner.height() < 8)
        return {};
    const double scale = textHeight > 0 && textHeight < 24 ? 2.0 : 1.0;
    QImage crop = grey.copy(inner);
    if (scale != 1.0)
        crop = crop.scaled(int(crop.width() * scale), int(crop.height() * scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_Grayscale8);
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api->SetImage(crop.constBits(), crop.width(), crop.height(), 1, int(crop.bytesPerLine()));
    api->SetSourceResolution(int(dpi * scale));
    std::vector<SmartFoundItem> words;
    if (api->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it && !it->Empty(tesseract::RIL_WORD)) {
            do {
                std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!raw || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                    continue;
                const QString text = QString::fromUtf8(raw.get()).trimmed();
                if (text.isEmpty() || text.contains(QLatin1Char(' ')))
                    continue;
                SmartFoundBox box;
                box.x = inner.x() + left / scale;
                box.y = inner.y() + top / scale;
                box.w = (right - left) / scale;
                box.h = (bottom - top) / scale;
                SmartFoundItem item(text, box);
                item.cf = std::clamp(double(it->Confidence(tesseract::RIL_WORD)) / 100.0, 0.0, 1.0);
                words.push_back(std::move(item));
            } while (it->Next(tesseract::RIL_WORD));
        }
    }
    api->Clear();
    return words;
}

double areaOf(const QRectF &r)
{
    return r.isEmpty() ? 0.0 : r.width() * r.height();
}

// The one-block reading keeps each line's words together but reads them no
// better than the automatic layout did: ruled lines and shading come out as
// stray marks, and a word read right before may come back with its currency
// sign taken for a digit ("$940.67" as "5940.67"). So the one-block reading
// gives the order and the words the first reading lost; a word of it that
// the first reading found in the same place (whole, or split in pieces) is
// the first reading's where the engine was sure of it there, and at least
// as sure as of the one-block word; a mark that only the one-block reading
// saw is left out. Confidences are the engine's for each word, item by item.
SmartFoundPage mergedReading(const SmartFoundPage &first, const std::vector<float> &firstConfidence, const SmartFoundPage &again,
                             const std::vector<float> &againConfidence)
{
    static const QRegularExpression sign(QStringLiteral("[\\p{L}\\p{N}]"));
    SmartFoundPage out = again;
    if (!first.items || !again.items)
        return out;
    const std::vector<SmartFoundItem> &known = *first.items;
    std::vector<QRectF> knownRects(known.size());
    for (std::size_t k = 0; k < known.size(); ++k)
        knownRects[k] = known[k].box ? known[k].box->rectValue().value_or(QRectF()) : QRectF();
    std::vector<bool> taken(known.size(), false);
    out.items = std::vector<SmartFoundItem>{};
    const auto sureness = [](const std::vector<float> &all, std::size_t k) { return k < all.size() ? all[k] : 0.0f; };
    // Below this the engine mostly guesses, in either reading.
    constexpr float sureLevel = 80;
    for (std::size_t w = 0; w < again.items->size(); ++w) {
        const SmartFoundItem &word = (*again.items)[w];
        const QRectF rect = word.box ? word.box->rectValue().value_or(QRectF()) : QRectF();
        std::vector<std::size_t> pieces;
        QRectF covered;
        if (!rect.isEmpty())
            for (std::size_t k = 0; k < known.size(); ++k) {
                if (taken[k] || knownRects[k].isEmpty() || areaOf(knownRects[k].intersected(rect)) < 0.5 * areaOf(knownRects[k]))
                    continue;
                pieces.push_back(k);
                covered = covered.isNull() ? knownRects[k] : covered.united(knownRects[k]);
            }
        const double united = areaOf(covered.united(rect));
        float surest = 100;
        for (const std::size_t k : pieces)
            surest = std::min(surest, sureness(firstConfidence, k));
        // The pieces lie within the word: a first reading that ran a
        // neighbouring sign into it is not the same word. A guess of the
        // first reading ("23,34" where "3,34" stands) does not replace the
        // one-block word either.
        const double within = areaOf(covered.intersected(rect));
        if (!pieces.empty() && united > 0 && within >= 0.6 * united && within >= 0.9 * areaOf(covered) &&
            surest >= std::max(sureLevel, sureness(againConfidence, w))) {
            std::sort(pieces.begin(), pieces.end(), [&](std::size_t a, std::size_t b) { return knownRects[a].x() < knownRects[b].x(); });
            for (const std::size_t k : pieces) {
                out.items->push_back(known[k]);
                taken[k] = true;
            }
        } else if (!pieces.empty() || (word.text && sign.match(*word.text).hasMatch())) {
            out.items->push_back(word);
        }
    }
    return out;
}

bool overlapsAny(const std::vector<SmartFoundItem> &items, const QRectF &r)
{
    for (const SmartFoundItem &item : items) {
        const auto other = item.box ? item.box->rectValue() : std::nullopt;
        if (!other)
            continue;
        const QRectF both = other->intersected(r);
        const double smaller = std::min(other->width() * other->height(), r.width() * r.height());
        if (!both.isEmpty() && both.width() * both.height() > 0.4 * smaller)
            return true;
    }
    return false;
}

// The automatic layout drops whole rows of a boxed form, shaded fields and
// thick rules among them, and keeps their labels. For a label found without
// a value, the box it is printed in is found by its rules, and the boxes
// under it and after it (where forms print the value) are read on their own
// with their rules cut away. Their new words join the page right after the
// label, so the label's line or the line under it holds them. Labels outside
// a ruled box, and pages whose labels all have values, are left as read.
void readLabelledCells(tesseract::TessBaseAPI *api, PagePicture &picture, int dpi, SmartFoundPage &page)
{
    if (!page.items)
        return;
    std::vector<SmartFoundItem> &items = *page.items;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!items[k].text || !items[k].box)
            continue;
        auto labelRect = items[k].box->rectValue();
        if (!labelRect)
            continue;
        QString words = *items[k].text;
        if (!isValueLabel(words) && k + 1 < items.size() && items[k + 1].text && items[k + 1].box) {
            const auto next = items[k + 1].box->rectValue();
            if (next && std::abs(next->center().y() - labelRect->center().y()) < labelRect->height() * 0.5 &&
                isValueLabel(words + QLatin1Char(' ') + *items[k + 1].text)) {
                labelRect = labelRect->united(*next);
                words += QLatin1Char(' ') + *items[k + 1].text;
            }
        }
        if (!isValueLabel(words) || hasValueNear(items, *labelRect))
            continue;
        const QImage &grey = picture.image();
        const QRect label = labelRect->toAlignedRect();
        const auto box = boxAround(grey, label, label.height() * 3);
        if (!box)
            continue;
        const QRect &cell = box->inside;
        std::vector<SmartFoundItem> found;
        const auto readInside = [&](const QRect &region) {
            for (SmartFoundItem &w : readRegion(api, grey, region, dpi, label.height()))
                if (!overlapsAny(items, *w.box->rectValue()) && !overlapsAny(found, *w.box->rectValue()))
                    found.push_back(std::move(w));
        };
        // The label's own box, under the label, when it is tall enough for
        // a line more; then the box under it and the box after it.
        if (cell.bottom() - label.bottom() > label.height())
            readInside(QRect(QPoint(cell.left(), label.bottom() + 1), cell.bottomRight()));
        const int step = std::max(4, label.height() / 2);
        if (const auto under = boxAround(grey, QRect(QPoint(cell.left(), box->below + 1), QSize(cell.width(), step)),
                                         cell.height() * 3))
            readInside(under->inside);
        if (const auto after = boxAround(grey, QRect(QPoint(box->after + 1, cell.top()), QSize(step, cell.height())),
                                         cell.height() * 3))
            readInside(after->inside);
        if (found.empty())
            continue;
        std::sort(found.begin(), found.end(), [](const SmartFoundItem &a, const SmartFoundItem &b) {
            return std::pair(a.box->y, a.box->x) < std::pair(b.box->y, b.box->x);
        });
        const std::size_t at = words.contains(QLatin1Char(' ')) ? k + 2 : k + 1;
        const std::size_t added = found.size();
        items.insert(items.begin() + std::ptrdiff_t(at), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        k = at + added - 1;
    }
}

} // namespace

OcrSettings OcrSettings::fromUserDefaults()
{
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    OcrSettings s;
    s.language = defaults.stringForKey(QStringLiteral("VisionLanguage")).value_or(QStringLiteral("en-US"));
    if (defaults.contains(QStringLiteral("VisionGuessLanguage")))
        s.guessLanguage = defaults.boolForKey(QStringLiteral("VisionGuessLanguage"));
    if (defaults.contains(QStringLiteral("VisionBest")))
        s.best = defaults.boolForKey(QStringLiteral("VisionBest"));
    s.languageCorrection = defaults.boolForKey(QStringLiteral("VisionLangCorrection"));
    return s;
}

OcrSettings::Layout qzVisionOCR::layoutFor(const QImage &image, const OcrSettings &settings)
{
    if (settings.layout != OcrSettings::Layout::byImage)
        return settings.layout;
    // Scanners and our page renderer record their resolution; a camera
    // picture has none, or the screen's 72 to 96 dots per inch.
    const double dpi = image.dotsPerMeterX() * 0.0254;
    return dpi >= 150 ? OcrSettings::Layout::automatic : OcrSettings::Layout::singleBlock;
}

QString qzVisionOCR::engineLanguages(const OcrSettings &settings)
{
    if (settings.guessLanguage)
        return QStringLiteral("eng+deu");
    const QString primary = settings.language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return codeTable().value(primary, QStringLiteral("eng"));
}

int qzVisionOCR::readingSlots()
{
    // A reading holds its engine (~25 MB for English and German) and the
    // page's images and the engine's working memory (~35 MB at 300 dpi, the
    // colour drawing beside it for a moment): eight workers reading at once
    // took a batch of scans past 600 MB. With four, pages beyond the fourth
    // wait for a slot, so a batch of scans takes longer where more cores
    // than that were free for it.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

qzVisionOCR::Turn::Turn()
{
    ThreadTurn &turn = threadTurn();
    if (turn.slot >= 0)
        return;
    turn.slot = slotPool().take(turn.last);
    turn.last = turn.slot;
    m_took = true;
}

qzVisionOCR::Turn::~Turn()
{
    if (!m_took)
        return;
    ThreadTurn &turn = threadTurn();
    slotPool().give(std::exchange(turn.slot, -1));
    // The page's images and the engine's working memory were freed on this
    // thread's heap, which glibc keeps resident below its trim threshold:
    // the next reading may run on another thread's heap, so each reading
    // would leave its own behind.
    tavrel::foundation::giveBackFreedHeap(std::size_t(4) << 20);
}

bool qzVisionOCR::perform(QImage image, const Completion &completion)
{
    return perform(std::move(image), completion, OcrSettings::fromUserDefaults());
}

bool qzVisionOCR::perform(QImage image, const Completion &completion, const OcrSettings &settings)
{
    QZ_LOG_INFO(QStringLiteral("Apple Vision OCR: start"));
    const Turn reading;
    // Every path below reaches the caller exactly once.
    auto fail = [&](int code, const QString &description) {
        if (completion)
            completion(std::nullopt, OcrError{QStringLiteral("qzVisionOCR"), code, description});
        return false;
    };
    if (image.isNull()) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR: Failed to get CGImage from NSImage"));
        return fail(-1, QStringLiteral("Invalid image"));
    }
    if (image.width() <= 0 || image.height() <= 0) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR: Invalid image dimensions"));
        return fail(-2, QStringLiteral("Invalid image dimensions"));
    }
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR: Failed to get CGImage from NSImage"));
        return fail(-1, QStringLiteral("Invalid image"));
    }
    const int dpm = image.dotsPerMeterX();
    const int dpi = dpm > 0 ? int(dpm * 0.0254 + 0.5) : 300;
    const OcrSettings::Layout layout = layoutFor(image, settings);
    // Only the grey form is read from here on.
    image = QImage();
    tesseract::TessBaseAPI *api = engineFor(engineLanguages(settings), settings.languageCorrection);
    if (!api) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR error after perform could not load recognition data for ") +
                       engineLanguages(settings));
        return fail(-3, QStringLiteral("Recognition data missing"));
    }
    // A camera picture is read with even light, level lines and without its
    // grain; a scan or a rendered page already has even light and no grain,
    // but a sheet laid a degree or two askew on the scanner runs its long
    // lines into their neighbours, so it is levelled too. Words found on the
    // levelled picture get their boxes back on the picture itself.
    QImage prepared = grey;
    QTransform turn;
    const bool accurate = settings.best;
    if (layout == OcrSettings::Layout::singleBlock) {
        prepared = evenLight(grey);
        turn = accurate ? levelling(prepared) : QTransform();
        if (!turn.isIdentity())
            prepared = turned(prepared, turn);
        prepared = smoothed(smoothed(prepared));
    }
    // A scan is levelled below, in the image library's form.
    double angle = 0;
    const bool levelled = layout != OcrSettings::Layout::singleBlock && accurate;
    if (levelled)
        turn = levelling(grey, &angle);
    // The boxes go back onto the picture by its size alone.
    const QSize greySize = grey.size();
    // From here on the picture is held in the image library's form, in which
    // the engine takes it, and one form at a time.
    OwnedPix handed(pixOf(prepared));
    if (!handed) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR error after perform out of memory"));
        return fail(-4, QStringLiteral("Recognition failed"));
    }
    prepared = QImage();
    grey = QImage();
    if (levelled && !turn.isIdentity()) {
        OwnedPix level = turnedHere(handed, angle, turn);
        if (level) {
            handed = std::move(level);
        } else {
            turn.reset();
            if (!handed) {
                QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR error after perform out of memory"));
                return fail(-4, QStringLiteral("Recognition failed"));
            }
        }
    }
    handOver(api, handed.get(), dpi, layout);
    PagePicture picture(api, std::move(handed));
    // What the drawing, the grey form, the levelling and the hand-over left
    // freed goes back before the reading: the reading is the longest part of
    // a page, the one every slot is in at once, and the engine's own copies
    // of the page come on top.
    tavrel::foundation::giveBackFreedHeap(std::size_t(4) << 20);
    std::vector<float> firstConfidence;
    std::optional<SmartFoundPage> page = readHandedOver(api, picture.size(), &firstConfidence);
    // A reading whose amounts add up to no total beside its label has most
    // likely read the column of amounts apart from its labels (or lost it);
    // one block keeps each line's amount beside its label. The second reading
    // is kept only when it does better: its amounts add up, or it has
    // amounts beside labels where the first had none (a misread digit in one
    // line keeps the others from adding up, but each still has its label).
    if (accurate && page && layout == OcrSettings::Layout::automatic && settings.layout == OcrSettings::Layout::byImage &&
        !holdsConsistentTotal(*page) && !picture.image().isNull()) {
        std::vector<float> againConfidence;
        const auto again = readPage(api, picture.image(), dpi, OcrSettings::Layout::singleBlock, &againConfidence);
        // How much better than the first a reading does: 2 when its amounts
        // add up, 1 when it only has amounts (beside labels) the first lacks.
        const auto gain = [&](const SmartFoundPage &other) {
            if (holdsConsistentTotal(other))
                return 2;
            return (!holdsAmount(*page) && holdsAmount(other)) || (!holdsLabelledAmount(*page) && holdsLabelledAmount(other)) ? 1 : 0;
        };
        if (again) {
            SmartFoundPage merged = mergedReading(*page, firstConfidence, *again, againConfidence);
            const int plain = gain(*again), better = gain(merged);
            if (better > 0 && better >= plain)
                page = std::move(merged);
            else if (plain > 0)
                page = again;
        }
    }
    if (accurate && page && layout == OcrSettings::Layout::automatic)
        readLabelledCells(api, picture, dpi, *page);
    if (page && !turn.isIdentity())
        mapBoxes(*page, turn.inverted(), greySize);
    if (!page) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR error after perform recognition failed"));
        return fail(-4, QStringLiteral("Recognition failed"));
    }
    QZ_LOG_INFO(QStringLiteral("Apple Vision OCR: found items.length = %1").arg(page->items->size()));
    if (completion)
        completion(page, std::nullopt);
    QZ_LOG_INFO(QStringLiteral("Apple Vision OCR: end"));
    return true;
}

QStringList qzVisionOCR::availableLanguages()
{
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        QZ_LOG_WARNING(QStringLiteral("Apple Vision OCR. Error supported languages: no recognition data"));
        return {};
    }
    std::vector<std::string> langs;
    api.GetAvailableLanguagesAsVector(&langs);
    QStringList out;
    for (const std::string &l : langs) {
        const QString code = QString::fromStdString(l);
        if (code != QLatin1String("osd"))
            out << displayCode(code);
    }
    return out;
}

} // namespace tavrel::recognition
