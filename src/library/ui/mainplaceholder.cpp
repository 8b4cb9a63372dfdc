/*
 * Shows the library's name, centred and in faded text, as a fixed label that is filled once at
 * construction and does not follow a later change of name.
 */
#include "library/ui/mainplaceholder.h"

#include "library/ui/styling.h"

#include <QVBoxLayout>

namespace tavrel::library::ui {

QzMainPlaceholderViewController::QzMainPlaceholderViewController(const QString &libraryName, QWidget *parent)
    : uikit::QzViewController(parent), m_name(new QLabel(libraryName, this))
{
    auto *layout = new QVBoxLayout(this);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setAccessibleName(libraryName);
    applyTextStyle(m_name, TextStyle::title3);
    applySecondaryColor(m_name);
    layout->addWidget(m_name);
}

} // namespace tavrel::library::ui
