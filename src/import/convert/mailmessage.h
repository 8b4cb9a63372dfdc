#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel::import {

struct MailAttachment
{
    // The decoded name, directory parts and control characters removed; empty
    // when the message gives none.
    QString fileName;
    QString mimeType; // never empty: "application/octet-stream" when the message names none
    QByteArray data;  // transfer encoding undone
    // How an HTML body of the message refers to the part after "cid:"; empty
    // when it has no Content-ID.
    QString contentId;
};

// A message may refer to one part any number of times, so a small message
// could otherwise make a page of gigabytes; a real page inlines each part
// about once, and mails carry some tens of megabytes at most.
inline constexpr qsizetype mailInliningGrowthLimit = qsizetype(64) * 1024 * 1024;

// A parsed mail message (RFC 822 / MIME) and the HTML page its body is laid
// out as when no attachment becomes the document. Holds no parser state:
// everything is read once when the message is made.
class MailMessage
{
public:
    // None when the bytes are not a mail message.
    static std::optional<MailMessage> fromData(const QByteArray &bytes);

    std::optional<QString> subject() const;
    std::optional<QDateTime> date() const;
    // A URL text that refers to the message (its Message-ID), when it has one.
    std::optional<QString> urlString() const;
    // Every part that is not one of the two bodies, in the order of the message.
    const std::vector<MailAttachment> &attachments() const;
    std::optional<QString> bodyHTML() const;
    std::optional<QString> bodyPlain() const;

    // The message as one HTML page with the mail style and its inline parts
    // inlined; none when it has neither an HTML nor a plain-text body.
    std::optional<QString> qzHTMLDocument() const;
    // The HTML text with every "cid:" reference to a part of this message
    // replaced by a data: URL of that part, as long as the text grows by no
    // more than mailInliningGrowthLimit characters in all: a reference whose
    // replacements would go beyond stays as it is.
    QString qzInliningAttachments(const QString &html) const;

    MailMessage(const MailMessage &);
    MailMessage &operator=(const MailMessage &);
    ~MailMessage();

private:
    MailMessage();
    struct Data;
    std::shared_ptr<Data> d;
};

// The HTML text with the mail style sheet in its head (a head or a whole page
// is added when it has none).
QString qzAddingMailStyle(const QString &html);
// A plain text as an HTML page that shows it as it is: markup in it stays text.
QString qzHTMLDocumentForPlainText(const QString &plainText);
// The MIME type a file name's extension stands for among the kinds a mail
// page can show inline, or "application/octet-stream".
QString qzMailMIMETypeForFileName(const QString &fileName);

} // namespace tavrel::import
