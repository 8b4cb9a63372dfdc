#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::uikit {

enum class Appearance { light, dark };

// The light and dark palettes of the application, and switching between
// them. The desktop's wish comes from the XDG desktop portal's
// org.freedesktop.appearance color-scheme when a session bus is there.
QPalette appearancePalette(Appearance appearance);
void applyAppearance(Appearance appearance);
// Reads the portal once and follows its changes; without a session bus or
// portal the palette stays as it is. Returns whether the portal answered.
bool followDesktopAppearance();

// The system colours as CSS texts for the web pages, resolved for a palette.
namespace QzSystemColors {
const QStringList &colorNames();
QMap<QString, QString> currentColorsDict(const std::optional<QPalette> &palette = std::nullopt);
// "#rrggbb" for opaque colours, else "rgba(r, g, b, a.aaa)".
QString cssColorText(const QColor &color);
} // namespace QzSystemColors

// Calls its handler 0.1 s after each switch between light and dark, with the
// new state and the resolved colours. Not at creation; never after its end.
class QzAppearanceObserver : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(bool isDark, const QMap<QString, QString> &colors)>;
    explicit QzAppearanceObserver(Handler handler, QObject *parent = nullptr);
    ~QzAppearanceObserver() override;

    static bool isDarkAppearance();
    static QString appearanceMode();
    void appearanceDidChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
    std::optional<bool> m_lastIsDark;
};

} // namespace tavrel::uikit
