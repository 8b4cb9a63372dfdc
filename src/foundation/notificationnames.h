#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tavrel::foundation {

// The names of the notifications the subsystems exchange on the default
// notification centre; each text is the name itself. Payloads are listed where
// a name carries one.

// user info: "docUID" and "session"
inline const QString qz_didImportItem = QStringLiteral("qz_didImportItem");
inline const QString qz_didChangeSearchString = QStringLiteral("qz_didChangeSearchString");
inline const QString qz_willUpdateWatchedFoldersList = QStringLiteral("qz_willUpdateWatchedFoldersList");
inline const QString qz_didChangeDocumentCount = QStringLiteral("qz_didChangeDocumentCount");
inline const QString qz_shouldUpdateConfirmButton = QStringLiteral("qz_shouldUpdateConfirmButton");
// object or user info: "max" and "value" (integers)
inline const QString qz_shouldUpdateProgressUI = QStringLiteral("qz_shouldUpdateProgressUI");
inline const QString qz_shouldUpdateValueHighlights = QStringLiteral("qz_shouldUpdateValueHighlights");
inline const QString qz_shouldSaveDocument = QStringLiteral("qz_shouldSaveDocument");
// object: the document uid text
inline const QString qz_shouldSelectDocumentByUID = QStringLiteral("qz_shouldSelectDocumentByUID");
inline const QString qz_shouldPerformPayment = QStringLiteral("qz_shouldPerformPayment");
inline const QString qz_didFinishStartupSync = QStringLiteral("qz_didFinishStartupSync");
// object: a LibraryChanges (librarychanges.h), one per saved change set;
// the windows decide from it what to draw again
inline const QString qz_didUpdateRecords = QStringLiteral("qz_didUpdateRecords");
// object: a qz_didUpdateDocumentsSelectionInfo
inline const QString qz_didUpdateDocumentsSelection = QStringLiteral("qz_didUpdateDocumentsSelection");
// object: the node uid text, such as "filter/recent" or "all"
inline const QString qz_shouldSelectTreeNode = QStringLiteral("qz_shouldSelectTreeNode");
inline const QString qz_setTreeNodeTitle = QStringLiteral("qz_setTreeNodeTitle");
inline const QString qz_showTreeItemPopover = QStringLiteral("qz_showTreeItemPopover");
inline const QString qz_didUpdateTreeNodeSelection = QStringLiteral("qz_didUpdateTreeNodeSelection");
inline const QString qz_shouldSelectFilter = QStringLiteral("qz_shouldSelectFilter");
inline const QString qz_startWebServer = QStringLiteral("qz_startWebServer");

// The object of qz_didUpdateDocumentsSelection.
struct qz_didUpdateDocumentsSelectionInfo
{
    bool isSelection = false; // at least one document is selected
    QStringList documentUIDs; // the active documents, in list order
    friend bool operator==(const qz_didUpdateDocumentsSelectionInfo &,
                           const qz_didUpdateDocumentsSelectionInfo &) = default;
};

} // namespace tavrel::foundation

Q_DECLARE_METATYPE(tavrel::foundation::qz_didUpdateDocumentsSelectionInfo)
