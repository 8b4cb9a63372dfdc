/*
 * Lists scanners, reads their options and scans pages through SANE, turning each page into a PNG,
 * and binds such pages into one PDF. A scan opens the device, sets source, mode, resolution and
 * area in that order, then reads frames into an image until the page is complete, page after page
 * with a feeder. All sources in the process share one SANE start, counted under g_saneLock. Within
 * a source, m_scanLock keeps listing, option reading and scanning apart, while m_handleLock guards
 * just the handle, so that cancel() reaches a running scan without waiting for it.
 */
#include "import/scanner/scannerdevicesource.h"

#include "foundation/log.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QBuffer>
#include <QImage>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tavrel::import {

namespace {

// sane_init and sane_exit are process-wide; the sources share one session.
std::mutex g_saneLock;
// Sources alive in the process, guarded by g_saneLock like the status below: the first one calls
// sane_init and the last one sane_exit.
int g_saneUsers = 0;
// Outcome of the latest sane_init. A source made while others live takes it over, a failure
// included, instead of starting SANE again.
SANE_Status g_saneInit = SANE_STATUS_GOOD;

// A backend's reader thread ends with pthread_exit and is cancelled
// asynchronously when the frame is read. The first pthread_exit in a process
// loads the unwinder with dlopen; cancelled in the middle of that, the thread
// dies holding the loader's lock and the next dlopen (an image plugin saving
// the page) hangs for good. One thread exiting here first loads it safely.
void loadThreadUnwinder()
{
    // A static initialiser runs once even when several threads arrive together; the others wait
    // until it is through.
    static const bool loaded = [] {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, [](void *) -> void * { pthread_exit(nullptr); }, nullptr) != 0)
            return false;
        // Without the join the caller could go on to sane_init while the unwinder is still being
        // loaded.
        pthread_join(thread, nullptr);
        return true;
    }();
    (void)loaded;
}

QString statusText(SANE_Status status) { return QString::fromUtf8(sane_strstatus(status)); }

// The option of the device with the given name and its index; -1 without.
int optionIndex(SANE_Handle handle, const char *name, const SANE_Option_Descriptor **descriptor)
{
    // Option 0 of a SANE device holds the number of its options, itself included, so the named
    // ones run from 1 to count - 1.
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        // The descriptor belongs to the backend and holds until the device is closed, so callers
        // must not use it after sane_close.
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, i);
        if (d && d->name && std::strcmp(d->name, name) == 0) {
            *descriptor = d;
            return i;
        }
    }
    return -1;
}

// Both tests are needed: an option may be settable in principle and still be inactive under the
// present values of other options.
bool settable(const SANE_Option_Descriptor *d)
{
    return SANE_OPTION_IS_SETTABLE(d->cap) && SANE_OPTION_IS_ACTIVE(d->cap);
}

void setResolution(SANE_Handle handle, int dpi)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = optionIndex(handle, SANE_NAME_SCAN_RESOLUTION, &d);
    if (index < 0 || !settable(d))
        return;
    // A fixed-point option takes 16.16 words, so 300 dpi goes out as 300 * 65536 = 19660800, while
    // an integer option takes 300 itself.
    SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : SANE_Word(dpi);
    SANE_Int info = 0;
    if (sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &value, &info) != SANE_STATUS_GOOD)
        QZ_LOG_WARNING(QStringLiteral("#scan Resolution %1 refused").arg(dpi));
}

void setMode(SANE_Handle handle, bool color)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = optionIndex(handle, SANE_NAME_SCAN_MODE, &d);
    if (index < 0 || !settable(d) || d->type != SANE_TYPE_STRING)
        return;
    const char *wanted = color ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
    // A device that lists its modes without the wanted one keeps the mode it has. Where it gives
    // no list, the word is tried and a refusal ignored.
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        bool offered = false;
        for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
            offered = offered || std::strcmp(*s, wanted) == 0;
        if (!offered)
            return;
    }
    // The backend may touch all d->size bytes of the value, so the buffer is at least that long,
    // and longer where the wanted word with its ending zero needs it.
    std::vector<char> value(size_t(std::max<SANE_Int>(d->size, SANE_Int(std::strlen(wanted) + 1))), '\0');
    std::strncpy(value.data(), wanted, value.size() - 1);
    sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(), nullptr);
}

