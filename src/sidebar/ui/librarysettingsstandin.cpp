/*
 * Fills the view either with the content widget it is given, edge to edge, or with a heading, the
 * library's name and its file path when there is one.
 */
#include "sidebar/ui/librarysettingsstandin.h"

#include "library/librarysession.h"
#include "uikit/localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

KVLibrarySettingsStandIn::KVLibrarySettingsStandIn(const std::shared_ptr<library::LibrarySession> &session, QWidget *content,
                                                   QWidget *parent)
    : uikit::QzViewController(parent)
{
    setObjectName(QStringLiteral("librarySettings"));
    auto *layout = new QVBoxLayout(this);
    if (content) {
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes this view the parent of the content, which is then deleted with it.
        layout->addWidget(content);
        return;
    }
    auto *heading = new QLabel(uikit::localizedText(QStringLiteral("Library Settings")), this);
    QFont font = heading->font();
    font.setBold(true);
    // Scales the default size, so a 10 point font becomes 13 point.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *name = new QLabel(session ? session->displayName() : QString(), this);
    name->setObjectName(QStringLiteral("librarySettingsName"));
    layout->addWidget(name);
    // Without a session or a file URL the path label is left out.
    if (const std::optional<QUrl> location = session ? session->fileUrl() : std::nullopt) {
        auto *path = new QLabel(location->toLocalFile(), this);
        path->setForegroundRole(QPalette::PlaceholderText);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(path);
    }
    layout->addStretch(1);
    layout->setContentsMargins(24, 20, 24, 20);
}

} // namespace tavrel::sidebar::ui
