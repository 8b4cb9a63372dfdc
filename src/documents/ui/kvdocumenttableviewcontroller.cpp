/*
 * Gives the table its default column widths and order, then what the user last left, then watches
 * the header and writes resizes, moves and sorting back to the defaults. Stored settings know a
 * column by name and the header knows it by logical index; columnId joins the two. Restoring runs
 * before the watch starts, because a restored move, width or arrow raises the same header signals
 * as the user's hand. A new sort goes from the header's arrow through sortIndicatorChanged to the
 * array controller, and its descriptors go to the defaults.
 */
#include "documents/ui/kvdocumenttableviewcontroller.h"

#include "documents/kvdocumentarraycontroller.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "uikit/recordtablemodel.h"
#include "uikit/tableview.h"

#include <QHeaderView>
#include <QStyle>

namespace tavrel::documents::ui {

namespace {

// The column keys are the columns' identifiers.
QString columnId(const uikit::RecordTableModel &model, int logical)
{
    Q_UNUSED(model);
    // The position here is the column's logical index. The names are also written to the stored
    // settings, so a renamed entry no longer finds its saved width, place or sort.
    static const QStringList ids{QStringLiteral("date"), QStringLiteral("qzContactTitle"), QStringLiteral("title"),
                                 QStringLiteral("qzCategoryTitle"), QStringLiteral("gross"), QStringLiteral("tax"),
                                 QStringLiteral("amount"), QStringLiteral("currencyCode"), QStringLiteral("paymentDate"),
                                 QStringLiteral("reference")};
    // An index outside the list, such as -1, gives an empty string, which sortIndicatorChanged
    // takes as no column.
    return ids.value(logical);
}

// One entry that is not a map rejects the whole value, and the callers then keep what is set. An
// empty list passes.
std::optional<QVariantList> listOfMaps(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    for (const QVariant &entry : list)
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    return list;
}

// The amount, tax and net columns follow each other from here in the
// table's model.
constexpr int kFirstAmountColumn = 4;

} // namespace

KVDocumentTableViewController::KVDocumentTableViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session,
                                                             DocumentListEnvironment environment, QWidget *parent)
    : KVDocumentListViewController(session, std::move(environment), true, parent)
{
    setObjectName(QStringLiteral("documentTableList"));
}

KVDocumentTableViewController::~KVDocumentTableViewController()
{
    // Left connected, a header signal could still run these slots while the base classes are
    // destroyed, when this class's own members are already gone.
    stopObservingTable();
}

void KVDocumentTableViewController::performDeinit()
{
    stopObservingTable();
    KVDocumentListViewController::performDeinit();
}

void KVDocumentTableViewController::configureTable()
{
    // Without a session or defaults nothing is marked as configured, so a later call can still do
    // the work; once done, further calls leave the user's columns alone.
    if (m_configured || !session() || !environment().defaults)
        return;
    m_configured = true;
    auto *table = static_cast<uikit::KVTableView *>(itemView());
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView *header = table->horizontalHeader();
    header->resizeSection(2, 220);
    header->resizeSection(1, 160);
    // Beside the overview the table has room for few columns: the amounts
    // come right after the date, as wide as their titles, so that they are
    // in sight in a window of the size it first opens in.
    const int date = 0;
    header->resizeSection(date, std::max(header->sectionSizeHint(date), 70));
    for (int amount = kFirstAmountColumn; amount < kFirstAmountColumn + 3; ++amount) {
        // moveSection takes visual positions while the loop counts logical ones, hence
        // visualIndex. Columns 4, 5 and 6 land at positions 1, 2 and 3, so the order begins 0, 4,
        // 5, 6, 1, 2, 3.
        header->moveSection(header->visualIndex(amount), amount - kFirstAmountColumn + 1);
        // The title's own width and the header's margins: the sort arrow
        // sectionSizeHint keeps room for stands on the date until the user sorts.
        const QString title = header->model()->headerData(amount, Qt::Horizontal).toString();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // A title 40 pixels wide with a margin of 4 gives 40 + 8 + 8 = 56.
        header->resizeSection(amount, header->fontMetrics().horizontalAdvance(title) + 2 * margin + 8);
    }
    // Newest first until the user sorts otherwise.
    arrayController()->setSortDescriptors({tavrel::model::SortDescriptor{QStringLiteral("date"), false}});
    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    restoreColumnConfiguration();
    restoreSortConfiguration();
    // Started any earlier, the default widths and moves above would overwrite the stored columns
    // before they are read.
    startObservingTable();
}

void KVDocumentTableViewController::startObservingTable()
{
    QHeaderView *header = static_cast<QTableView *>(itemView())->horizontalHeader();
    m_tableConnections << connect(header, &QHeaderView::sectionResized, this, [this] { saveColumnConfiguration(); });
    m_tableConnections << connect(header, &QHeaderView::sectionMoved, this, [this] { saveColumnConfiguration(); });
    m_tableConnections << connect(header, &QHeaderView::sortIndicatorChanged, this,
                                  &KVDocumentTableViewController::sortIndicatorChanged);
}

