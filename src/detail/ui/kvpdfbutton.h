#pragma once

#include "detail/foundvalues.h"

#include <QAbstractButton>
#include <QColor>

#include <memory>

namespace tavrel::detail::ui {

// The small button over one found value. It reports the pointer entering
// and leaving and the click with its element; a secondary click asks for
// the PDF view's context menu, which then begins with this element's
// commands. It draws its frame itself: highlighted when the value is the
// document's already, else faintly while the pointer is in the PDF view.
class KVPDFButton : public QAbstractButton
{
    Q_OBJECT

public:
    KVPDFButton(FoundValue value, FoundHighlight highlight, QWidget *parent);

    const FoundValue &foundValue() const { return m_value; }
    const std::shared_ptr<const KVFoundElement> &element() const { return m_value.element; }
    const FoundHighlight &highlight() const { return m_highlight; }
    void setFaint(bool faint);
    bool isHovered() const { return m_hovered; }

signals:
    void entered(const std::shared_ptr<const KVFoundElement> &element);
    void exited(const std::shared_ptr<const KVFoundElement> &element);
    void activated(const std::shared_ptr<const KVFoundElement> &element);
    void menuRequested(const QPoint &globalPoint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    FoundValue m_value;
    FoundHighlight m_highlight;
    bool m_faint = false;
    bool m_hovered = false;
};

} // namespace tavrel::detail::ui
