#pragma once

#include <QLabel>
#include <QUrl>

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::uikit {

// A form row's label that is also a link into the online help at an anchor:
// the text with a question mark, faint until the pointer is over it.
class AppHelpLabel : public QLabel
{
    Q_OBJECT

public:
    // The link opens through links, which outlives the label.
    AppHelpLabel(const QString &label, const QString &anchor, const tavrel::foundation::QzURLOpener &links,
                 QWidget *parent = nullptr);
    QUrl url() const { return m_url; }
    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();
    const tavrel::foundation::QzURLOpener &m_links;
    QString m_label;
    QUrl m_url;
    bool m_hovering = false;
};

} // namespace tavrel::uikit
