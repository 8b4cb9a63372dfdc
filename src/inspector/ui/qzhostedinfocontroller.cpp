#include "inspector/ui/qzhostedinfocontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tavrel::inspector::ui {

QWidget *makeInfoRow(const QString &label, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kInfoRowInset, 3, kInfoRowInset, 3);
    auto *title = new QLabel(label, row);
    title->setObjectName(QString::fromLatin1(kInfoRowLabelName));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As high as one line of a field, so that the label stands level with
    // the first line of a taller field too.
    title->setMinimumHeight(QLineEdit().sizeHint().height());
    layout->addWidget(title, 0, Qt::AlignTop);
    field->setParent(row);
    layout->addWidget(field, 1);
    QSizePolicy policy = field->sizePolicy();
    row->setSizePolicy(QSizePolicy::Preferred,
                       policy.verticalPolicy() == QSizePolicy::Maximum ? QSizePolicy::Maximum : QSizePolicy::Fixed);
    return row;
}

QzHostedInfoController::QzHostedInfoController(QWidget *parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QzHostedInfoController::~QzHostedInfoController() = default;

void QzHostedInfoController::setRepresentedObject(tavrel::model::DocumentSchema *document)
{
    m_document = document;
    if (!document)
        return;  // the last content stays, as the list lets the document go
    setupContentView();
}

void QzHostedInfoController::setupContentView()
{
    if (!m_document)
        return;
    QWidget *content = createContentView(*m_document);
    if (m_hosting) {
        // The old content may be the sender of the edit that led here.
        m_layout->removeWidget(m_hosting);
        m_hosting->hide();
        m_hosting->deleteLater();
    }
    content->setParent(this);
    m_layout->addWidget(content);
    m_hosting = content;
    content->show();
    updateViewHeight();
}

void QzHostedInfoController::updateViewHeight()
{
    if (!m_hosting)
        return;
    m_layout->activate();
    setFixedHeight(m_hosting->sizeHint().height());
}

} // namespace tavrel::inspector::ui
