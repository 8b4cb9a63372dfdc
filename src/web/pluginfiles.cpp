/*
 * Answers three routes for the page: fetching a web address, saving a request's body and reading a
 * local file. importRoute() does its work directly in the handler. The other two check the request
 * there, move to the main thread to open a panel, and finish in exportTo() or answerFile() once
 * the panel reports a path. The operation is captured at each step, so it lives until it is
 * answered, and an early return in a handler answers first. Failures share one text and status;
 * some also leave their reason in the log.
 */
#include "web/pluginfiles.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "import/operation/importaddresses.h"
#include "model/context/assetsource.h"
#include "web/appresthandler.h"
#include "web/vuebasecore.h"
#include "web/webfilepanels.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QSaveFile>

namespace tavrel::web {

namespace {

const QString kFail = QStringLiteral("Fail");

// Name and content are judged together, so a file without a telling suffix can still get its type
// from its bytes.
QByteArray mimeFor(const QString &fileName, const QByteArray &bytes)
{
    return QMimeDatabase().mimeTypeForFileNameAndData(fileName, bytes).name().toUtf8();
}

// The panels of the screen, or nothing once it is gone.
std::shared_ptr<WebFilePanels> panelsOf(const std::weak_ptr<QzPlugin> &plugin)
{
    // Null comes back in three cases: the plugin is destroyed, it is torn down or its screen is
    // gone, or the screen has no panels.
    const auto self = plugin.lock();
    VueBaseCore *screen = self ? self->context() : nullptr;
    return screen ? screen->services().filePanels : nullptr;
}

// Needs neither plugin nor screen, so it also answers after a tear-down. The fetch returns its
// result directly and holds the handler's thread until then.
void importRoute(const AppRESTOperationPtr &operation)
{
    const QString text = operation->query().value(QStringLiteral("url"));
    // Strict parsing makes a malformed address invalid, such as one with a stray percent sign,
    // where the tolerant mode would repair it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The page asks for addresses only: a local file reaches it solely
    // through the open panel, and no address on this computer (where the
    // library's own server and other services listen) is fetched for it.
    if (text.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        operation->responseError(kFail, 404);
        return;
    }
    // The same policy serves the check here and the fetch below.
    const tavrel::model::AssetSourcePolicy policy = tavrel::import::importFetchPolicy(std::nullopt);
    if (!policy.allowAddress(url)) {
        // A user name or password inside the address stays out of the log.
        QZ_LOG_WARNING(QStringLiteral("#web import refused address ") + url.toDisplayString(QUrl::RemoveUserInfo));
        operation->responseError(kFail, 404);
        return;
    }
    const std::optional<QByteArray> bytes = tavrel::model::qzFetchRemoteFile(url, policy);
    if (!bytes) {
        operation->responseError(kFail, 404);
        return;
    }
    // An address that ends in a slash has no file name; its type then rests on the bytes alone.
    operation->respond(200, mimeFor(url.fileName(), *bytes), *bytes);
}

// The body must be present: the route checks that before it opens the panel, and it is
// dereferenced here unchecked.
void exportTo(const AppRESTOperationPtr &operation, const std::optional<QString> &path, const QString &proposed)
{
    if (!path || path->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#web Cannot get URL save panel for ") + proposed);
        operation->responseError(kFail, 404);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any step leaves an earlier file of that name as it was. Comparing sizes also catches a
    // short write.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*operation->body()) != operation->body()->size() || !file.commit()) {
        QZ_LOG_WARNING(QStringLiteral("#web Export error ") + file.errorString());
        operation->responseError(kFail, 404);
        return;
    }
    operation->respond(201, QByteArrayLiteral("application/json"),
                       QJsonDocument(QJsonObject{{QStringLiteral("success"), true}}).toJson(QJsonDocument::Indented));
}

void answerFile(const AppRESTOperationPtr &operation, const std::optional<QString> &path)
{
    if (!path || path->isEmpty()) {
        operation->responseError(kFail, 404);
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        operation->responseError(kFail, 404);
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, even after an error; without this check a partly read
    // file would be sent as a whole one.
    if (file.error() != QFileDevice::NoError) {
        operation->responseError(kFail, 404);
        return;
    }
    const QString name = QFileInfo(*path).fileName();
    operation->respond(200, mimeFor(name, bytes), bytes, name);
}

} // namespace

PluginFiles::PluginFiles(VueBaseCore &context) : QzPlugin(context, QStringLiteral("PluginFiles")) {}

void PluginFiles::setupPlugin()
{
    VueBaseCore *screen = context();
    if (!screen) {
        QZ_LOG_ERROR(QStringLiteral("#web No context"));
        return;
    }
    const std::weak_ptr<QzPlugin> weakSelf = shared_from_this();
    screen->rest().addRoute(QStringLiteral("GET_/import"), importRoute);
    screen->rest().addRoute(QStringLiteral("POST_/export"), [weakSelf](const AppRESTOperationPtr &operation) {
        if (!operation->body()) {
            operation->responseError(kFail, 404);
            return;
        }
        // Only the file name: where it goes is the user's choice in the panel.
        QString proposed = QFileInfo(operation->query().value(QStringLiteral("name"))).fileName();
        // "a/b.pdf" proposes "b.pdf"; a missing name, or one that ends in a slash, leaves nothing
        // and gets the default.
        if (proposed.isEmpty())
            proposed = QStringLiteral("untitled.bin");
        if (operation->query().value(QStringLiteral("open")) == QLatin1String("tavrel")) {
            // That mode shows no panel and writes nothing; the page still
            // hears that nothing was saved.
            operation->responseError(kFail, 404);
            return;
        }
        tavrel::foundation::qzRunOnMainAsync([weakSelf, operation, proposed] {
            const auto panels = panelsOf(weakSelf);
            if (!panels) {
                operation->responseError(kFail, 404);
                return;
            }
            // The callback holds the operation and not the plugin, so a choice made after the
            // tear-down is still carried out and answered.
            panels->chooseSaveFile(proposed, [operation, proposed](const std::optional<QString> &path) {
                exportTo(operation, path, proposed);
            });
        });
    });
    screen->rest().addRoute(QStringLiteral("GET_/file"), [weakSelf](const AppRESTOperationPtr &operation) {
        // Stays empty when the page names no types. "png,,pdf" gives two entries, as empty parts
        // are dropped; spaces around a part are kept.
        QStringList types;
        if (operation->query().contains(QStringLiteral("accept")))
            types = operation->query().value(QStringLiteral("accept")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        tavrel::foundation::qzRunOnMainAsync([weakSelf, operation, types] {
            const auto panels = panelsOf(weakSelf);
            if (!panels) {
                operation->responseError(kFail, 404);
                return;
            }
            panels->chooseOpenFile(types, [operation](const std::optional<QString> &path) { answerFile(operation, path); });
        });
    });
}

} // namespace tavrel::web
