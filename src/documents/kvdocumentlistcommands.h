#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "documents/documentlistquestions.h"
#include "library/librarysession.h"
#include "model/predicates/predicate.h"

namespace tavrel::foundation {
class QzModifierKeySource;
class QzUserDefaults;
}
namespace tavrel::model {
class DocumentSchema;
class ManagedObjectContext;
} // namespace tavrel::model

namespace tavrel::documents {

class KVDocumentArrayController;

// The sidebar node the list shows, as the commands need it: which record a
// node of one category, contact or tag stands for.
struct ListNode
{
    enum class Kind { other, category, contact, tag };
    Kind kind = Kind::other;
    std::optional<QString> uid;  // "all", a record's uid, "categories/unassigned", …
    bool editableTitle = false;  // true only for a node of one record
    tavrel::model::Predicate predicate;
};

// The commands of the document list, without its widgets: new, duplicate,
// confirm, unconfirm, star, sort, trash, put back, delete for good and merge.
// They act on the list's selection in the library's main context and end
// with one save; their results reach the list through the library's change
// notifications. Whatever needs the user's word is asked through the
// window's DocumentListQuestions. Main thread.
class KVDocumentListCommands : public QObject
{
    Q_OBJECT

public:
    // keys (Option or Shift held change what a command does) outlives the commands.
    KVDocumentListCommands(tavrel::library::SessionLink library,
                           const tavrel::foundation::QzModifierKeySource &keys,
                           KVDocumentArrayController *arrayController, QObject *parent = nullptr);
    ~KVDocumentListCommands() override;

    void setRepresentedObject(const ListNode &node) { m_node = node; }
    const ListNode &representedObject() const { return m_node; }
    // Without a window nothing is asked, and what needs an answer is not done.
    void setQuestions(DocumentListQuestions *questions) { m_questions = questions; }
    // Where the sort choice is kept (the standard defaults when not set).
    void setDefaults(tavrel::foundation::QzUserDefaults *defaults) { m_defaults = defaults; }

    std::shared_ptr<tavrel::model::ManagedObjectContext> moc() const;
    // The selection taken as documents, in list order.
    QList<tavrel::model::DocumentSchema *> selectedDocs() const;

    // --- new, duplicate, confirm, flag
    std::optional<QString> doNewEntry();
    std::optional<QString> doDuplicateEntry();
    void doConfirm();
    void doConfirmAndPaid();
    void doUnconfirm();
    void doFlag();

    // --- sorting: stored in the user defaults "sortByField" and "sortAscending"
    QString sortByField() const;
    bool sortAscending() const;
    void setSortByField(const QString &field);
    void setSortAscending(bool ascending);
    void doSortByDate() { setSortByField(QStringLiteral("date")); }
    void doSortByPaymentDate() { setSortByField(QStringLiteral("paymentDate")); }
    void doSortByGross() { setSortByField(QStringLiteral("gross")); }
    void doSortByCurrency() { setSortByField(QStringLiteral("currencyCode")); }
    void doSortByProvider() { setSortByField(QStringLiteral("qzContactTitle")); }
    void doSortByCategory() { setSortByField(QStringLiteral("qzCategoryTitle")); }
    void doSortByUpdated() { setSortByField(QStringLiteral("dateUpdated")); }
    void doSortAscending() { setSortAscending(true); }
    void doSortDescending() { setSortAscending(false); }
    // The order the list applies for the stored choice.
    void applySortDescriptors();

    // --- trash
    void doTrash();
    void doTrashRestore();
    // Asks first, always; deletes only the unlocked documents in the trash.
    void doTrashDeletePermanently();

    // --- merge: the target is the document the user chose it for (the row of
    // the menu), taken when the menu opened; the others of the selection go
    // into it.
    void doMergeDocuments(tavrel::model::DocumentSchema *target);

signals:
    // A new entry or the last duplicate was made and saved: the one the user
    // wants to see next (the window selects it).
    void documentMade(const QString &uid);
    void mergeEnded(const tavrel::documents::MergeReport &report);

private:
    void confirmSelectedDocuments(bool paid);
    void save();
    tavrel::foundation::QzUserDefaults &defaults() const;
    void performMerge(const QString &targetUid, const QStringList &sourceUids);

    tavrel::library::SessionLink m_library;
    const tavrel::foundation::QzModifierKeySource &m_keys;
    QPointer<KVDocumentArrayController> m_arrayController;
    ListNode m_node;
    DocumentListQuestions *m_questions = nullptr;
    tavrel::foundation::QzUserDefaults *m_defaults = nullptr;
};

} // namespace tavrel::documents
