#pragma once

#include "detail/kvfoundelement.h"

#include "foundation/decimal.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel::pdf {
class SmartPDFDocument;
}
namespace tavrel::recognition {
class JavascriptFeaturesAPI;
struct FeatureLibrary;
} // namespace tavrel::recognition
namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::detail {

// One found value and where it stands: its page and its box in page space
// (points of the unrotated media box, origin lower left, y up).
struct FoundValue
{
    std::shared_ptr<const KVFoundElement> element;
    int pageIndex = 0;
    QRectF pageBox;
};

// The values of a document the found values are compared with, read on
// the main thread once per render.
struct FoundComparison
{
    std::optional<tavrel::foundation::Decimal> gross;
    std::vector<tavrel::foundation::Decimal> taxes; // the tax, then each tax detail's amount
    std::optional<QDate> date;
    QString iban;
    QString title;
    bool hasContact = false;
    QString contactIban;
    QString contactVatId;

    static FoundComparison of(const tavrel::model::DocumentSchema &doc);
};

struct FoundHighlight
{
    bool highlighted = false;
    QColor color;
};

// The found values of one page as the script answered for it. A page counts
// only with "success" true and an "info" map holding a "found" list; an entry
// needs a known "type", a box of all four numbers and a value of its kind's
// type ("amount" a number, "day" a whole number, the others text).
std::vector<FoundValue> foundValuesOfAnswer(const std::optional<QVariantMap> &answer, int pageIndex);

// Whether the value is already the document's, and the colour of its button.
// With the tax key held an amount that is not the gross takes the tax colour.
FoundHighlight highlightOf(const KVFoundElement &element, const FoundComparison &document, bool taxKeyHeld);

// The pages whose values are looked for: the first three at most.
inline constexpr int kFoundValuePages = 3;

// Runs the feature script on each listed page (each alone, as a document of
// one page) with the caller's script context. Any thread; the document's own
// lock serialises its reads.
std::vector<FoundValue> findValues(const tavrel::pdf::SmartPDFDocument &pdf, const QList<int> &pages,
                                   const tavrel::recognition::FeatureLibrary *library,
                                   tavrel::recognition::JavascriptFeaturesAPI &api);

} // namespace tavrel::detail