// The current text of a string option; nothing when the device has none.
std::optional<QString> textOption(SANE_Handle handle, const char *name, const SANE_Option_Descriptor **found = nullptr)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = optionIndex(handle, name, &d);
    // The index is tested first, because d stays null when the option was not found.
    if (index < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0)
        return std::nullopt;
    // The extra byte stays zero and ends the text even where the backend fills all d->size bytes.
    std::vector<char> value(size_t(d->size) + 1, '\0');
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    // Handed out on success only; a caller that got no text finds its pointer unchanged and must
    // not read through it.
    if (found)
        *found = d;
    return QString::fromUtf8(value.data());
}

// Judged by the name of the current source, in any letter case: "ADF Front" feeds pages, "Flatbed"
// does not. scan() therefore asks after it has set the source. A device without a readable source
// counts as a flatbed and gives one page.
bool feedsPages(SANE_Handle handle)
{
    const auto source = textOption(handle, SANE_NAME_SCAN_SOURCE);
    if (!source)
        return false;
    const QString lower = source->toLower();
    return lower.contains(QLatin1String("adf")) || lower.contains(QLatin1String("feeder"))
        || lower.contains(QLatin1String("duplex"));
}

// A string option set to one of the values its device lists; false when
// the device lists no such value or refuses it.
bool setTextOption(SANE_Handle handle, const char *name, const QString &wanted)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = optionIndex(handle, name, &d);
    if (index < 0 || !settable(d) || d->type != SANE_TYPE_STRING)
        return false;
    // The name has to match a listed value byte for byte, letter case included, which holds for
    // the names options() hands out.
    const QByteArray bytes = wanted.toUtf8();
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        bool offered = false;
        for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
            offered = offered || bytes == *s;
        if (!offered)
            return false;
    }
    // The ending zero has to fit as well: "Flatbed" with its 7 bytes just fits an option of size
    // 8.
    if (bytes.size() + 1 > d->size)
        return false;
    std::vector<char> value(size_t(d->size), '\0');
    std::memcpy(value.data(), bytes.constData(), size_t(bytes.size()));
    return sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
}

// The largest value a length option in millimetres takes; nothing for an
// option in other units or without a range.
std::optional<double> largestMillimetres(SANE_Handle handle, const char *name)
{
    const SANE_Option_Descriptor *d = nullptr;
    if (optionIndex(handle, name, &d) < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) || d->unit != SANE_UNIT_MM)
        return std::nullopt;
    // Limits of a fixed-point option are raw 16.16 words: 14090240 stands for 215 mm.
    const auto number = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range)
        return number(d->constraint.range->max);
    // The first word of a list is its length, so the values sit at 1 to word_list[0]. They are
    // searched for the largest, since their order is not relied on.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list && d->constraint.word_list[0] > 0) {
        double largest = 0;
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            largest = std::max(largest, number(d->constraint.word_list[i]));
        return largest;
    }
    return std::nullopt;
}

// A length option set to millimetres, kept inside the option's range.
void setMillimetres(SANE_Handle handle, const char *name, double mm)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = optionIndex(handle, name, &d);
    if (index < 0 || !settable(d) || d->unit != SANE_UNIT_MM || (d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_INT))
        return;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const auto number = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        // A length beyond the range becomes the nearest end instead of being refused: 297 mm on a
        // device that ends at 280 mm is sent as 280.
        mm = std::clamp(mm, number(d->constraint.range->min), number(d->constraint.range->max));
    }
    // An integer option gets the nearest whole millimetre, 216 for 215.9 and 279 for 279.4, where
    // a plain cast would cut 215.9 down to 215.
    SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(mm) : SANE_Word(mm + 0.5);
    SANE_Int info = 0;
    if (sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &value, &info) != SANE_STATUS_GOOD)
        QZ_LOG_WARNING(QStringLiteral("#scan %1 of %2 mm refused").arg(QString::fromUtf8(name)).arg(mm));
}

// The common paper sizes; a device is offered those its scan area holds.
const QList<ScanPageSize> &paperSizes()
{
    // Width before height, in millimetres. options() offers the sizes in this order.
    static const QList<ScanPageSize> sizes{
        {QStringLiteral("A4"), {210, 297}},           {QStringLiteral("US Letter"), {215.9, 279.4}},
        {QStringLiteral("US Legal"), {215.9, 355.6}}, {QStringLiteral("A5"), {148, 210}},
        {QStringLiteral("A6"), {105, 148}},           {QStringLiteral("Business card"), {85, 55}},
    };
    return sizes;
}

