/*
 * Parses the bytes of a mail with GMime and keeps what the import needs as Qt values. fromData
 * checks that the bytes are a mail, reads the headers and walks the part tree with Data::collect,
 * which takes the first HTML and the first plain text as bodies and stores other parts as
 * attachments. qzHTMLDocument then makes a web page: from the HTML body, with attachments put in
 * place of its "cid:" references and a style added, or else from the escaped plain text. Copies of
 * a mail share one Data, which the reading methods leave unchanged.
 */
#include "import/convert/mailmessage.h"

#include "foundation/log.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

// GLib's headers use "signals" as a plain name, which Qt may define as a
// keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <mutex>

namespace tavrel::import {

namespace {

void ensureGMime()
{
    // GMime has to be initialised before its other calls. With call_once a second thread that
    // arrives during the first call waits until it is done.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one reference of a GObject.
template <typename T>
struct GRef
{
    T *p = nullptr;
    explicit GRef(T *object) : p(object) {}
    // A copy would release the same reference a second time, so there is none.
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    ~GRef()
    {
        // The pointer may be null, as when the parser finds no message, and g_object_unref does
        // not accept null.
        if (p)
            g_object_unref(p);
    }
};

// Takes over the string and frees it with g_free, so it must be given only strings the caller
// owns, never one borrowed from a GMime object.
QString fromGChars(char *text)
{
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Text of no declared charset: UTF-8 when it is valid UTF-8, else Latin-1,
// as older mail programs sent it.
QString textFromBytes(const QByteArray &bytes)
{
    // The lone byte 0xE9 is not valid UTF-8 and so becomes "é" by way of Latin-1, which has a
    // character for every byte and cannot fail.
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// What `write` puts into a memory stream; nothing when it fails.
template <typename Write>
QByteArray writtenBytes(Write write)
{
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    if (write(stream.p) < 0)
        return {};
    // The array belongs to the stream, which is released on return, so its bytes are copied into
    // the result.
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
    return array ? QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len)) : QByteArray();
}

// The content with its transfer encoding undone.
QByteArray bytesOf(GMimeDataWrapper *content)
{
    if (!content)
        return {};
    return writtenBytes([content](GMimeStream *stream) { return g_mime_data_wrapper_write_to_stream(content, stream); });
}

QString textOfPart(GMimeTextPart *part)
{
    // With a charset GMime converts to UTF-8; without one the bytes are as sent.
    GMimeContentType *type = g_mime_object_get_content_type(GMIME_OBJECT(part));
    if (type && g_mime_content_type_get_parameter(type, "charset")) {
        char *text = g_mime_text_part_get_text(part);
        // Needs no test for null: QByteArray makes an empty array of it and g_free ignores it.
        const QByteArray bytes(text);
        g_free(text);
        return textFromBytes(bytes);
    }
    return textFromBytes(bytesOf(g_mime_part_get_content(GMIME_PART(part))));
}

// A name from a message is only a name: it may carry folders ("../x.pdf")
// or control characters meant to mislead whoever reads or stores it.
QString cleanFileName(const QString &name)
{
    // Both kinds of slash separate folders, whatever the platform. A name that ends in one, such
    // as "scans/", comes out empty.
    QString last = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    last.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1F\\x7F]")));
    last = last.trimmed();
    // Checked after the removal and the trimming, so that " .. " is caught as well.
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    return last;
}

// True for types that say no more than "some bytes". Empty is among them, which is how
// trueMIMEType marks a declared type it could not use.
bool isGenericType(const QString &type)
{
    return type.isEmpty() || type == QLatin1String("application/octet-stream") ||
           type == QLatin1String("application/x-download") || type == QLatin1String("application/unknown") ||
           type == QLatin1String("application/force-download") || type == QLatin1String("binary/octet-stream");
}

bool looksLikePDF(const QByteArray &data)
{
    // Readers accept the header anywhere in the first kilobyte.
    return data.left(1024).contains("%PDF-");
}

// The type the part really is: what the message declares, unless that is
// generic (then the name, then the bytes tell), and never a PDF that is none,
// as the first PDF of a mail becomes the document.
QString trueMIMEType(const QString &declared, const QString &fileName, const QByteArray &data)
{
    // Quotes, spaces and angle brackets do not match. The type is later written into a data URL
    // within the page's HTML, where such characters could end the attribute around it.
    static const QRegularExpression token(QStringLiteral("^[a-z0-9][a-z0-9!#$&^_.+-]*/[a-z0-9][a-z0-9!#$&^_.+-]*$"));
    QString type = declared.trimmed().toLower();
    if (!token.match(type).hasMatch())
        type.clear();
    if (isGenericType(type))
        type = qzMailMIMETypeForFileName(fileName);
    // The name table came first as the cheap answer; this second try looks at name and bytes
    // together and may still end up generic.
    if (isGenericType(type))
        type = QMimeDatabase().mimeTypeForFileNameAndData(fileName, data).name();
    // Bytes with a PDF header replace only a generic type; a definite one such as image/png stays.
    // In the opposite case below, the bytes alone are asked, because a name like "invoice.pdf"
    // would lead straight back to PDF.
    if (looksLikePDF(data) && isGenericType(type))
        type = QStringLiteral("application/pdf");
    else if (!looksLikePDF(data) && type == QLatin1String("application/pdf"))
        type = QMimeDatabase().mimeTypeForData(data).name();
    return isGenericType(type) ? QStringLiteral("application/octet-stream") : type;
}

// Writes a name the way a link in HTML may spell it: "my logo.png" becomes "my%20logo.png", while
// characters such as "@" and "/" stay as they are.
QString percentEncodedForPath(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/"));
}

// The body rules both mail pages share, one a line with the given indent.
QString bodyLook(int indent)
{
    QString rules;
    // Rules only, without braces: the callers open and close the block, and the plain text page
    // adds a rule of its own after these.
    for (const char *rule : {"margin: 2em;", "font-family: -apple-system, Helvetica, Arial, sans-serif;",
                             "font-size: 14px;", "line-height: 1.5;", "color: #333;"})
        rules += QString(indent, QLatin1Char(' ')) + QLatin1String(rule) + QLatin1Char('\n');
    return rules;
}

QString withoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start does not count, so ".png" stays whole instead of leaving an empty
    // stem. Only the last extension goes: "a.tar.gz" gives "a.tar".
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

struct MailMessage::Data
{
    std::optional<QString> subject;
    std::optional<QDateTime> date;
    std::optional<QString> urlString;
    std::vector<MailAttachment> attachments;
    // Unset means no such part was met. An empty body part sets an empty text and so still keeps a
    // later part from becoming the body.
    std::optional<QString> bodyHTML;
    std::optional<QString> bodyPlain;

