#pragma once

#include "uikit/viewcontroller.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <optional>

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::sidebar::ui {

// The empty state beside the sidebar: no node is selected, or the library
// holds no documents yet. It says how documents come in and links to the
// help about importing.
class KVPlaceholderViewController : public uikit::QzViewController
{
    Q_OBJECT

public:
    // links opens the help page; it outlives the screen.
    explicit KVPlaceholderViewController(const foundation::QzURLOpener &links, QWidget *parent = nullptr);

    QLabel *textField() const { return m_textField; }
    QLabel *sublineTextField() const { return m_sublineTextField; }
    QPushButton *helpButton() const { return m_help; }

    // The help page about importing on the configured help site; nothing
    // when the site setting is no web address.
    static std::optional<QUrl> helpPageUrl();
    void doOpenHelpPage();

private:
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
    QPushButton *m_help = nullptr;
    const foundation::QzURLOpener &m_links;
};

} // namespace tavrel::sidebar::ui
