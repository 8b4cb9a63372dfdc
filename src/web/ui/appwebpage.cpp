/*
 * Keeps the web application's page on its own origin: every navigation the engine asks about is
 * sorted into load, open outside or refuse, and those not loaded are reported through a signal.
 * The sorting is a free function of the address and the frame, apart from the page object that
 * acts on it.
 */
#include "web/ui/appwebpage.h"

#include "web/ui/appschemes.h"

#include "foundation/log.h"
#include "foundation/qzbundle.h"

#include <QWebEngineSettings>

namespace tavrel::web::ui {

NavigationDecision decideNavigation(const QUrl &url, bool isMainFrame)
{
    if (isAppOrigin(url))
        return NavigationDecision::load;
    // The page's blank start and its own fragments.
    if (url.isEmpty() || url.toString() == QLatin1String("about:blank"))
        return NavigationDecision::load;
    if (!isMainFrame)
        return NavigationDecision::refuse;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return NavigationDecision::openOutside;
    return NavigationDecision::refuse;
}

AppWebPage::AppWebPage(QWebEngineProfile *profile, std::shared_ptr<const tavrel::foundation::QzURLOpener> opener,
                       QObject *parent)
    : QWebEnginePage(profile, parent), m_opener(std::move(opener))
{
    // These are the page's own settings, which take precedence over those of its profile.
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
}

bool AppWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    const NavigationDecision decision = decideNavigation(url, isMainFrame);
    if (decision == NavigationDecision::load)
        return true;
    if (decision == NavigationDecision::openOutside) {
        // A missing opener counts as a failed opening. Either is only logged, and the signal below
        // still says openOutside, so a receiver can't tell from it whether anything opened.
        if (!m_opener || !m_opener->open(url))
            QZ_LOG_WARNING(QStringLiteral("#web Could not open ") + url.toDisplayString());
    } else {
        QZ_LOG_WARNING(QStringLiteral("#web Navigation refused: ") + url.toDisplayString());
    }
    emit navigationDiverted(url, decision);
    // False makes the engine drop the navigation, so the current page stays as it is.
    return false;
}

QWebEnginePage *AppWebPage::createWindow(WebWindowType type)
{
    // The page opens no windows: its links to the web go to the browser.
    Q_UNUSED(type)
    return nullptr;
}

QStringList AppWebPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes)
{
    // The page chooses no files on its own: the files plugin asks through
    // its own panel.
    Q_UNUSED(mode)
    Q_UNUSED(oldFiles)
    Q_UNUSED(acceptedMimeTypes)
    return {};
}

} // namespace tavrel::web::ui