    void collect(GMimeObject *object);
    void addAttachment(GMimeObject *object, QString fileName, const QString &declaredType, QByteArray data);
};

void MailMessage::Data::addAttachment(GMimeObject *object, QString fileName, const QString &declaredType,
                                      QByteArray data)
{
    MailAttachment attachment;
    attachment.fileName = cleanFileName(fileName);
    // Uses the cleaned name, and has to come before the move below, which empties the data.
    attachment.mimeType = trueMIMEType(declaredType, attachment.fileName, data);
    attachment.data = std::move(data);
    // HTML bodies refer to a part by this id in "cid:" addresses. It stays empty for a part
    // without one.
    if (const char *cid = g_mime_object_get_content_id(object))
        attachment.contentId = QString::fromUtf8(cid).trimmed();
    attachments.push_back(std::move(attachment));
}

// Walks the tree depth first in the order of the message, so "first" HTML or plain text means
// first in the mail. Both can be set, as in a mail that offers its text in two forms.
void MailMessage::Data::collect(GMimeObject *object)
{
    if (!object)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            collect(g_mime_multipart_get_part(multipart, i));
        return;
    }
    const QString declared = fromGChars(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
    if (GMIME_IS_MESSAGE_PART(object)) {
        // A forwarded message travels as one file of its own.
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        // These names are borrowed from the object and must not be freed. With neither parameter
        // present, name stays null and the attachment gets an empty file name.
        const char *name = g_mime_object_get_content_disposition_parameter(object, "filename");
        if (!name)
            name = g_mime_object_get_content_type_parameter(object, "name");
        // The inner message is written out whole and not walked, so its text and files do not mix
        // with those of the outer mail. Without an inner message the attachment is kept with no
        // data.
        addAttachment(object, QString::fromUtf8(name), QStringLiteral("message/rfc822"),
                      inner ? writtenBytes([inner](GMimeStream *stream) {
                          return g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream);
                      })
                            : QByteArray());
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    const char *fileName = g_mime_part_get_filename(part);
    // A file name is enough, even if the part is marked to be shown inline: a text part called
    // "notes.txt" is a file and does not become the body.
    const bool isAttachment = g_mime_part_is_attachment(part) || (fileName && *fileName);
    if (GMIME_IS_TEXT_PART(object) && !isAttachment) {
        GMimeContentType *type = g_mime_object_get_content_type(object);
        if (!bodyHTML && g_mime_content_type_is_type(type, "text", "html")) {
            bodyHTML = textOfPart(GMIME_TEXT_PART(object));
            return;
        }
        if (!bodyPlain && g_mime_content_type_is_type(type, "text", "plain")) {
            QString text = textOfPart(GMIME_TEXT_PART(object));
            // qzHTMLDocumentForPlainText looks for "\n" alone, so "\r" must not be left in front
            // of it.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            bodyPlain = text;
            return;
        }
    }
    // Text parts come here too if they are named, of another kind such as text/calendar, or second
    // to a body already taken.
    addAttachment(object, QString::fromUtf8(fileName), declared, bytesOf(g_mime_part_get_content(part)));
}

// Data exists from the start, so the accessors can use d without a test.
MailMessage::MailMessage() : d(std::make_shared<Data>()) {}
MailMessage::MailMessage(const MailMessage &) = default;
MailMessage &MailMessage::operator=(const MailMessage &) = default;
MailMessage::~MailMessage() = default;

std::optional<MailMessage> MailMessage::fromData(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    ensureGMime();
    // The three owners release in reverse order of declaration: message, parser, stream. All
    // values taken from the message below are therefore copied into Qt types before returning.
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (!message.p)
        return std::nullopt;
    // The parser takes any "Name: value" line for a header; a mail has at
    // least one of those a mail program writes.
    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(message.p));
    bool isMail = false;
    for (const char *name : {"From", "Date", "Subject", "Message-ID", "MIME-Version", "To"})
        isMail = isMail || g_mime_header_list_contains(headers, name);
    if (!isMail)
        return std::nullopt;

