#pragma once

#include "uikit/viewcontroller.h"

#include <QLabel>

namespace tavrel::library::ui {

// The main view while no navigation screen is installed: the library's
// name on the window's backing.
class QzMainPlaceholderViewController : public uikit::QzViewController
{
    Q_OBJECT

public:
    explicit QzMainPlaceholderViewController(const QString &libraryName, QWidget *parent = nullptr);
    QString text() const { return m_name->text(); }

private:
    QLabel *m_name;
};

} // namespace tavrel::library::ui
