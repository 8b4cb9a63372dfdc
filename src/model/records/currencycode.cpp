#include "model/records/currencycode.h"

#include "foundation/qzcurrency.h"

#include <QRegularExpression>

namespace tavrel::model {

CurrencyCodeChoice qzCurrencyCodeFromInput(const std::optional<QString> &input, const QString &defaultCode)
{
    QString t = input ? input->trimmed().toLower() : QString();
    if (t.isEmpty())
        t = defaultCode.toLower();
    if (const auto code = tavrel::foundation::qzCurrencyAliasCode(t))
        return {*code, true};
    return {t.toUpper(), false};
}

qint64 qzReferenceNumber(const std::optional<QString> &reference)
{
    if (!reference)
        return 0;
    // Lazy head, greedy zeros, digits, then no digit: group 3 is always the
    // last digit run without its leading zeros ("000" keeps one zero).
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(0*)(\\d+)([^\\d]*)$"));
    if (!pattern.isValid())
        return 0;
    const auto match = pattern.match(reference->trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.captured(3).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace tavrel::model
