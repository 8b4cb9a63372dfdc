/*
 * Shows and edits one contact's default document kind through a checkbox and a row of segments.
 * The stored text is the only state: each user action ends in store, which saves the record and
 * calls refresh, and refresh sets both controls from the record. The context is held weakly, so
 * once it is gone the view shows no kind and stores nothing.
 */
#include "sidebar/ui/infoinoutcontactview.h"

#include "model/records/contactschema.h"
#include "model/records/documentkind.h"
#include "model/context/managedobjectcontext.h"
#include "uikit/localization.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

using uikit::DoctypeSegment;

KVInfoInOutContactView::KVInfoInOutContactView(std::shared_ptr<model::ManagedObjectContext> moc, QString contactUid,
                                               QWidget *parent)
    : QWidget(parent), m_moc(moc), m_uid(std::move(contactUid))
{
    setObjectName(QStringLiteral("contactDoctype"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_checkbox = new QCheckBox(uikit::localizedStringOrKey(QStringLiteral("s.contactDefaultDoctype")), this);
    m_checkbox->setObjectName(QStringLiteral("contactDefaultDoctype"));
    layout->addWidget(m_checkbox);
    m_segments = new uikit::AppDocTypeSegmentedControl(this);
    m_segments->setObjectName(QStringLiteral("contactDoctypeSegments"));
    m_segments->setSegments(uikit::allDoctypeSegments());
    // The effect is made once here and belongs to the segments; refresh casts it back and only
    // changes its opacity.
    m_segments->setGraphicsEffect(new QGraphicsOpacityEffect(m_segments));
    layout->addWidget(m_segments, 0, Qt::AlignLeft);
    // Uses clicked, which setChecked does not emit, so refresh can set the box without storing
    // anything.
    connect(m_checkbox, &QCheckBox::clicked, this, &KVInfoInOutContactView::setHasDefaultKind);
    connect(m_segments, &uikit::AppDocTypeSegmentedControl::onSelect, this, &KVInfoInOutContactView::choose);
    refresh();
}

DoctypeSegment KVInfoInOutContactView::segmentFor(const QString &doctype)
{
    // A null text means no kind and is shown as debit, with the segments disabled by refresh. An
    // empty text that is not null counts as a kind.
    if (doctype.isNull() || doctype == model::qzDebitKindId())
        return DoctypeSegment::debit;
    if (doctype == model::qzDefaultDocumentTypeUid())
        return DoctypeSegment::document;
    return DoctypeSegment::credit;
}

const QString &KVInfoInOutContactView::idOf(DoctypeSegment segment)
{
    switch (segment) {
    case DoctypeSegment::credit:
        return model::qzCreditKindId();
    case DoctypeSegment::document:
        return model::qzDefaultDocumentTypeUid();
    case DoctypeSegment::debit:
        break;
    }
    // Debit leaves the switch by break, so the function also returns an id for a value outside the
    // enum.
    return model::qzDebitKindId();
}

model::ContactSchema *KVInfoInOutContactView::contact() const
{
    const std::shared_ptr<model::ManagedObjectContext> moc = m_moc.lock();
    return moc ? model::ContactSchema::qzGetRecordIncludingDeleted(moc.get(), m_uid) : nullptr;
}

void KVInfoInOutContactView::refresh()
{
    model::ContactSchema *record = contact();
    const QString doctype = record ? record->doctype() : QString();
    const bool has = !doctype.isNull();
    m_checkbox->setChecked(has);
    m_segments->setSelectedSegment(segmentFor(doctype));
    m_segments->setEnabled(has);
    static_cast<QGraphicsOpacityEffect *>(m_segments->graphicsEffect())->setOpacity(has ? 1.0 : 0.5);
}

void KVInfoInOutContactView::setHasDefaultKind(bool on)
{
    // Switching on always starts from debit, whatever was chosen before.
    store(on ? model::qzDebitKindId() : QString());
}

void KVInfoInOutContactView::choose(DoctypeSegment segment)
{
    // Without a default kind the segments carry no choice, so a call made then must not create
    // one.
    if (!m_checkbox->isChecked())
        return;
    store(idOf(segment));
}

void KVInfoInOutContactView::store(const QString &doctype)
{
    // This strong reference keeps the context alive from the lookup through the save.
    const std::shared_ptr<model::ManagedObjectContext> moc = m_moc.lock();
    model::ContactSchema *record = contact();
    if (moc && record) {
        // Saved now: the popover's OK and a click outside it close without a
        // save, and nothing else would write the choice.
        moc->qzPerformAndWaitAndSave([&] { record->setDoctype(doctype); });
    }
    // Runs even when nothing was stored, so a box the click has already flipped returns to the
    // record's state.
    refresh();
}

} // namespace tavrel::sidebar::ui