// The scan area: the page's top left corner at the area's, and where the
// device has them, the feeder's page width and height, which bound the area.
void setPageSize(SANE_Handle handle, const QSizeF &mm)
{
    // An empty size asks for the whole area, which is read from the far corner's largest values. A
    // device that tells none leaves 0 here, and its area stays as it is.
    const double width = mm.isEmpty() ? largestMillimetres(handle, SANE_NAME_SCAN_BR_X).value_or(0) : mm.width();
    const double height = mm.isEmpty() ? largestMillimetres(handle, SANE_NAME_SCAN_BR_Y).value_or(0) : mm.height();
    if (width <= 0 || height <= 0)
        return;
    // The feeder's page size goes first, because setMillimetres() clamps each corner to the range
    // in force at that moment: with a narrower page still set, the far corner could be cut short.
    setMillimetres(handle, SANE_NAME_PAGE_WIDTH, width);
    setMillimetres(handle, SANE_NAME_PAGE_HEIGHT, height);
    setMillimetres(handle, SANE_NAME_SCAN_TL_X, 0);
    setMillimetres(handle, SANE_NAME_SCAN_TL_Y, 0);
    setMillimetres(handle, SANE_NAME_SCAN_BR_X, width);
    setMillimetres(handle, SANE_NAME_SCAN_BR_Y, height);
}

// One frame's bytes into the page image: gray, RGB, or one colour of a
// three-pass scan.
void drawFrame(QImage &image, const SANE_Parameters &p, const QByteArray &bytes)
{
    // A device that cannot tell the length of the page beforehand gives -1 lines; the height then
    // follows from the data, 2550000 bytes at 2550 a line making 1000 lines.
    const int lines = p.lines > 0 ? p.lines : (p.bytes_per_line > 0 ? int(bytes.size() / p.bytes_per_line) : 0);
    const int width = p.pixels_per_line;
    if (image.isNull())
        image = QImage(width, lines, QImage::Format_RGB32);
    const auto sample = [&](const uchar *line, int index) -> int {
        // Samples of 16 bits come in the machine's byte order. memcpy reads them at any alignment,
        // and the upper byte is kept: 0x80FF becomes 0x80.
        if (p.depth == 16) {
            quint16 v;
            std::memcpy(&v, line + 2 * index, 2);
            return v >> 8;
        }
        // Eight pixels share a byte, the leftmost in the highest bit: pixel 10 is bit 0x20 of byte
        // 1.
        if (p.depth == 1)
            return (line[index / 8] & (0x80 >> (index % 8))) ? 0 : 255; // 1 is black
        return line[index];
    };
    for (int y = 0; y < lines && y < image.height(); ++y) {
        // Lines are stepped by bytes_per_line, which may include padding after the last pixel. The
        // product is made in qsizetype so that a large page does not overflow an int.
        const qsizetype offset = qsizetype(y) * p.bytes_per_line;
        // A line the data holds only in part is not drawn, as its end would lie beyond the bytes.
        if (offset + p.bytes_per_line > bytes.size())
            break;
        const auto *line = reinterpret_cast<const uchar *>(bytes.constData() + offset);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The image has the size of the first frame, so a later frame with other measures is held
        // to both widths.
        for (int x = 0; x < width && x < image.width(); ++x) {
            switch (p.format) {
            case SANE_FRAME_GRAY: {
                const int g = sample(line, x);
                out[x] = qRgb(g, g, g);
                break;
            }
            case SANE_FRAME_RGB:
                out[x] = qRgb(sample(line, 3 * x), sample(line, 3 * x + 1), sample(line, 3 * x + 2));
                break;
            case SANE_FRAME_RED:
                // Each colour pass replaces its own channel and keeps the other two, so the passes
                // may come in any order.
                out[x] = qRgb(sample(line, x), qGreen(out[x]), qBlue(out[x]));
                break;
            case SANE_FRAME_GREEN:
                out[x] = qRgb(qRed(out[x]), sample(line, x), qBlue(out[x]));
                break;
            case SANE_FRAME_BLUE:
                out[x] = qRgb(qRed(out[x]), qGreen(out[x]), sample(line, x));
                break;
            }
        }
    }
}

