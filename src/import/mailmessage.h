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
    QString fileName;
    QString mimeType; // never empty: "application/octet-stream" when the message names none
    QByteArray data;
};

// A parsed mail message (RFC 822 / MIME) and the HTML page its body is laid
// out as when no attachment becomes the document.
class MailMessage
{
public:
    // None when the bytes are not a mail message.
    static std::optional<MailMessage> fromData(const QByteArray &bytes);

    std::optional<QString> subject() const;
    std::optional<QDateTime> date() const;
    // A URL text that refers to the message (its Message-ID), when it has one.
    std::optional<QString> urlString() const;
    const std::vector<MailAttachment> &attachments() const;
    std::optional<QString> bodyHTML() const;
    std::optional<QString> bodyPlain() const;

    // The message as one HTML page with the mail style and its inline parts
    // inlined; none when it has neither an HTML nor a plain-text body.
    std::optional<QString> qzHTMLDocument() const;

    MailMessage(const MailMessage &);
    MailMessage &operator=(const MailMessage &);
    ~MailMessage();

private:
    MailMessage();
    struct Data;
    std::shared_ptr<Data> d;
};

} // namespace tavrel::import
