/*
 * Edits one record in a small form and saves each change on its own. The view keeps only the
 * record's uid and a weak reference to the context, and looks the record up again for every
 * change, so it holds no record pointer between events. Field commits and the archive button go
 * through write(); deletion asks first and then saves by itself. The buttons finish by calling the
 * close action set from outside.
 */
#include "sidebar/ui/settingspopoverview.h"

#include "sidebar/ui/commentfield.h"
#include "sidebar/ui/infoinoutcontactview.h"

#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"
#include "model/records/contactschema.h"
#include "model/context/managedobjectcontext.h"
#include "uikit/localization.h"

#include <QFormLayout>
#include <QPointer>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

namespace {
QString shown(const QString &english)
{
    return uikit::localizedText(english);
}

// Blanks and line breaks go, letters are upper case: the form an IBAN or a
// VAT ID is compared in.
QString normalizedCode(const QString &text)
{
    // "de12 34" becomes "DE1234", so the same code typed with or without gaps is stored as one
    // text.
    const QString code = foundation::qzRemovingWhitespace(text).toUpper();
    // An emptied field stores the empty text, not "no value".
    return code.isNull() ? QString(QLatin1String("")) : code;
}
} // namespace

// The context is copied into the member, not moved, because the body still passes it on to the
// contact defaults view.
KVSettingsPopoverView::KVSettingsPopoverView(std::shared_ptr<model::ManagedObjectContext> moc, QString uid,
                                             std::shared_ptr<foundation::QzAlertPresenter> alerts, QWidget *parent)
    : QWidget(parent), m_moc(moc), m_uid(std::move(uid)), m_alerts(std::move(alerts))
{
    // doDelete dereferences the presenter without a check of its own.
    Q_ASSERT(m_alerts);
    setObjectName(QStringLiteral("treeItemSettings"));
    setFixedWidth(416);
    auto *outer = new QVBoxLayout(this);
    model::BaseSchema *subject = record();
    // Without a record there are no fields, only the buttons; archiving then changes nothing and
    // goes straight to closing.
    if (subject) {
        auto *form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        m_title = new uikit::QzLazyTextField(QStringLiteral("Title"), [this](const QString &t) { commitTitle(t); }, this);
        m_title->setObjectName(QStringLiteral("popoverTitle"));
        m_title->setText(subject->title());
        form->addRow(shown(QStringLiteral("Title")), m_title);
        m_comment = new KVCommentField(QStringLiteral("Comment"), [this](const QString &t) { commitComment(t); }, this);
        m_comment->setObjectName(QStringLiteral("popoverComment"));
        m_comment->setText(subject->notes());
        form->addRow(shown(QStringLiteral("Comment")), m_comment);
        // The record's actual type decides the form: a contact also gets the default type, IBAN
        // and VAT ID, any other record just title and comment.
        if (auto *contact = dynamic_cast<model::ContactSchema *>(subject)) {
            auto *heading = new QLabel(shown(QStringLiteral("Defaults")), this);
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
            heading->setForegroundRole(QPalette::PlaceholderText);
            form->addRow(QString(), heading);
            m_doctype = new KVInfoInOutContactView(moc, m_uid, this);
            form->addRow(shown(QStringLiteral("Type")), m_doctype);
            m_iban = new uikit::QzLazyTextField(QStringLiteral("IBAN"), [this](const QString &t) { commitIban(t); }, this);
            m_iban->setObjectName(QStringLiteral("popoverIban"));
            m_iban->setText(contact->iban());
            form->addRow(shown(QStringLiteral("IBAN")), m_iban);
            m_vatId = new uikit::QzLazyTextField(QStringLiteral("VAT ID"), [this](const QString &t) { commitVatId(t); }, this);
            m_vatId->setObjectName(QStringLiteral("popoverVatId"));
            m_vatId->setText(contact->vatId());
            form->addRow(shown(QStringLiteral("VAT ID")), m_vatId);
        }
        outer->addLayout(form);
    }
    auto *buttons = new QHBoxLayout;
    // The text is chosen once, and a missing record counts as not archived. It needs no update
    // after a click, since doToggleArchive goes on to close the view.
    m_archive = new QPushButton(shown(subject && subject->qzIsArchived() ? QStringLiteral("Unarchive")
                                                                          : QStringLiteral("Archive")),
                                this);
    m_archive->setObjectName(QStringLiteral("popoverArchive"));
    m_delete = new QPushButton(shown(QStringLiteral("Delete")), this);
    m_delete->setObjectName(QStringLiteral("popoverDelete"));
    m_ok = new QPushButton(shown(QStringLiteral("OK")), this);
    m_ok->setObjectName(QStringLiteral("popoverOK"));
    m_ok->setDefault(true);
    // StrongFocus lets the buttons take focus by Tab as well as by click, whatever the platform's
    // default for buttons is.
    for (QPushButton *button : {m_archive, m_delete, m_ok})
        button->setFocusPolicy(Qt::StrongFocus);
    buttons->addWidget(m_archive);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    connect(m_archive, &QPushButton::clicked, this, &KVSettingsPopoverView::doToggleArchive);
    connect(m_delete, &QPushButton::clicked, this, &KVSettingsPopoverView::doDelete);
    connect(m_ok, &QPushButton::clicked, this, &KVSettingsPopoverView::doClose);
    // A shortcut of the default context works wherever the focus is in the window, so the view can
    // be closed from inside a text field. On macOS Qt::CTRL stands for the Command key.
    auto *okShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(okShortcut, &QShortcut::activated, this, &KVSettingsPopoverView::doClose);
}

