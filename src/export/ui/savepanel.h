#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace tavrel::exports::ui {

// The path with ".suffix" added unless it ends in it already (in any case).
QString withSuffix(const QString &path, const QString &suffix);

// The desktop's save panel for one kind of file, proposing proposedName with
// the suffix; a name typed without the suffix gets it. Nothing when the user
// cancels.
std::optional<QString> runSavePanel(QWidget *parent, const QString &title, const QString &proposedName, const QString &suffix,
                                    const QString &filter);

} // namespace tavrel::exports::ui
