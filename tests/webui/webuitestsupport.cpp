#include "webuitestsupport.h"

#include "common/testsupport.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

namespace webuitest {

QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    testsupport::spinUntil([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

bool waitFor(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    return testsupport::spinUntil([&] { return evaluate(page, script, 2000).toBool(); }, timeoutMs);
}

QImage grabTo(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    return image;
}

} // namespace webuitest
