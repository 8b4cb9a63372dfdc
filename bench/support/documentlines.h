#pragma once

// The change line of one document as another installation writes it, with
// values that vary with its number so the store sees a spread of amounts
// and days.
#include <QJsonObject>
#include <QString>

namespace bench {

inline QJsonObject documentLine(const QString &uid, int i)
{
    return QJsonObject{{"_id", uid},
                       {"_type", "doc"},
                       {"_v", 1},
                       {"_deleted", false},
                       {"title", QStringLiteral("Invoice %1").arg(i)},
                       {"gross", 12.5 + i % 100},
                       {"currency", "EUR"},
                       {"date", 19000 + i % 700}};
}

} // namespace bench
