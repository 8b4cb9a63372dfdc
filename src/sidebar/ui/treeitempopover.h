#pragma once

#include <QFrame>
#include <QPointer>

#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
}

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::sidebar::ui {

class KVSettingsPopoverView;

// The popover beside a sidebar row: a popup window that closes when the
// user clicks outside it, holding the settings form of the row's record.
// One is reused for every row while it is open.
class KVTreeItemPopover : public QFrame
{
    Q_OBJECT

public:
    explicit KVTreeItemPopover(QWidget *parent = nullptr);

    KVSettingsPopoverView *content() const;
    // Replaces the form by one for the record and shows the popover to the
    // right of the anchor (global coordinates). The form asks before a
    // deletion through alerts, those of the record's library.
    void showFor(std::shared_ptr<model::ManagedObjectContext> moc, const QString &uid,
                 std::shared_ptr<foundation::QzAlertPresenter> alerts, const QRect &anchor);

signals:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<KVSettingsPopoverView> m_content;
};

} // namespace tavrel::sidebar::ui
