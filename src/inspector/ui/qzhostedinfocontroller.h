#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::inspector::ui {

// The side inset of every inspector row and the name its label goes by, so
// that the inspector can give all row labels one column width.
inline constexpr int kInfoRowInset = 12;
inline constexpr const char *kInfoRowLabelName = "infoRowLabel";

// One row of the inspector: its label on the left, its controls on the right.
QWidget *makeInfoRow(const QString &label, QWidget *field, QWidget *parent);

// The base of the rows whose content is made in code for each document:
// every time a document is set, also the same one again, the content is
// made anew; setting no document leaves the last content standing. The
// row's height is the content's. A subclass only says how to make its
// content. Main thread.
class QzHostedInfoController : public QWidget
{
    Q_OBJECT

public:
    explicit QzHostedInfoController(QWidget *parent = nullptr);
    ~QzHostedInfoController() override;

    void setRepresentedObject(tavrel::model::DocumentSchema *document);
    tavrel::model::DocumentSchema *representedObject() const { return m_document; }
    // The current content; none until the first document.
    QWidget *hostingView() const { return m_hosting; }

protected:
    virtual QWidget *createContentView(tavrel::model::DocumentSchema &document) = 0;

private:
    void setupContentView();
    void updateViewHeight();

    tavrel::model::DocumentSchema *m_document = nullptr;
    QHBoxLayout *m_layout;
    QPointer<QWidget> m_hosting;
};

} // namespace tavrel::inspector::ui
