#pragma once

#include "uikit/formcontrols.h"

#include <QCheckBox>
#include <QWidget>

#include <memory>
#include <optional>

namespace tavrel::model {
class ContactSchema;
class ManagedObjectContext;
} // namespace tavrel::model

namespace tavrel::sidebar::ui {

// The contact's default document kind, which assigning the contact to a
// document can carry over: whether it has one, and whether it is debit,
// credit or document. Each change is saved at once, so it is kept however
// the popover around it closes. Main thread.
class KVInfoInOutContactView : public QWidget
{
    Q_OBJECT

public:
    KVInfoInOutContactView(std::shared_ptr<model::ManagedObjectContext> moc, QString contactUid,
                           QWidget *parent = nullptr);

    QCheckBox *checkbox() const { return m_checkbox; }
    uikit::AppDocTypeSegmentedControl *segmentedControl() const { return m_segments; }

    // The segment shown for a stored kind: none and debit give debit, the
    // credit and document ids their own, any other text credit.
    static uikit::DoctypeSegment segmentFor(const QString &doctype);
    static const QString &idOf(uikit::DoctypeSegment segment);

    void setHasDefaultKind(bool on);
    void choose(uikit::DoctypeSegment segment);
    // Reads the contact again.
    void refresh();

private:
    model::ContactSchema *contact() const;
    void store(const QString &doctype);

    std::weak_ptr<model::ManagedObjectContext> m_moc;
    QString m_uid;
    QCheckBox *m_checkbox = nullptr;
    uikit::AppDocTypeSegmentedControl *m_segments = nullptr;
};

} // namespace tavrel::sidebar::ui
