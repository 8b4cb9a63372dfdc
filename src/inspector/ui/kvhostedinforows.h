#pragma once

#include "inspector/ui/qzhostedinfocontroller.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace tavrel::inspector::ui {

// The first row: what kind of paper the document is, an expense, an income
// or a plain document without amounts. Disabled while the document is
// locked; the choice goes to the owner, which writes it through the lock.
class KVInfoInOutDoc : public QzHostedInfoController
{
    Q_OBJECT

public:
    explicit KVInfoInOutDoc(QWidget *parent = nullptr);
    QComboBox *control() const { return m_kind; }

signals:
    // "debit", "credit" or "document".
    void kindChosen(const QString &kindId);

protected:
    QWidget *createContentView(tavrel::model::DocumentSchema &document) override;

private:
    QPointer<QComboBox> m_kind;
};

// The document's record uid, selectable, with a copy button; in debug mode
// also when the record was made and last changed.
class KVInfoID : public QzHostedInfoController
{
    Q_OBJECT

public:
    explicit KVInfoID(QWidget *parent = nullptr);
    QLabel *uidLabel() const { return m_uid; }

protected:
    QWidget *createContentView(tavrel::model::DocumentSchema &document) override;

private:
    QPointer<QLabel> m_uid;
};

} // namespace tavrel::inspector::ui
