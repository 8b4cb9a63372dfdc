// What the detail tests share: a real library opened through the import
// modules (plain or sealed), documents whose files are stored in it, a text
// invoice written by hand, and the questions answered as told.
#pragma once

#include "detail/detailquestions.h"

#include "support/importfixture.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace tavrel::model {
class DocumentSchema;
}
namespace tavrel::pdf {
class SmartPDFDocument;
}

namespace detailtest {

// Answers as told and keeps what it was asked and told.
class RecordingQuestions : public tavrel::detail::DetailQuestions
{
public:
    bool answer = true;
    std::vector<ContactReplacement> replacements;
    int removeQuestions = 0;
    std::vector<QString> notStored; // the reasons

    void confirmContactReplacement(const ContactReplacement &question, std::function<void(bool)> reply) override
    {
        replacements.push_back(question);
        reply(answer);
    }
    void confirmRemoveDocumentFile(const QString &, std::function<void(bool)> reply) override
    {
        ++removeQuestions;
        reply(answer);
    }
    void pageEditsNotStored(const QString &, int, const QString &reason) override { notStored.push_back(reason); }
    std::vector<QString> notAppended; // the files' names
    void fileNotAppended(const QString &, const QString &fileName, const QString &, bool) override
    {
        notAppended.push_back(fileName);
    }
};

// One page of an invoice with these lines of Helvetica text, top down.
QByteArray invoicePage(const QList<QByteArray> &lines, int rotate = 0);
// A PDF of pages each holding one line "Page N" (N from 1).
QByteArray numberedPages(int count);
// The stock text invoice: number, date, gross, tax, IBAN and VAT ID.
QByteArray textInvoice();
inline constexpr const char *kInvoiceIban = "DE89370400440532013000";
inline constexpr const char *kInvoiceVatId = "DE136695976";

class DetailLibraryTest : public importtest::ImportLibraryTest
{
protected:
    void SetUp() override;
    tavrel::library::KVTavrelLibrary &library() { return first->library(); }

    // A document saved into the main context whose file holds these bytes.
    tavrel::model::DocumentSchema *document(const QString &title, const QByteArray &file);
    // The file the store holds for the document now, opened; null without one.
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> storedPdf(const QString &uid);
    // The document locked for revision safety.
    void lock(tavrel::model::DocumentSchema &doc);

    std::shared_ptr<RecordingQuestions> questions = std::make_shared<RecordingQuestions>();
};

} // namespace detailtest
