#pragma once

#include "model/store/fetchrequest.h"
#include "uikit/viewcontroller.h"

#include <QPointer>

#include <memory>

namespace tavrel::model {
class ManagedObjectContext;
}
namespace tavrel::uikit {
class KVTableView;
class RecordTableModel;
} // namespace tavrel::uikit

namespace tavrel::sidebar::ui {

// A plain list of the documents a sidebar node stands for: title, date and
// gross amount, in the node's order. It stands where the document list goes
// until that screen exists.
class KVNodeDocumentsList : public uikit::QzViewController
{
    Q_OBJECT

public:
    explicit KVNodeDocumentsList(std::shared_ptr<model::ManagedObjectContext> moc, QWidget *parent = nullptr);
    ~KVNodeDocumentsList() override;

    // The documents to list; every call fetches again.
    void showDocuments(const model::Predicate &predicate, const QList<model::SortDescriptor> &sorting);
    uikit::KVTableView *table() const { return m_table; }
    uikit::RecordTableModel *model() const { return m_model.get(); }

private:
    std::unique_ptr<uikit::RecordTableModel> m_model;
    uikit::KVTableView *m_table = nullptr;
};

} // namespace tavrel::sidebar::ui
