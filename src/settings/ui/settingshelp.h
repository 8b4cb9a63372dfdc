#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::settings::ui {

// Turns the labels of a settings pane's rows and the titles of its sections
// into links to their pages of the help, where the help has one: the row
// labels become help labels, the titles help sections. The pane keeps links.
void addHelpLinks(QWidget &pane, std::shared_ptr<const tavrel::foundation::QzURLOpener> links);

// Content under the title of its text key: with links a help section whose
// title opens the help at the anchor, without them a plain bold title.
QWidget *titledSection(const QString &titleKey, const char *anchor, QWidget *content,
                       std::shared_ptr<const tavrel::foundation::QzURLOpener> links);

} // namespace tavrel::settings::ui
