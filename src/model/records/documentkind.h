#pragma once

#include <QString>

namespace tavrel::model {

// One 32-character text names the kind of a document. The two receipt ids
// are pseudo ids (never record uids); the third is the fixed uid of every
// library's built-in document type, so installations agree on it without
// exchanging anything.
inline const QString &qzCreditKindId()
{
    static const QString id = QStringLiteral("00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5");
    return id;
}
inline const QString &qzDebitKindId()
{
    static const QString id = QStringLiteral("10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5");
    return id;
}
inline const QString &qzDefaultDocumentTypeUid()
{
    static const QString id = QStringLiteral("d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5");
    return id;
}

} // namespace tavrel::model
