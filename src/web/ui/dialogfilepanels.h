#pragma once

#include "web/webfilepanels.h"

#include <QPointer>
#include <QWidget>

namespace tavrel::web::ui {

// The files plugin's panels as the desktop's file dialogs, over the window
// of the screen that asks.
class DialogFilePanels : public tavrel::web::WebFilePanels
{
public:
    explicit DialogFilePanels(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done) override;
    void chooseOpenFile(const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tavrel::web::ui
