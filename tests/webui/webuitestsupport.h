#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

class QWebEnginePage;
class QWidget;

namespace webuitest {

// The value of a script run in the page's main world, waited for.
QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs = 10000);
// Waits until the script's value is true.
bool waitFor(QWebEnginePage *page, const QString &script, int timeoutMs = 20000);
// The widget as drawn now, saved beside the test binary under name.
QImage grabTo(QWidget *widget, const QString &name);

} // namespace webuitest
