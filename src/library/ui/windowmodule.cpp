/*
 * Finds the visible library window and resolves what a main view's parts ask for, falling back
 * from the shell's services to the library's session.
 */
#include "library/ui/windowmodule.h"

#include "library/kvtavrellibrary.h"
#include "library/librarysession.h"

#include "foundation/notificationcenter.h"

#include <QApplication>

namespace tavrel::library::ui {

QWidget *shownLibraryWindow()
{
    // The cast also matches subclasses of the window; with several visible, the first in Qt's list
    // is returned.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<KVTavrelWindow *>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

MainViewParts::MainViewParts(std::shared_ptr<KVTavrelLibrary> library, WindowServices services,
                             std::shared_ptr<tavrel::documents::DocumentListState> listState)
    : m_library(std::move(library)), m_services(std::move(services)), m_listState(std::move(listState))
{
    // These have no fallback here, and defaults() dereferences its pointer unchecked; the other
    // services may stay unset.
    Q_ASSERT(m_services.defaults && m_services.modifierKeys && m_services.urlOpener && m_listState);
}

std::shared_ptr<LibrarySession> MainViewParts::session() const
{
    const auto library = m_library.lock();
    return library ? library->session() : nullptr;
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> MainViewParts::alertsFor(const LibrarySession &session) const
{
    return m_services.alerts ? m_services.alerts : session.alerts();
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> MainViewParts::listQuestionsFor(const LibrarySession &session) const
{
    // With neither listQuestions nor alerts set, the chain ends at the session's own presenter.
    return m_services.listQuestions ? m_services.listQuestions : alertsFor(session);
}

tavrel::foundation::QzNotificationCenter &MainViewParts::announcements() const
{
    return tavrel::foundation::QzNotificationCenter::defaultCenter();
}

} // namespace tavrel::library::ui