void KVDocumentTableViewController::stopObservingTable()
{
    // The exchange empties the member, so a second call, from the destructor after performDeinit,
    // finds nothing to disconnect.
    for (const QMetaObject::Connection &c : std::exchange(m_tableConnections, {}))
        disconnect(c);
}

void KVDocumentTableViewController::saveColumnConfiguration()
{
    QHeaderView *header = static_cast<QTableView *>(itemView())->horizontalHeader();
    QVariantList columns;
    // Walking visual positions makes an entry's place in the list the column's place on screen;
    // the order is stored nowhere else.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        columns << QVariantMap{{QStringLiteral("id"), columnId(*model(), logical)},
                               {QStringLiteral("width"), double(header->sectionSize(logical))},
                               {QStringLiteral("hidden"), header->isSectionHidden(logical)}};
    }
    environment().defaults->setValue(columnConfigKey, columns);
    QZ_LOG_DEBUG(QStringLiteral("Saved column configuration: %1 columns").arg(columns.size()));
}

void KVDocumentTableViewController::restoreColumnConfiguration()
{
    const std::optional<QVariantList> stored = listOfMaps(environment().defaults->object(columnConfigKey));
    if (!stored) {
        QZ_LOG_DEBUG(QStringLiteral("No saved column configuration found"));
        return;
    }
    QHeaderView *header = static_cast<QTableView *>(itemView())->horizontalHeader();
    // Places are filled from the left, so a later move to a higher position leaves those already
    // set alone. With title and date stored first, title goes to 0 and pushes date from 0 to 1,
    // where it already belongs.
    for (int target = 0; target < stored->size(); ++target) {
        const QVariantMap entry = stored->at(target).toMap();
        const QString id = entry.value(QStringLiteral("id")).toString();
        int logical = -1;
        // An empty id is not looked up, since columnId also gives an empty string for a column
        // past its names and the two would match.
        for (int i = 0; i < header->count() && !id.isEmpty(); ++i)
            if (columnId(*model(), i) == id)
                logical = i;
        if (logical < 0)
            continue;
        const QVariant width = entry.value(QStringLiteral("width"));
        if (width.typeId() == QMetaType::Double || width.typeId() == QMetaType::Int || width.typeId() == QMetaType::LongLong)
            header->resizeSection(logical, int(width.toDouble()));
        const QVariant hidden = entry.value(QStringLiteral("hidden"));
        if (hidden.typeId() == QMetaType::Bool)
            header->setSectionHidden(logical, hidden.toBool());
        const int current = header->visualIndex(logical);
        if (current != target && target < header->count())
            header->moveSection(current, target);
    }
    QZ_LOG_DEBUG(QStringLiteral("Restored column configuration: %1 columns").arg(stored->size()));
}

void KVDocumentTableViewController::sortIndicatorChanged(int column, Qt::SortOrder order)
{
    const QString key = columnId(*model(), column);
    if (key.isEmpty())
        return;
    arrayController()->setSortDescriptors({tavrel::model::SortDescriptor{key, order == Qt::AscendingOrder}});
    saveSortConfiguration();
}

void KVDocumentTableViewController::saveSortConfiguration()
{
    QVariantList sort;
    for (const tavrel::model::SortDescriptor &s : arrayController()->sortDescriptors())
        if (!s.key.isEmpty())
            sort << QVariantMap{{QStringLiteral("key"), s.key}, {QStringLiteral("ascending"), s.ascending}};
    environment().defaults->setValue(sortConfigKey, sort);
    QZ_LOG_DEBUG(QStringLiteral("Saved sort configuration: %1").arg(sort.size()));
}

void KVDocumentTableViewController::restoreSortConfiguration()
{
    const std::optional<QVariantList> stored = listOfMaps(environment().defaults->object(sortConfigKey));
    if (!stored) {
        QZ_LOG_DEBUG(QStringLiteral("No saved sort configuration found"));
        return;
    }
    QList<tavrel::model::SortDescriptor> sort;
    for (const QVariant &value : *stored) {
        const QVariantMap entry = value.toMap();
        const QVariant key = entry.value(QStringLiteral("key"));
        const QVariant ascending = entry.value(QStringLiteral("ascending"));
        if (key.typeId() != QMetaType::QString || ascending.typeId() != QMetaType::Bool)
            continue;
        sort << tavrel::model::SortDescriptor{key.toString(), ascending.toBool()};
    }
    // With no usable entry, the sort set by configureTable stays.
    if (sort.isEmpty())
        return;
    arrayController()->setSortDescriptors(sort);
    QHeaderView *header = static_cast<QTableView *>(itemView())->horizontalHeader();
    // The header shows a single arrow, so the first descriptor gets it: for gross descending, then
    // title ascending, it stands descending on column 4. Were the header watched already, setting
    // the arrow could reach sortIndicatorChanged and cut the sort to that one column.
    for (int i = 0; i < header->count(); ++i)
        if (columnId(*model(), i) == sort.first().key)
            header->setSortIndicator(i, sort.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QZ_LOG_DEBUG(QStringLiteral("Restored sort configuration: %1 descriptors").arg(sort.size()));
}

} // namespace tavrel::documents::ui