    MailMessage mail;
    Data &data = *mail.d;
    if (const char *subject = g_mime_message_get_subject(message.p); subject && *subject)
        data.subject = QString::fromUtf8(subject);
    if (GDateTime *date = g_mime_message_get_date(message.p)) {
        // GLib counts the offset in microseconds: +02:00 is 7,200,000,000, divided by 1,000,000
        // gives 7200 seconds. The division comes before the cast, since the undivided number does
        // not fit an int.
        const auto offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        // Keeps the sender's offset along with the point in time, so the date can be shown as the
        // sender's clock had it.
        data.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC, offset);
    }
    // "/" is not among the characters left alone, so the id "a/b@host" becomes "mid:a%2Fb@host".
    if (const char *id = g_mime_message_get_message_id(message.p); id && *id) {
        // A "mid:" address (RFC 2392) names the message in any mail program.
        data.urlString = QStringLiteral("mid:") +
                         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(id), "!$&'()*+,;=:@"));
    }
    data.collect(g_mime_message_get_mime_part(message.p));
    return mail;
}

std::optional<QString> MailMessage::subject() const { return d->subject; }
std::optional<QDateTime> MailMessage::date() const { return d->date; }
std::optional<QString> MailMessage::urlString() const { return d->urlString; }
const std::vector<MailAttachment> &MailMessage::attachments() const { return d->attachments; }
std::optional<QString> MailMessage::bodyHTML() const { return d->bodyHTML; }
std::optional<QString> MailMessage::bodyPlain() const { return d->bodyPlain; }

// An HTML body that is present but empty gives way to the plain text. A mail with neither, such as
// one with attachments only, has no page.
std::optional<QString> MailMessage::qzHTMLDocument() const
{
    if (d->bodyHTML && !d->bodyHTML->isEmpty())
        return qzAddingMailStyle(qzInliningAttachments(*d->bodyHTML));
    if (d->bodyPlain && !d->bodyPlain->isEmpty())
        return qzHTMLDocumentForPlainText(*d->bodyPlain);
    return std::nullopt;
}

// Tries each attachment under its content id, its file name and its name without extension, as
// mails use all of these after "cid:". References that match no attachment, or would exceed the
// limit, stay in the page as they were.
QString MailMessage::qzInliningAttachments(const QString &html) const
{
    QString text = html;
    const QString cid = QStringLiteral("cid:");
    // One allowance for the whole page, shared by all attachments. It bounds the result when a
    // short reference to a large picture is repeated many times.
    qsizetype budget = mailInliningGrowthLimit;
    bool keptReferences = false;
    for (const MailAttachment &attachment : d->attachments) {
        if (attachment.data.isEmpty())
            continue;
        const QString dataURL = QStringLiteral("data:") + attachment.mimeType + QStringLiteral(";base64,") +
                                QString::fromLatin1(attachment.data.toBase64());
        const auto inlineAt = [&](const QString &reference) {
            const QString needle = cid + reference;
            const qsizetype count = text.count(needle, Qt::CaseInsensitive);
            if (count == 0)
                return;
            // For 3000 bytes of image/png the data URL has 22 + 4000 characters; in place of the 8
            // of "cid:logo" that is a growth of 4014, or 12,042 for three references. A URL
            // shorter than the reference counts as 0 and gives nothing back to the allowance.
            const qsizetype growth = count * std::max<qsizetype>(0, dataURL.size() - needle.size());
            // A reference is replaced everywhere or nowhere. A smaller one may still fit
            // afterwards, so the loop goes on.
            if (growth > budget) {
                keptReferences = true;
                return;
            }
            budget -= growth;
            // The inserted text cannot contain "cid:", as base64 has no colon, so later searches
            // do not match inside it.
            text.replace(needle, dataURL, Qt::CaseInsensitive);
        };
        if (!attachment.contentId.isEmpty()) {
            // The id goes before the file name because it may begin with it: replacing
            // "cid:logo.png" first would spoil "cid:logo.png@01".
            inlineAt(attachment.contentId);
            const QString encoded = percentEncodedForPath(attachment.contentId);
            if (encoded != attachment.contentId)
                inlineAt(encoded);
        }
        if (!attachment.fileName.isEmpty()) {
            inlineAt(attachment.fileName);
            // If encoding changes nothing, this call finds no match left or is refused again for
            // the same growth.
            inlineAt(percentEncodedForPath(attachment.fileName));
            // The stem comes last, as it is the beginning of the full name: "cid:logo" replaced
            // earlier would leave a stray ".png" behind the data URL.
            const QString stem = withoutExtension(attachment.fileName);
            if (!stem.isEmpty() && stem != attachment.fileName)
                inlineAt(stem);
        }
    }
    if (keptReferences)
        QZ_LOG_WARNING(QStringLiteral("Mail page refers to its parts too often; some references were not inlined"));
    return text;
}

