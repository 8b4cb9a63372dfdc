/*
 * Builds the contents of two rows for a document: a choice of its kind and its ID with a copy
 * button. Each createContentView() reads the document once while building and keeps a handle to
 * its main widget in a member. The kind row does not write to the document; it emits kindChosen
 * with the id of the picked entry.
 */
#include "inspector/ui/kvhostedinforows.h"

#include "foundation/log.h"
#include "foundation/qzstrings.h"
#include "model/records/documentkind.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::inspector::ui {

namespace {

QString lc(const char *key)
{
    return tavrel::foundation::qzLocalized(QString::fromLatin1(key));
}

} // namespace

KVInfoInOutDoc::KVInfoInOutDoc(QWidget *parent) : QzHostedInfoController(parent) {}

QWidget *KVInfoInOutDoc::createContentView(tavrel::model::DocumentSchema &document)
{
    auto *kind = new QComboBox;
    kind->addItem(lc("Expense"), tavrel::model::qzDebitKindId());
    kind->addItem(lc("Income"), tavrel::model::qzCreditKindId());
    kind->addItem(lc("Document"), QStringLiteral("document"));
    // A doctype of whatever value selects Document; only without one does qzDocType() decide. The
    // entries carry ids as data, so matching does not depend on the translated labels.
    const QString current = document.doctype().isEmpty() ? tavrel::model::qzDocType(document) : QStringLiteral("document");
    // findData() gives -1 for an id not in the list; max() turns that into 0, so the box shows
    // Expense instead of staying blank.
    kind->setCurrentIndex(std::max(0, kind->findData(current)));
    kind->setEnabled(!tavrel::model::qzIsLocked(document));
    // activated fires only for a choice by the user, so the preselection above reports nothing.
    connect(kind, &QComboBox::activated, this, [this, kind](int index) { emit kindChosen(kind->itemData(index).toString()); });
    m_kind = kind;
    return makeInfoRow(lc("Kind"), kind, nullptr);
}

KVInfoID::KVInfoID(QWidget *parent) : QzHostedInfoController(parent) {}

QWidget *KVInfoID::createContentView(tavrel::model::DocumentSchema &document)
{
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(2);
    auto *chip = new QHBoxLayout;
    auto *uid = new QLabel(document.uid(), column);
    uid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    uid->setForegroundRole(QPalette::PlaceholderText);
    auto *copy = new QToolButton(column);
    copy->setText(lc("Copy"));
    copy->setToolTip(lc("Copy ID"));
    chip->addWidget(uid, 1);
    chip->addWidget(copy);
    columnLayout->addLayout(chip);
    // The label is read at the click, so the copy is what it shows at that moment; should the
    // label be gone, QPointer is null and an empty text is copied.
    connect(copy, &QToolButton::clicked, this, [uid = QPointer<QLabel>(uid)] {
        QApplication::clipboard()->setText(uid ? uid->text() : QString());
    });
    if (tavrel::foundation::qzIsDebug()) {
        const auto dateLine = [&](const char *key, const QDateTime &when) {
            // A date that is not set is invalid and gets no line.
            if (!when.isValid())
                return;
            auto *line = new QLabel(lc(key) + QStringLiteral(": ") + QLocale().toString(when.toLocalTime(), QLocale::ShortFormat), column);
            line->setForegroundRole(QPalette::PlaceholderText);
            columnLayout->addWidget(line);
        };
        dateLine("Created", document.dateCreated());
        dateLine("Updated", document.dateUpdated());
    }
    m_uid = uid;
    return makeInfoRow(lc("ID"), column, nullptr);
}

} // namespace tavrel::inspector::ui
