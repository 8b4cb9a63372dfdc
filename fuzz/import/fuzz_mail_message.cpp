// Arbitrary bytes as a mail message from outside (a dropped or opened .eml,
// a forwarded message inside one): parse it, read what the import reads and
// lay out its page. Any crash, hang or sanitizer report is a fault of the
// mail reader; so is a part whose name could still leave the folder it is
// stored in, a part whose type is empty, or a page that inlining made grow
// beyond its limit.
#include "import/convert/mailmessage.h"

#include <cstddef>
#include <cstdint>

namespace {

void readMessage(const QByteArray &bytes, int depth)
{
    const auto mail = tavrel::import::MailMessage::fromData(bytes);
    if (!mail)
        return;
    mail->subject();
    mail->date();
    mail->urlString();
    for (const tavrel::import::MailAttachment &attachment : mail->attachments()) {
        if (attachment.mimeType.isEmpty())
            __builtin_trap();
        for (const QChar c : attachment.fileName) {
            if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
                __builtin_trap();
        }
        if (attachment.fileName == QLatin1String(".") || attachment.fileName == QLatin1String(".."))
            __builtin_trap();
        // A forwarded message is read again when it is imported on its own.
        if (depth == 0 && attachment.mimeType == QLatin1String("message/rfc822"))
            readMessage(attachment.data, depth + 1);
    }
    if (const auto html = mail->bodyHTML()) {
        if (mail->qzInliningAttachments(*html).size() > html->size() + tavrel::import::mailInliningGrowthLimit)
            __builtin_trap();
    }
    const auto page = mail->qzHTMLDocument();
    const bool hasBody = (mail->bodyHTML() && !mail->bodyHTML()->isEmpty()) ||
                         (mail->bodyPlain() && !mail->bodyPlain()->isEmpty());
    if (page.has_value() != hasBody)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readMessage(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), 0);
    return 0;
}
