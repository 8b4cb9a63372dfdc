#pragma once

#include <QString>

#include <functional>

namespace tavrel::detail {

// What the detail pane asks the user, and the failures it must show. The
// window's side implements it; the core never shows a dialog itself.
class DetailQuestions
{
public:
    virtual ~DetailQuestions() = default;

    // A value from the page would replace a different one the contact holds
    // (its IBAN or its VAT ID): the classic way payments are redirected.
    struct ContactReplacement
    {
        QString field; // "IBAN" or "VAT ID"
        QString contactTitle;
        QString current;
        QString proposed;
    };
    virtual void confirmContactReplacement(const ContactReplacement &question, std::function<void(bool)> reply) = 0;
    // Removing a document's file leaves the document without it.
    virtual void confirmRemoveDocumentFile(const QString &documentTitle, std::function<void(bool)> reply) = 0;
    // Edited pages that could not be stored (the library closed, the store
    // refused them); the view shows what was not kept.
    virtual void pageEditsNotStored(const QString &documentTitle, int count, const QString &reason) = 0;
    // A file to append whose pages could not be read: none of them
    // (`inPart` false) or only some.
    virtual void fileNotAppended(const QString &documentTitle, const QString &fileName, const QString &reason,
                                 bool inPart) = 0;
};

} // namespace tavrel::detail
