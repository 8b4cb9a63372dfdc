/*
 * Shows the documents that match a predicate as a three-column table of title, date and gross
 * amount. The constructor and showDocuments both get their fetch request from the same helper, so
 * the entity and the fallback order are the same from the first fetch on. The controller owns the
 * record model, and the table, a child widget, only points to it, which fixes the order of
 * teardown.
 */
#include "sidebar/ui/nodedocumentslist.h"

#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "uikit/localization.h"
#include "uikit/recordtablemodel.h"
#include "uikit/tableview.h"
#include "uikit/transformers.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

namespace {
model::FetchRequest documentsRequest(const model::Predicate &predicate, const QList<model::SortDescriptor> &sorting)
{
    model::FetchRequest request(model::DocumentSchema::staticEntityName());
    request.predicate = predicate;
    request.sortDescriptors = sorting;
    // Only an empty order is filled in: a node that sorts by title alone keeps that single key,
    // and date is not added as a second one.
    if (request.sortDescriptors.isEmpty())
        request.sortDescriptors = {model::SortDescriptor{QStringLiteral("date"), false}};
    return request;
}
} // namespace

KVNodeDocumentsList::KVNodeDocumentsList(std::shared_ptr<model::ManagedObjectContext> moc, QWidget *parent)
    : uikit::QzViewController(parent)
{
    setObjectName(QStringLiteral("nodeDocuments"));
    QList<uikit::RecordColumn> columns;
    columns.append({QStringLiteral("title"), uikit::localizedText(QStringLiteral("Title")), nullptr});
    columns.append({QStringLiteral("date"), uikit::localizedText(QStringLiteral("Date")),
                    std::make_shared<uikit::KVShortDateTransformer>()});
    columns.append({QStringLiteral("gross"), uikit::localizedText(QStringLiteral("Gross")),
                    std::make_shared<uikit::KVAmountTransformer>(), Qt::AlignRight | Qt::AlignVCenter});
    // Nothing is listed until a node is shown.
    m_model = std::make_unique<uikit::RecordTableModel>(
        std::move(moc), documentsRequest(model::Predicate::falsePredicate(), {}), columns);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new uikit::KVTableView(this);
    m_table->setObjectName(QStringLiteral("nodeDocumentsTable"));
    m_table->setModel(m_model.get());
    // Section 0 is the title column, which takes the width the other two leave. The header has
    // this section only once the model is set, so the call must stay below setModel.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->setAccessibleName(uikit::localizedText(QStringLiteral("Documents")));
    layout->addWidget(m_table);
}

KVNodeDocumentsList::~KVNodeDocumentsList()
{
    // Members are destroyed before the base class deletes its child widgets, so the model would go
    // while the table still showed it. Detaching first avoids that.
    m_table->setModel(nullptr);
}

void KVNodeDocumentsList::showDocuments(const model::Predicate &predicate, const QList<model::SortDescriptor> &sorting)
{
    m_model->setFetchRequest(documentsRequest(predicate, sorting));
}

} // namespace tavrel::sidebar::ui
