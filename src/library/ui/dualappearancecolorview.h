#pragma once

#include <QColor>
#include <QWidget>

namespace tavrel::library::ui {

// A plain backing that fills itself with a colour. With the appearance
// colours in force it paints one colour for the light and one for the dark
// appearance; otherwise the palette's window colour, whatever the two are.
// It repaints when the palette (and with it the appearance) changes.
class KVDualAppearanceColorView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor lightColor READ lightColor WRITE setLightColor)
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor)
    Q_PROPERTY(bool appliesBackgroundColor READ appliesBackgroundColor WRITE setAppliesBackgroundColor)

public:
    explicit KVDualAppearanceColorView(QWidget *parent = nullptr);

    QColor lightColor() const { return m_light; }
    void setLightColor(const QColor &color);
    QColor darkColor() const { return m_dark; }
    void setDarkColor(const QColor &color);
    bool appliesBackgroundColor() const { return m_applies; }
    void setAppliesBackgroundColor(bool applies);

    // The colour painted now; transparent when the view paints nothing.
    QColor currentColor() const;

    // Process-wide: whether the window design uses the two appearance colours
    // (off by default: the window colour is painted).
    static void setAppearanceColorsInForce(bool inForce);
    static bool appearanceColorsInForce();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor m_light = Qt::transparent;
    QColor m_dark = Qt::transparent;
    bool m_applies = true;
};

} // namespace tavrel::library::ui
