#pragma once

#include "web/ui/vuebaseviewcontroller.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace tavrel::web::ui {

// What the history page may have opened, and how: the composition root
// hands the document list's ways of opening a document's stored file or
// its original (a sealed library's file is opened from a decrypted copy,
// an original of an unknown type only revealed).
struct HistoryOpening
{
    std::function<void(const QString &documentUid, bool original)> openDocumentFile;
};

// The change history of one document, in the inspector in place of the
// property rows. The page is told the document with "updateHistory" and
// asks GET_/history for it. What it asks to open is checked here: only
// web and mail addresses, each shown to the user first, and only the
// stored file or original of the document shown. Main thread.
class KVHistoryWebViewController : public VueBaseViewController
{
    Q_OBJECT

public:
    KVHistoryWebViewController(tavrel::web::WebAppServices services, HistoryOpening opening, QWidget *parent = nullptr);
    ~KVHistoryWebViewController() override;

    QUrl startUrl() const override;

    void setCurrentDocument(const QString &uid) { m_currentDocument = uid; }
    const QString &currentDocument() const { return m_currentDocument; }
    // Tells the page which document to show (held back until it has spoken).
    void emitCurrentHistory();

    // The page's "openUrl": http(s) and mailto only, after the user agreed;
    // anything else is refused with a message. Returns whether it opened.
    bool openUrl(const QString &text);
    // The page's "openAsset": the shown document's file or original only.
    bool openAsset(const QString &assetUrl);

protected:
    void setupWebView() override;

private:
    void tell(const QString &message, const QString &detail);

    HistoryOpening m_opening;
    QString m_currentDocument;
};

} // namespace tavrel::web::ui