// Null when the context has gone or holds no record with this uid. The lookup also finds records
// marked as deleted, so the view keeps working on one of those. The context is locked only for the
// length of this call; use the pointer at once and do not store it.
model::BaseSchema *KVSettingsPopoverView::record() const
{
    const std::shared_ptr<model::ManagedObjectContext> moc = m_moc.lock();
    return moc ? model::BaseSchema::qzGetRecordIncludingDeleted(moc.get(), m_uid) : nullptr;
}

// The one way the fields and the archive button change the record. The context is locked here for
// the whole change, and the result is false if the context or the record is gone, else what the
// save reports. The lambda captures local variables by reference, which works only because the
// call waits for it to finish.
bool KVSettingsPopoverView::write(const std::function<void(model::BaseSchema &)> &change)
{
    const std::shared_ptr<model::ManagedObjectContext> moc = m_moc.lock();
    model::BaseSchema *subject = record();
    if (!moc || !subject)
        return false;
    return moc->qzPerformAndWaitAndSave([&] { change(*subject); });
}

// Stored as typed, unlike the IBAN and the VAT ID, which are normalized first.
void KVSettingsPopoverView::commitTitle(const QString &text)
{
    write([&](model::BaseSchema &r) { r.setTitle(text); });
}

void KVSettingsPopoverView::commitComment(const QString &text)
{
    write([&](model::BaseSchema &r) { r.setNotes(text); });
}

void KVSettingsPopoverView::commitIban(const QString &text)
{
    write([&](model::BaseSchema &r) {
        // write() passes the record as its base type, so the cast is needed again; for anything
        // but a contact the change does nothing.
        if (auto *contact = dynamic_cast<model::ContactSchema *>(&r))
            contact->setIban(normalizedCode(text));
    });
    // The field is filled from the record, not from the typed text, so it shows what is really
    // stored: after typing "de12 34" the user sees "DE1234". If the write did not take place, the
    // stored value comes back into view.
    if (auto *contact = dynamic_cast<model::ContactSchema *>(record()); contact && m_iban)
        m_iban->setText(contact->iban().isNull() ? QString() : contact->iban());
}

// Follows the same path as commitIban: normalize, save, then show the value read back from the
// record.
void KVSettingsPopoverView::commitVatId(const QString &text)
{
    write([&](model::BaseSchema &r) {
        if (auto *contact = dynamic_cast<model::ContactSchema *>(&r))
            contact->setVatId(normalizedCode(text));
    });
    if (auto *contact = dynamic_cast<model::ContactSchema *>(record()); contact && m_vatId)
        m_vatId->setText(contact->vatId().isNull() ? QString() : contact->vatId());
}

void KVSettingsPopoverView::doToggleArchive()
{
    // The flag is read inside the change, so it is the record's present state that is flipped, not
    // the state the button's text was made from.
    write([](model::BaseSchema &r) { r.setQzIsArchived(!r.qzIsArchived()); });
    doClose();
}

void KVSettingsPopoverView::doDelete()
{
    // Needed just for the title in the question; without a record the title is empty and the
    // question is asked all the same.
    model::BaseSchema *subject = record();
    const QString title = subject ? subject->title() : QString();
    // The same question as the tree's own delete command asks.
    const QString message = uikit::localizedStringOrKey(QStringLiteral("dialog.deleteMessage")).replace(QStringLiteral("%@"), title);
    // The question runs a loop of its own, in which the popup may close and
    // go: what the deletion needs is taken before it is asked.
    const std::weak_ptr<model::ManagedObjectContext> weak = m_moc;
    const QString uid = m_uid;
    // Becomes null when the view is destroyed, which is how the end of this method knows whether
    // there is still a view to close.
    const QPointer<KVSettingsPopoverView> self(this);
    // This copy keeps the presenter alive through the question even if the view and its own
    // reference go meanwhile.
    const std::shared_ptr<foundation::QzAlertPresenter> alerts = m_alerts;
    // Declining saves nothing and leaves the view open.
    if (!foundation::qzConfirmAction(*alerts, message, uikit::localizedText(QStringLiteral("Delete"))))
        return;
    if (const std::shared_ptr<model::ManagedObjectContext> moc = weak.lock()) {
        // The record is looked up again because the pointer from before the question may be stale
        // by now; if it is gone, nothing is marked. Deleting here means setting a flag, so the
        // record itself stays in the context.
        moc->qzPerformAndWaitAndSave([&] {
            if (model::BaseSchema *again = model::BaseSchema::qzGetRecordIncludingDeleted(moc.get(), uid))
                again->setQzIsDeleted(true);
        });
    }
    // From the question on, members may be reached only through this pointer.
    if (self)
        self->doClose();
}

// The view does not close itself: whoever shows it supplies the action. Without one, archiving and
// deleting still save, but the view stays open.
void KVSettingsPopoverView::doClose()
{
    if (m_closeAction)
        m_closeAction();
}

} // namespace tavrel::sidebar::ui
