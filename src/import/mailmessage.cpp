/*
 * Backs MailMessage with a shared Data block, so a copied message refers to the same attachment
 * list.
 */
#include "import/mailmessage.h"

namespace tavrel::import {

struct MailMessage::Data
{
    std::vector<MailAttachment> attachments;
};

// Data is allocated here because attachments() dereferences d without a null check.
MailMessage::MailMessage() : d(std::make_shared<Data>()) {}
// Declaring the copy suppresses the implicit move, so std::move copies the pointer and leaves the
// source's d set.
MailMessage::MailMessage(const MailMessage &) = default;
MailMessage &MailMessage::operator=(const MailMessage &) = default;
MailMessage::~MailMessage() = default;

std::optional<MailMessage> MailMessage::fromData(const QByteArray &) { return std::nullopt; }
std::optional<QString> MailMessage::subject() const { return std::nullopt; }
std::optional<QDateTime> MailMessage::date() const { return std::nullopt; }
std::optional<QString> MailMessage::urlString() const { return std::nullopt; }
const std::vector<MailAttachment> &MailMessage::attachments() const { return d->attachments; }
std::optional<QString> MailMessage::bodyHTML() const { return std::nullopt; }
std::optional<QString> MailMessage::bodyPlain() const { return std::nullopt; }
std::optional<QString> MailMessage::qzHTMLDocument() const { return std::nullopt; }

} // namespace tavrel::import