// Handles four shapes of HTML in turn: a plain head tag, one with attributes, a body without a
// head, and a bare fragment, which gets a whole page around it.
QString qzAddingMailStyle(const QString &html)
{
    static const QString style = QStringLiteral("<style>\n  body {\n") + bodyLook(4) +
                                 QStringLiteral("  }\n"
                                                "  img {\n"
                                                "    max-width: 100%;\n"
                                                "    height: auto;\n"
                                                "  }\n"
                                                "  table {\n"
                                                "    border-collapse: collapse;\n"
                                                "  }\n"
                                                "  pre, code {\n"
                                                "    font-family: Menlo, Monaco, monospace;\n"
                                                "    font-size: 12px;\n"
                                                "  }\n"
                                                "  /* ai: Fix for WebView rendering linear-gradient overlays "
                                                "incorrectly (causing black images) AKA amazon hack! */\n"
                                                "  *[style*=\"linear-gradient\"] {\n"
                                                "    background-image: none !important;\n"
                                                "  }\n"
                                                "</style>");
    const QString head = QStringLiteral("<head>");
    // The style goes to the start of the head, so the mail's own rules come later and win where
    // the weight is equal.
    if (html.contains(head, Qt::CaseInsensitive)) {
        QString result = html;
        return result.replace(head, head + style, Qt::CaseInsensitive);
    }
    static const QRegularExpression headTag(QStringLiteral("<head[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = headTag.match(html); match.hasMatch())
        return html.left(match.capturedEnd()) + style + html.mid(match.capturedEnd());
    if (html.contains(QLatin1String("<body"), Qt::CaseInsensitive)) {
        QString result = html;
        // The searched text stops before the end of the tag, which leaves the body's attributes in
        // place.
        return result.replace(QStringLiteral("<body"), head + style + QStringLiteral("</head><body"),
                              Qt::CaseInsensitive);
    }
    return QStringLiteral("<html><head>") + style + QStringLiteral("</head><body>") + html +
           QStringLiteral("</body></html>");
}

QString qzHTMLDocumentForPlainText(const QString &plainText)
{
    static const QString pageHead = QStringLiteral("<!DOCTYPE html>\n"
                                                   "<html>\n"
                                                   "<head>\n"
                                                   "  <meta charset=\"UTF-8\">\n"
                                                   "  <style>\n"
                                                   "    body {\n") +
                                    bodyLook(6) +
                                    QStringLiteral("      white-space: pre-wrap;\n"
                                                   "    }\n"
                                                   "  </style>\n"
                                                   "</head>\n"
                                                   "<body>\n");
    QString text = plainText;
    // "&" must be first, or the "&lt;" made from "<" would turn into "&amp;lt;". Line breaks come
    // last, so the brackets of their tags are not escaped.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
    return pageHead + text + QStringLiteral("\n</body>\n</html>");
}

QString qzMailMIMETypeForFileName(const QString &fileName)
{
    // Unlike withoutExtension, this accepts a leading dot, so ".png" is a PNG. A name without a
    // dot, or ending in one, has an empty extension and matches no row.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    static const std::pair<const char *, const char *> table[] = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},      {"gif", "image/gif"},
        {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"bmp", "image/bmp"},   {"tiff", "image/tiff"},
        {"tif", "image/tiff"}, {"pdf", "application/pdf"},
    };
    for (const auto &[ext, type] : table) {
        if (extension == QLatin1String(ext))
            return QString::fromLatin1(type);
    }
    // This generic answer makes trueMIMEType go on and look at the bytes.
    return QStringLiteral("application/octet-stream");
}

} // namespace tavrel::import
