#include "uikit/apphelplabel.h"

#include "foundation/helplink.h"
#include "foundation/qzbundle.h"

#include <QMouseEvent>
#include <QPalette>

namespace tavrel::uikit {

AppHelpLabel::AppHelpLabel(const QString &label, const QString &anchor, const tavrel::foundation::QzURLOpener &links,
                           QWidget *parent)
    : QLabel(parent), m_links(links), m_label(label),
      m_url(tavrel::foundation::qzHelpLinkAt(
          tavrel::foundation::qzHelpSite().value_or(QString::fromLatin1(tavrel::foundation::kDefaultHelpSiteURL)), anchor))
{
    setTextFormat(Qt::RichText);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_url.toString());
    render();
}

void AppHelpLabel::render()
{
    const QPalette pal = palette();
    QColor text = m_hovering ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText);
    QColor mark = text;
    mark.setAlphaF(m_hovering ? 1.0 : 0.25);
    setText(QStringLiteral("<span style=\"color:%1\">%2</span> <span style=\"color:%3\">(?)</span>")
                .arg(text.name(QColor::HexArgb), m_label.toHtmlEscaped(), mark.name(QColor::HexArgb)));
}

void AppHelpLabel::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    render();
    QLabel::enterEvent(event);
}

void AppHelpLabel::leaveEvent(QEvent *event)
{
    m_hovering = false;
    render();
    QLabel::leaveEvent(event);
}

void AppHelpLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tavrel::foundation::qzOpenURLString(m_links, m_url.toString());
    QLabel::mouseReleaseEvent(event);
}

} // namespace tavrel::uikit
