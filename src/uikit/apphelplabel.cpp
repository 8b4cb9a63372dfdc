/*
 * Shows labels that open a page of the online help when clicked. The address is worked out once,
 * at construction, and an empty one makes the label plain text. Enter and leave events set the
 * hover flag and rebuild the whole rich text from the flags and the palette.
 */
#include "uikit/apphelplabel.h"

#include "foundation/helplink.h"
#include "foundation/qzbundle.h"

#include <QMouseEvent>
#include <QPalette>
#include <QFormLayout>
#include <QVBoxLayout>

namespace tavrel::uikit {

QUrl appHelpURL(const std::optional<QString> &anchor)
{
    // Without the product's site there is no help to link to.
    const std::optional<QString> site = tavrel::foundation::qzHelpSite();
    if (!site)
        return {};
    // Anchors are fixed lower-case names: appended as they are.
    return QUrl(anchor ? tavrel::foundation::qzHelpLinkAt(*site, *anchor) : *site + QStringLiteral("/help"));
}

AppHelpLabel::AppHelpLabel(const QString &label, const QString &anchor, const tavrel::foundation::QzURLOpener &links,
                           QWidget *parent)
    : AppHelpLabel(label, appHelpURL(anchor), true, links, parent)
{
    // The delegated constructor has already rendered a semibold header, so clearing the flag needs
    // a second render to drop the weight.
    m_header = false;
    render();
}

AppHelpLabel::AppHelpLabel(const QString &label, const QUrl &url, bool marked, const tavrel::foundation::QzURLOpener &links,
                           QWidget *parent)
    : QLabel(parent), m_links(links), m_label(label), m_url(url), m_marked(marked && !url.isEmpty()), m_header(true)
{
    setTextFormat(Qt::RichText);
    // A label without an address is plain text: no mark, nothing to click.
    if (!m_url.isEmpty()) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_url.toString());
    }
    render();
}

void AppHelpLabel::render()
{
    const QPalette pal = palette();
    QColor text = m_hovering ? pal.color(QPalette::Highlight) : pal.color(QPalette::WindowText);
    QColor mark = text;
    // At rest, black text gives a mark of #40000000, a quarter opaque.
    mark.setAlphaF(m_hovering ? 1.0 : 0.25);
    const QString weight = m_header ? QStringLiteral(";font-weight:600") : QString();
    // Escaping keeps a label such as "A < B" from being read as markup. The three-argument arg()
    // fills its places in one go, so a "%1" inside the label stays as it is.
    QString face = QStringLiteral("<span style=\"color:%1%2\">%3</span>")
                       .arg(text.name(QColor::HexArgb), weight, m_label.toHtmlEscaped());
    if (m_marked)
        face += QStringLiteral(" <span style=\"color:%1\">(?)</span>").arg(mark.name(QColor::HexArgb));
    setText(face);
}

void AppHelpLabel::enterEvent(QEnterEvent *event)
{
    // A header without a section of its own stays as it is.
    m_hovering = m_marked;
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
    // The release must still lie inside the label, so dragging off it cancels the click. An
    // unmarked header with an address opens too.
    if (event->button() == Qt::LeftButton && !m_url.isEmpty() && rect().contains(event->position().toPoint()))
        tavrel::foundation::qzOpenURLString(m_links, m_url.toString());
    QLabel::mouseReleaseEvent(event);
}

AppHelpSection::AppHelpSection(const QString &label, const std::optional<QString> &anchor,
                               const tavrel::foundation::QzURLOpener &links, QWidget *parent)
    : QWidget(parent), m_header(new AppHelpLabel(label, appHelpURL(anchor), anchor && !anchor->isEmpty(), links, this)),
      m_form(new QFormLayout)
{
    m_header->setObjectName(QStringLiteral("helpSectionHeader"));
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_header);
    // The form was made without a parent; adding it here gives it to the column, and its row
    // widgets become children of this section.
    column->addLayout(m_form);
}

} // namespace tavrel::uikit
