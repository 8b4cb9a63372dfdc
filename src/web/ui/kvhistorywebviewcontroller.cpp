/*
 * Shows one document's change history in a web page and answers the page's requests to open links
 * and files. When the page reports ready, the current document's uid goes to it in an
 * updateHistory event. A link must pass a check of its scheme and the user's confirmation before
 * the opener gets it, while a file is handed to the HistoryOpening callback only if the current
 * document stores it.
 */
#include "web/ui/kvhistorywebviewcontroller.h"

#include "web/bridgepayloads.h"
#include "web/pluginhistory.h"
#include "web/qzmessagebridge.h"
#include "web/qzpluginmanager.h"

#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"

namespace tavrel::web::ui {

KVHistoryWebViewController::KVHistoryWebViewController(tavrel::web::WebAppServices services, HistoryOpening opening,
                                                       QWidget *parent)
    : VueBaseViewController(std::move(services), parent), m_opening(std::move(opening))
{
    setObjectName(QStringLiteral("KVHistoryWebViewController"));
}

KVHistoryWebViewController::~KVHistoryWebViewController()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit #history #web KVHistoryWebViewController"));
}

QUrl KVHistoryWebViewController::startUrl() const
{
    return routeUrl(VueBaseViewController::startUrl(), QStringLiteral("/history"));
}

void KVHistoryWebViewController::setupWebView()
{
    VueBaseViewController::setupWebView();
    QZ_LOG_DEBUG(QStringLiteral("#history #web setupWebView"));
    // Set up before the bridge is looked up, so the plugin is there even when the handlers below
    // are not.
    core().pluginManager().setupPlugin(std::make_shared<tavrel::web::PluginHistory>(core()));
    tavrel::web::QzMessageBridge *bridge = core().bridge();
    if (!bridge)
        return;
    // The handlers hold the view weakly: a message that arrives after its destruction is decoded
    // but has no further effect.
    const QPointer<KVHistoryWebViewController> self(this);
    bridge->on(QStringLiteral("openUrl"), [self](const std::optional<QString> &value) {
        const auto info = tavrel::web::decodeBridgePayload<tavrel::web::BridgeOnOpenUrlInfo>(value);
        if (self)
            self->openUrl(info.url);
    });
    bridge->on(QStringLiteral("openAsset"), [self](const std::optional<QString> &value) {
        const auto info = tavrel::web::decodeBridgePayload<tavrel::web::BridgeOnOpenAssetInfo>(value);
        if (self)
            self->openAsset(info.url);
    });
    bridge->on(QStringLiteral("ready"), [self](const std::optional<QString> &value) {
        const auto info = tavrel::web::decodeBridgePayload<tavrel::web::BridgeOnReadyInfo>(value);
        QZ_LOG_INFO(QStringLiteral("#history #web WebView is ready %1 %2").arg(info.app).arg(info.version));
        // Each ready is answered, so a page that loads again receives the document again.
        if (self)
            self->emitCurrentHistory();
    });
}

void KVHistoryWebViewController::emitCurrentHistory()
{
    // Having no document yet is an ordinary state: nothing is sent and the page keeps what it
    // shows.
    if (m_currentDocument.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("#history #web emitCurrentHistory No document available"));
        return;
    }
    if (tavrel::web::QzMessageBridge *bridge = core().bridge())
        bridge->emitEvent(QStringLiteral("updateHistory"),
                          tavrel::web::encodeBridgePayload(tavrel::web::BridgeEmitUpdateHistoryInfo{m_currentDocument}));
}

void KVHistoryWebViewController::tell(const QString &message, const QString &detail)
{
    if (const auto alerts = alertPresenter())
        alerts->showAlert(message, detail);
}

// True means the opener accepted the address. False covers a refused address, a cancelled question
// and a failed opening; only the cancel, or a lack of any alert presenter, passes without a
// message.
bool KVHistoryWebViewController::openUrl(const QString &text)
{
    // The addresses come from change lines other installations wrote: the
    // page may name only web and mail addresses, and the user sees each
    // before anything opens it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is required for http and https alone, because a mailto address has none.
    const bool allowed = url.isValid() && (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
                                           || scheme == QLatin1String("mailto"));
    if (!allowed) {
        QZ_LOG_WARNING(QStringLiteral("#history #web openUrl refused: ") + text.left(200));
        // Cut to 200 characters, as the text comes from the page and can be of any length.
        tell(tr("The link could not be opened."), text.left(200));
        return false;
    }
    const auto alerts = alertPresenter();
    // Without a presenter the question cannot be asked, and then the link stays closed.
    if (!alerts || !alerts->confirm(tr("Open this link?"), url.toDisplayString()))
        return false;
    const auto &opener = core().services().urlOpener;
    if (!opener || !opener->open(url)) {
        tell(tr("The link could not be opened."), url.toDisplayString());
        return false;
    }
    return true;
}

bool KVHistoryWebViewController::openAsset(const QString &assetUrl)
{
    const auto session = core().session();
    const auto moc = session ? session->storeContext() : nullptr;
    if (!moc) {
        QZ_LOG_WARNING(QStringLiteral("#history #web on_openAsset No document available for opening asset"));
        return false;
    }
    // Looked up at each request, so a document that can no longer be found opens nothing.
    const auto *doc = tavrel::model::DocumentSchema::qzGetRecord(moc.get(), m_currentDocument);
    // The empty name is refused here because it would equal the field of a document that stores no
    // such file.
    if (!doc || assetUrl.isEmpty() || !m_opening.openDocumentFile) {
        QZ_LOG_WARNING(QStringLiteral("#history #web on_openAsset No document available for opening asset"));
        return false;
    }
    // Only what the shown document itself stores; any other asset the page
    // names is not the page's to open.
    if (assetUrl == doc->asset()) {
        m_opening.openDocumentFile(doc->uid(), false);
        return true;
    }
    // Reached only when the name is not the asset: if both fields hold the same name, the first
    // test wins and the flag passed is false.
    if (assetUrl == doc->assetOriginal()) {
        m_opening.openDocumentFile(doc->uid(), true);
        return true;
    }
    QZ_LOG_WARNING(QStringLiteral("#history #web on_openAsset refused an asset of another document"));
    return false;
}

} // namespace tavrel::web::ui