QByteArray pngOf(QImage image, int dpi)
{
    // A page on which no frame was drawn gives empty bytes, which scan() reports as an error.
    if (image.isNull())
        return {};
    if (dpi > 0) {
        // The picture stores dots per metre: 300 / 0.0254 is 11811.02, kept as 11811.
        // scannedPagesAsPdf() relies on this density for the size of its pages.
        const int dpm = int(dpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

} // namespace

QString ScannerDevice::displayName() const
{
    // Trimming covers a device that tells only vendor or model; one that tells neither is shown by
    // its id.
    const QString label = (vendor + QLatin1Char(' ') + model).trimmed();
    return label.isEmpty() ? name : label;
}

SaneDeviceSource::SaneDeviceSource()
{
    loadThreadUnwinder();
    std::lock_guard guard(g_saneLock);
    if (g_saneUsers == 0) {
        SANE_Int version = 0;
        g_saneInit = sane_init(&version, nullptr);
    }
    // Counted even when the start failed, because the destructor takes one off in either case;
    // g_saneInit then tells whether sane_exit is due.
    ++g_saneUsers;
    m_initialised = g_saneInit == SANE_STATUS_GOOD;
    if (!m_initialised)
        m_initError = QStringLiteral("SANE could not start: ") + statusText(g_saneInit);
}

SaneDeviceSource::~SaneDeviceSource()
{
    // Has to come before the lock: scan() holds m_scanLock until it ends, and without the cancel
    // the destructor would wait for all the pages in the feeder.
    cancel();
    std::lock_guard scanning(m_scanLock);
    std::lock_guard guard(g_saneLock);
    if (--g_saneUsers == 0 && g_saneInit == SANE_STATUS_GOOD)
        sane_exit();
}

QList<ScannerDevice> SaneDeviceSource::devices(QString *error)
{
    if (!m_initialised) {
        if (error)
            *error = m_initError;
        return {};
    }
    std::lock_guard scanning(m_scanLock);
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for the devices on the network too, not just the local ones.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = statusText(status);
        return {};
    }
    // Copied at once, because SANE's list holds only until the next sane_get_devices or sane_exit.
    QList<ScannerDevice> devices;
    for (const SANE_Device **d = list; d && *d; ++d) {
        devices.append({QString::fromUtf8((*d)->name), QString::fromUtf8((*d)->vendor),
                        QString::fromUtf8((*d)->model), QString::fromUtf8((*d)->type)});
    }
    return devices;
}

ScannerOptions SaneDeviceSource::options(const QString &deviceName, QString *error)
{
    if (!m_initialised) {
        if (error)
            *error = m_initError;
        return {};
    }
    std::lock_guard scanning(m_scanLock);
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(deviceName.toUtf8().constData(), &handle);
    if (opened != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("Could not open %1: %2").arg(deviceName, statusText(opened));
        return {};
    }
    ScannerOptions options;
    const SANE_Option_Descriptor *source = nullptr;
    if (const auto current = textOption(handle, SANE_NAME_SCAN_SOURCE, &source)) {
        options.currentSource = *current;
        if (source->constraint_type == SANE_CONSTRAINT_STRING_LIST && SANE_OPTION_IS_SETTABLE(source->cap))
            for (const SANE_String_Const *s = source->constraint.string_list; *s; ++s)
                options.sources << QString::fromUtf8(*s);
    }
    // The area is measured from the top left corner, so its far corner's
    // largest values are the largest page.
    const auto width = largestMillimetres(handle, SANE_NAME_SCAN_BR_X);
    const auto height = largestMillimetres(handle, SANE_NAME_SCAN_BR_Y);
    // A device that does not tell both limits in millimetres gets no page sizes at all, not even
    // the whole area.
    if (width && height) {
        // The nameless entry without a size is the whole area and comes first. The 0.05 mm below
        // takes up rounding in the device's limits: US Letter at 215.9 mm still fits a width of
        // 215.88.
        options.pageSizes << ScanPageSize{};
        for (const ScanPageSize &size : paperSizes())
            if (size.millimetres.width() <= *width + 0.05 && size.millimetres.height() <= *height + 0.05)
                options.pageSizes << size;
    }
    sane_close(handle);
    return options;
}

void SaneDeviceSource::cancel()
{
    // Set before the handle is looked at, so that a cancel between two pages, when the device may
    // have nothing to stop, still ends the scan at the next check.
    m_cancelled = true;
    // scan() clears m_handle under this lock before it closes the device, so the handle cannot be
    // closed while sane_cancel uses it.
    std::lock_guard guard(m_handleLock);
    if (m_handle)
        sane_cancel(static_cast<SANE_Handle>(m_handle));
}

ScanResult SaneDeviceSource::scan(const QString &deviceName, const ScanSettings &settings,
                                  const std::function<void(const QByteArray &png)> &pageDone)
{
    ScanResult result;
    if (!m_initialised) {
        result.error = m_initError;
        return result;
    }
    std::lock_guard scanning(m_scanLock);
    // A cancel meant for an earlier scan must not end this one.
    m_cancelled = false;
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(deviceName.toUtf8().constData(), &handle);
    if (opened != SANE_STATUS_GOOD) {
        result.error = QStringLiteral("Could not open %1: %2").arg(deviceName, statusText(opened));
        return result;
    }
    {
        // From here until the handle is cleared below, cancel() on another thread reaches the
        // device.
        std::lock_guard guard(m_handleLock);
        m_handle = handle;
    }
    // The source first: a feeder may offer other modes, resolutions and
    // areas than the flatbed.
    if (!settings.source.isEmpty() && !setTextOption(handle, SANE_NAME_SCAN_SOURCE, settings.source))
        QZ_LOG_WARNING(QStringLiteral("#scan Source %1 refused").arg(settings.source));
    // None of these settings stops the scan when the device refuses it; the device then scans with
    // the value it has.
    setMode(handle, settings.color);
    setResolution(handle, settings.resolution);
    setPageSize(handle, settings.pageSize);
    const bool feeder = feedsPages(handle);

    std::vector<SANE_Byte> buffer(64 * 1024);
    // One round is one page. A cancel, an empty feeder or an error ends the loop, and so does the
    // first page of a device that does not feed.
    for (;;) {
        QImage page;
        bool lastFrame = false;
        SANE_Status status = SANE_STATUS_GOOD;
        // A gray or RGB page is a single frame. A three-pass scan brings one frame per colour,
        // each with its own sane_start, and last_frame marks the final one.
        while (!lastFrame) {
            status = sane_start(handle);
            if (status != SANE_STATUS_GOOD)
                break;
            SANE_Parameters parameters;
            // Asked after sane_start, since before it the values are only an estimate.
            status = sane_get_parameters(handle, &parameters);
            if (status != SANE_STATUS_GOOD)
                break;
            QByteArray frame;
            for (;;) {
                SANE_Int length = 0;
                // A read may give fewer bytes than the buffer holds, so only length bytes are
                // taken. The regular end of a frame is SANE_STATUS_EOF; another status gives up
                // the page.
                status = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &length);
                if (status != SANE_STATUS_GOOD)
                    break;
                frame.append(reinterpret_cast<const char *>(buffer.data()), length);
            }
            if (status != SANE_STATUS_EOF)
                break;
            // The end of a frame is a success; left at EOF, the status would be taken for an error
            // after the page.
            status = SANE_STATUS_GOOD;
            drawFrame(page, parameters, frame);
            lastFrame = parameters.last_frame;
        }
        // Tested before the other outcomes, because a cancelled read may end with some other
        // status. The page in work is dropped, and those before it stay in the result.
        if (m_cancelled || status == SANE_STATUS_CANCELLED) {
            result.cancelled = true;
            break;
        }
        if (status == SANE_STATUS_NO_DOCS) {
            // The feeder ran empty: the end of the pages, unless none came.
            if (result.pages.isEmpty())
                result.error = statusText(status);
            break;
        }
        if (status != SANE_STATUS_GOOD) {
            // Pages finished before the error stay in the result beside it.
            result.error = statusText(status);
            break;
        }
        const QByteArray png = pngOf(page, settings.resolution);
        if (png.isEmpty()) {
            result.error = QStringLiteral("The scanned page could not be encoded");
            break;
        }
        result.pages.append(png);
        // Runs on the scanning thread with m_scanLock held, so it must not call devices(),
        // options() or scan() of this source, which would wait for themselves; cancel() takes the
        // other lock and may be called.
        if (pageDone)
            pageDone(png);
        if (!feeder)
            break;
    }
    {
        // Withdrawn before sane_close, so that cancel() never gets a closed handle.
        std::lock_guard guard(m_handleLock);
        m_handle = nullptr;
    }
    // SANE wants this after the last frame of a scan that went well too, before the device is
    // closed.
    sane_cancel(handle);
    sane_close(handle);
    if (!result.error.isEmpty())
        QZ_LOG_WARNING(QStringLiteral("#scan Scanner error: ") + result.error);
    return result;
}

QByteArray scannedPagesAsPdf(const QList<QByteArray> &pages)
{
    const auto document = tavrel::pdf::SmartPDFDocument::create();
    if (!document)
        return {};
    // Inserting at pageCount() appends, which keeps the scan's order. One page that fails gives no
    // PDF at all rather than one with a page missing.
    for (const QByteArray &png : pages) {
        const auto page = tavrel::pdf::SmartPDFPage::fromImage(QImage::fromData(png));
        if (!page || !document->insertPage(page, document->pageCount()))
            return {};
    }
    return document->dataRepresentation().value_or(QByteArray());
}

} // namespace tavrel::import
