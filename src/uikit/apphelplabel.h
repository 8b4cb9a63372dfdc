#pragma once

#include <QLabel>
#include <QUrl>

#include <optional>

class QFormLayout;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::uikit {

// The help page at an anchor of the help site: ".../help#anchor", or the
// general ".../help" without one.
QUrl appHelpURL(const std::optional<QString> &anchor);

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
    // A section's header: semibold, and with the question mark and the
    // hover light only when it names a section of the help.
    AppHelpLabel(const QString &label, const QUrl &url, bool marked, const tavrel::foundation::QzURLOpener &links,
                 QWidget *parent);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();
    const tavrel::foundation::QzURLOpener &m_links;
    QString m_label;
    QUrl m_url;
    bool m_marked = true;
    bool m_header = false;
    bool m_hovering = false;
    friend class AppHelpSection;
};

// A titled group of form rows whose title links to the help: with an
// anchor to that section, without one (or with an empty one) to the help
// as a whole, showing then neither mark nor hover light.
class AppHelpSection : public QWidget
{
    Q_OBJECT

public:
    AppHelpSection(const QString &label, const std::optional<QString> &anchor, const tavrel::foundation::QzURLOpener &links,
                   QWidget *parent = nullptr);
    QUrl url() const { return m_header->url(); }
    bool hasSection() const { return m_header->m_marked; }
    bool isHovering() const { return m_header->isHovering(); }
    AppHelpLabel *header() const { return m_header; }
    // The section's rows.
    QFormLayout *form() const { return m_form; }

private:
    AppHelpLabel *m_header;
    QFormLayout *m_form;
};

} // namespace tavrel::uikit
