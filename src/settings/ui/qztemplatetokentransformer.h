#pragma once

#include "uikit/valuetransformer.h"

namespace tavrel::settings::ui {

// A template's stored text to the list of texts and tokens a token field
// shows (a QzTemplate), and that list back to stored text. Anything but a
// text reads as no template; no template writes as the empty text.
class QzTemplateTokenTransformer final : public tavrel::uikit::ValueTransformer
{
public:
    static QString staticName() { return QStringLiteral("QzTemplateTokenTransformer"); }
    QString name() const override { return staticName(); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
};

} // namespace tavrel::settings::ui
