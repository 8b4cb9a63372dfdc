/*
 * Sets the application's light or dark palette, follows the desktop's preference over D-Bus, and
 * turns named colours into CSS text. The portal's first answer and its later signals end in
 * applyAppearance, which records the choice in g_applied and then sets the palette. The palette
 * event reaches QzAppearanceObserver, which hands its handler the mode and a fresh colour map when
 * the mode has flipped. Create the application object first: the listener is parented to it and
 * the event filter is installed on it.
 */
#include "uikit/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>
#include <memory>

#include "foundation/log.h"

namespace tavrel::uikit {

namespace {

// Empty until applyAppearance first runs; from then on it decides isDarkAppearance, whatever the
// palette's own colours say.
std::optional<Appearance> g_applied;

QColor rgb(int r, int g, int b, double a = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

} // namespace

// Light starts from Fusion's standard palette and changes two roles, while dark sets its roles one
// by one.
QPalette appearancePalette(Appearance appearance)
{
    QPalette p;
    if (appearance == Appearance::light) {
        // The style only lends its palette: it goes again at once.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        p = fusion->standardPalette();
        p.setColor(QPalette::Highlight, rgb(0x1a, 0x73, 0xe8));
        p.setColor(QPalette::Link, rgb(0x1a, 0x66, 0xd0));
        return p;
    }
    // The window colour must stay below lightness 128, or isDark would take this palette for a
    // light one and the named colours would get their light variants.
    const QColor window = rgb(0x2b, 0x2b, 0x2e);
    const QColor base = rgb(0x1e, 0x1e, 0x20);
    const QColor text = rgb(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, rgb(0x34, 0x34, 0x38));
    p.setColor(QPalette::ToolTipBase, rgb(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, rgb(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, rgb(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, rgb(0xff, 0x45, 0x3a));
    p.setColor(QPalette::Light, rgb(0x4a, 0x4a, 0x4f));
    p.setColor(QPalette::Midlight, rgb(0x40, 0x40, 0x45));
    p.setColor(QPalette::Mid, rgb(0x55, 0x55, 0x5a));
    p.setColor(QPalette::Dark, rgb(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, rgb(0, 0, 0));
    p.setColor(QPalette::Highlight, rgb(0x2f, 0x7c, 0xf6));
    p.setColor(QPalette::HighlightedText, rgb(0xff, 0xff, 0xff));
    p.setColor(QPalette::Link, rgb(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::LinkVisited, rgb(0xb4, 0x8c, 0xff));
    // Setting a role without a group fills the active, inactive and disabled groups alike, so
    // these disabled shades must come after the general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, rgb(0x7a, 0x7a, 0x7f));
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, rgb(0x33, 0x33, 0x36));
    return p;
}

void applyAppearance(Appearance appearance)
{
    // Widget styles need a QApplication; with a plain QGuiApplication or no application the cast
    // gives null and the style is left alone.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setStyle(QStringLiteral("Fusion"));
    // Recorded before setPalette, because the palette event can arrive during that call and its
    // receivers may ask isDarkAppearance. The palette is set after the style so that the chosen
    // colours are the last word.
    g_applied = appearance;
    QApplication::setPalette(appearancePalette(appearance));
}

namespace {

// The portal's answer: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<Appearance> fromColorScheme(const QVariant &value)
{
    // A value from the bus may sit in several variant wrappers, and the loop peels them until
    // something else is left. A reply holding a variant in a variant around 1 takes two rounds and
    // gives dark; a bare 1 takes none.
    QVariant v = value;
    while (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return Appearance::dark;
    if (scheme == 2)
        return Appearance::light;
    return std::nullopt;
}

// A QObject with a real slot, because the D-Bus connection finds its target by signature text.
class PortalListener : public QObject
{
    Q_OBJECT

public slots:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        // The portal sends this signal for other settings too, so both names are checked. A change
        // to no preference gives light: going from 1 to 0 leaves dark mode.
        if (ns == u"org.freedesktop.appearance" && key == u"color-scheme")
            applyAppearance(fromColorScheme(value.variant()).value_or(Appearance::light));
    }
};

} // namespace

// True means the portal answered, not that an appearance was applied: without a preference the
// present one stays. On false this call has set up no listener, so it does not follow later
// desktop changes.
bool followDesktopAppearance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for at most 1000 milliseconds. A missing portal or a timeout comes
    // back as an error message, which fails the type check.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    if (const std::optional<Appearance> wish = fromColorScheme(reply.arguments().front()))
        applyAppearance(*wish);
    // Calling again rereads the setting but connects only once, so a change is not applied twice.
    // The application owns the listener, and the QPointer turns null when it is deleted, so a
    // later application gets a new one.
    static QPointer<PortalListener> listener;
    if (!listener) {
        listener = new PortalListener;
        listener->setParent(QCoreApplication::instance());
        bus.connect(service, path, iface, QStringLiteral("SettingChanged"), listener,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    return true;
}

// --- colours ---

namespace QzSystemColors {

// A name added here needs a branch in resolve as well, or it is logged and missing from the map.
// The order has no effect on the result, since the map sorts by key.
const QStringList &colorNames()
{
    static const QStringList names{
        QStringLiteral("black"), QStringLiteral("blue"), QStringLiteral("brown"), QStringLiteral("clear"),
        QStringLiteral("controlAccent"), QStringLiteral("controlBackground"), QStringLiteral("control"),
        QStringLiteral("controlText"), QStringLiteral("cyan"), QStringLiteral("darkGray"),
        QStringLiteral("disabledControlText"), QStringLiteral("findHighlight"), QStringLiteral("gray"),
        QStringLiteral("green"), QStringLiteral("grid"), QStringLiteral("headerText"), QStringLiteral("highlight"),
        QStringLiteral("keyboardFocusIndicator"), QStringLiteral("label"), QStringLiteral("lightGray"),
        QStringLiteral("link"), QStringLiteral("magenta"), QStringLiteral("orange"),
        QStringLiteral("placeholderText"), QStringLiteral("purple"), QStringLiteral("quaternaryLabel"),
        QStringLiteral("quaternarySystemFill"), QStringLiteral("quinaryLabel"),
        QStringLiteral("quinarySystemFill"), QStringLiteral("red"), QStringLiteral("secondaryLabel"),
        QStringLiteral("secondarySystemFill"), QStringLiteral("selectedContentBackground"),
        QStringLiteral("selectedControl"), QStringLiteral("selectedControlText"),
        QStringLiteral("selectedMenuItemText"), QStringLiteral("selectedTextBackground"),
        QStringLiteral("selectedText"), QStringLiteral("separator"), QStringLiteral("shadow"),
        QStringLiteral("systemBlue"), QStringLiteral("systemBrown"), QStringLiteral("systemCyan"),
        QStringLiteral("systemFill"), QStringLiteral("systemGray"), QStringLiteral("systemGreen"),
        QStringLiteral("systemIndigo"), QStringLiteral("systemMint"), QStringLiteral("systemOrange"),
        QStringLiteral("systemPink"), QStringLiteral("systemPurple"), QStringLiteral("systemRed"),
        QStringLiteral("systemTeal"), QStringLiteral("systemYellow"), QStringLiteral("tertiaryLabel"),
        QStringLiteral("tertiarySystemFill"), QStringLiteral("textBackground"), QStringLiteral("text"),
        QStringLiteral("textInsertionPoint"), QStringLiteral("underPageBackground"),
        QStringLiteral("unemphasizedSelectedContentBackground"),
        QStringLiteral("unemphasizedSelectedTextBackground"), QStringLiteral("unemphasizedSelectedText"),
        QStringLiteral("white"), QStringLiteral("windowBackground"), QStringLiteral("windowFrameText"),
        QStringLiteral("yellow")};
    return names;
}

namespace {

// Finds a colour in one of three ways: a fixed value, a role of the given palette, or a light and
// dark pair chosen by the flag. The flag must come from the same palette, or the parts would not
// fit together.
std::optional<QColor> resolve(const QString &name, const QPalette &p, bool dark)
{
    auto alpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    auto pick = [dark](QColor light, QColor darkColor) { return dark ? darkColor : light; };
    const QColor label = p.color(QPalette::WindowText);
    if (name == u"black") return QColor(0, 0, 0);
    if (name == u"white") return QColor(255, 255, 255);
    if (name == u"clear") return alpha(QColor(0, 0, 0), 0.0);
    if (name == u"blue") return QColor(0, 0, 255);
    if (name == u"brown") return QColor::fromRgbF(0.6f, 0.4f, 0.2f);
    if (name == u"cyan") return QColor(0, 255, 255);
    if (name == u"darkGray") return QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
    if (name == u"gray") return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    if (name == u"lightGray") return QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f);
    if (name == u"green") return QColor(0, 255, 0);
    if (name == u"magenta") return QColor(255, 0, 255);
    if (name == u"orange") return QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    if (name == u"purple") return QColor::fromRgbF(0.5f, 0.0f, 0.5f);
    if (name == u"red") return QColor(255, 0, 0);
    if (name == u"yellow") return QColor(255, 255, 0);
    if (name == u"findHighlight") return QColor(255, 255, 0);
    if (name == u"controlAccent" || name == u"keyboardFocusIndicator" || name == u"selectedContentBackground" ||
        name == u"selectedControl" || name == u"selectedTextBackground")
        return p.color(QPalette::Active, QPalette::Highlight);
    if (name == u"controlBackground" || name == u"textBackground") return p.color(QPalette::Base);
    if (name == u"control") return p.color(QPalette::Button);
    if (name == u"controlText") return p.color(QPalette::ButtonText);
    if (name == u"disabledControlText") return p.color(QPalette::Disabled, QPalette::ButtonText);
    if (name == u"grid") return p.color(QPalette::Mid);
    if (name == u"headerText" || name == u"label" || name == u"windowFrameText") return label;
    if (name == u"highlight") return p.color(QPalette::Light);
    if (name == u"link") return p.color(QPalette::Link);
    if (name == u"placeholderText") return p.color(QPalette::PlaceholderText);
    // Lesser labels are the label colour made more transparent, so they follow the palette. With
    // the dark text e8e8ea this one prints as rgba(232, 232, 234, 0.550).
    if (name == u"secondaryLabel") return alpha(label, 0.55);
    if (name == u"tertiaryLabel") return alpha(label, 0.25);
    if (name == u"quaternaryLabel") return alpha(label, 0.1);
    if (name == u"quinaryLabel") return alpha(label, 0.05);
    if (name == u"systemFill") return alpha(pick(QColor(120, 120, 128), QColor(120, 120, 128)), dark ? 0.36 : 0.2);
    if (name == u"secondarySystemFill") return alpha(QColor(120, 120, 128), dark ? 0.32 : 0.16);
    if (name == u"tertiarySystemFill") return alpha(QColor(118, 118, 128), dark ? 0.24 : 0.12);
    if (name == u"quaternarySystemFill") return alpha(QColor(116, 116, 128), dark ? 0.18 : 0.08);
    if (name == u"quinarySystemFill") return alpha(QColor(116, 116, 128), dark ? 0.1 : 0.05);
    if (name == u"selectedControlText" || name == u"selectedMenuItemText" || name == u"selectedText")
        return p.color(QPalette::HighlightedText);
    if (name == u"separator") return alpha(label, 0.1);
    if (name == u"shadow") return p.color(QPalette::Shadow);
    if (name == u"text" || name == u"textInsertionPoint") return p.color(QPalette::Text);
    if (name == u"underPageBackground") return p.color(QPalette::Dark);
    if (name == u"unemphasizedSelectedContentBackground" || name == u"unemphasizedSelectedTextBackground")
        return p.color(QPalette::Inactive, QPalette::Midlight);
    if (name == u"unemphasizedSelectedText") return p.color(QPalette::Inactive, QPalette::Text);
    if (name == u"windowBackground") return p.color(QPalette::Window);
    // From here the palette counts only through the dark flag: systemBlue prints as #007aff in
    // light and #0a84ff in dark.
    if (name == u"systemBlue") return pick(QColor(0, 122, 255), QColor(10, 132, 255));
    if (name == u"systemBrown") return pick(QColor(162, 132, 94), QColor(172, 142, 104));
    if (name == u"systemCyan") return pick(QColor(50, 173, 230), QColor(100, 210, 255));
    if (name == u"systemGray") return pick(QColor(142, 142, 147), QColor(152, 152, 157));
    if (name == u"systemGreen") return pick(QColor(40, 205, 65), QColor(50, 215, 75));
    if (name == u"systemIndigo") return pick(QColor(88, 86, 214), QColor(94, 92, 230));
    if (name == u"systemMint") return pick(QColor(0, 199, 190), QColor(102, 212, 207));
    if (name == u"systemOrange") return pick(QColor(255, 149, 0), QColor(255, 159, 10));
    if (name == u"systemPink") return pick(QColor(255, 45, 85), QColor(255, 55, 95));
    if (name == u"systemPurple") return pick(QColor(175, 82, 222), QColor(191, 90, 242));
    if (name == u"systemRed") return pick(QColor(255, 59, 48), QColor(255, 69, 58));
    if (name == u"systemTeal") return pick(QColor(89, 173, 196), QColor(106, 196, 220));
    if (name == u"systemYellow") return pick(QColor(255, 204, 0), QColor(255, 214, 10));
    return std::nullopt;
}

bool isDark(const QPalette &p)
{
    // Lightness runs from 0 to 255 and is the mean of the largest and smallest channel. The dark
    // window 2b2b2e has 46 and 43, so about 44, and counts as dark; white has 255.
    return p.color(QPalette::Window).lightness() < 128;
}

} // namespace

// Opaque colours become #rrggbb and others rgba with three decimals, so clear prints as rgba(0, 0,
// 0, 0.000). asprintf writes a decimal point whatever the user's locale, as CSS requires.
QString cssColorText(const QColor &color)
{
    const QColor c = color.toRgb();
    auto part = [](float v) { return int(std::round(double(v) * 255.0)); };
    if (c.alphaF() >= 1.0f)
        return QString::asprintf("#%02x%02x%02x", part(c.redF()), part(c.greenF()), part(c.blueF()));
    return QString::asprintf("rgba(%d, %d, %d, %.3f)", part(c.redF()), part(c.greenF()), part(c.blueF()),
                             double(c.alphaF()));
}

// Colours and the dark flag both come from the one palette and not from g_applied, so a caller can
// ask about a palette that is not in use.
QMap<QString, QString> currentColorsDict(const std::optional<QPalette> &palette)
{
    const QPalette p = palette.value_or(QGuiApplication::palette());
    const bool dark = isDark(p);
    QMap<QString, QString> out;
    for (const QString &name : colorNames()) {
        if (const std::optional<QColor> c = resolve(name, p, dark); c && c->isValid())
            out.insert(name, cssColorText(*c));
        else
            QZ_LOG_INFO(QStringLiteral("QzSystemColors: Could not get color for name '%1'").arg(name));
    }
    return out;
}

} // namespace QzSystemColors

// --- observer ---

QzAppearanceObserver::QzAppearanceObserver(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // Remembering the starting mode means the handler hears only of changes; a caller that needs
    // the first mode must ask for it.
    m_lastIsDark = isDarkAppearance();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

// Qt drops the event filter and the pending timers bound to this object, so no handler call comes
// after destruction.
QzAppearanceObserver::~QzAppearanceObserver() = default;

bool QzAppearanceObserver::isDarkAppearance()
{
    if (g_applied)
        return *g_applied == Appearance::dark;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QString QzAppearanceObserver::appearanceMode()
{
    return isDarkAppearance() ? QStringLiteral("dark") : QStringLiteral("light");
}

bool QzAppearanceObserver::eventFilter(QObject *watched, QEvent *event)
{
    // Waits until control is back in the event loop, so the mode is read after the palette change
    // has finished.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        QTimer::singleShot(0, this, [this] { appearanceDidChange(); });
    return false;
}

void QzAppearanceObserver::appearanceDidChange()
{
    const bool dark = isDarkAppearance();
    if (m_lastIsDark && *m_lastIsDark == dark)
        return;
    // Stored before the timer starts, so further events in the next 100 milliseconds find the mode
    // equal and cause no second call.
    m_lastIsDark = dark;
    // The mode is the one captured now, while the colours are read when the timer fires, from the
    // palette in force then.
    QTimer::singleShot(100, this, [this, dark] {
        if (m_handler)
            m_handler(dark, QzSystemColors::currentColorsDict());
    });
}

} // namespace tavrel::uikit

#include "appearance.moc"
