#pragma once

#include "uikit/formcontrols.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
}

namespace tavrel::model {
class BaseSchema;
class ManagedObjectContext;
} // namespace tavrel::model

namespace tavrel::sidebar::ui {

class KVCommentField;
class KVInfoInOutContactView;

// The form of the sidebar's popover for a contact, category or tag: title
// and comment, for a contact also its default document kind, IBAN and VAT
// ID, and the buttons that archive, delete or close. Every edit is saved
// when its field is left. The record is looked up by uid each time, so a
// library closing under the popover leaves it harmless. Main thread.
class KVSettingsPopoverView : public QWidget
{
    Q_OBJECT

public:
    // Deleting asks first through alerts.
    KVSettingsPopoverView(std::shared_ptr<model::ManagedObjectContext> moc, QString uid,
                          std::shared_ptr<foundation::QzAlertPresenter> alerts, QWidget *parent = nullptr);

    void setCloseAction(std::function<void()> action) { m_closeAction = std::move(action); }

    uikit::QzLazyTextField *titleField() const { return m_title; }
    KVCommentField *commentField() const { return m_comment; }
    uikit::QzLazyTextField *ibanField() const { return m_iban; }
    uikit::QzLazyTextField *vatIdField() const { return m_vatId; }
    KVInfoInOutContactView *doctypeView() const { return m_doctype; }
    QPushButton *archiveButton() const { return m_archive; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *okButton() const { return m_ok; }

    void commitTitle(const QString &text);
    void commitComment(const QString &text);
    void commitIban(const QString &text);
    void commitVatId(const QString &text);
    void doToggleArchive();
    void doDelete();
    void doClose();

private:
    model::BaseSchema *record() const;
    bool write(const std::function<void(model::BaseSchema &)> &change);

    std::weak_ptr<model::ManagedObjectContext> m_moc;
    QString m_uid;
    std::shared_ptr<foundation::QzAlertPresenter> m_alerts;
    std::function<void()> m_closeAction;
    uikit::QzLazyTextField *m_title = nullptr;
    KVCommentField *m_comment = nullptr;
    uikit::QzLazyTextField *m_iban = nullptr;
    uikit::QzLazyTextField *m_vatId = nullptr;
    KVInfoInOutContactView *m_doctype = nullptr;
    QPushButton *m_archive = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace tavrel::sidebar::ui
