/*
 * Gives web page tests plain return values for the engine's asynchronous work. waitFor polls a
 * script through evaluate, while grabTo polls the widget's picture. Running out of time raises no
 * error here: callers get an invalid QVariant, false or the last image grabbed.
 */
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
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    testsupport::spinUntil([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

bool waitFor(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    return testsupport::spinUntil([&] { return evaluate(page, script, 2000).toBool(); }, timeoutMs);
}

namespace {

bool oneColour(const QImage &image)
{
    // A null image counts as blank, so grabTo keeps waiting.
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

QImage grabTo(QWidget *widget, const QString &name)
{
    // The engine draws its frames on its own time: wait for one with
    // content that the next frames no longer change.
    QImage image;
    QImage previous;
    // Counts repeats, not grabs: 2 means three equal grabs in a row, and a blank or changed one
    // resets it to 0.
    int same = 0;
    testsupport::spinUntil([&] {
        testsupport::spinUntil([] { return false; }, 150);
        image = widget->grab().toImage();
        same = (!oneColour(image) && image == previous) ? same + 1 : 0;
        previous = image;
        return same >= 2;
    }, 15000);
    image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    return image;
}

} // namespace webuitest
