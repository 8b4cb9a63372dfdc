#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace tavrel::uikit {

// The kit's flat button: a rounded background and border, a tinted icon
// (with an optional second icon for the on state) and the title, with one
// colour set for off and one for on and short colour animations between
// them. Momentary: on while held, off again on release, then the action.
// Not momentary: each click flips the state and it stays.
class FlatButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool momentary READ momentary WRITE setMomentary)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QColor buttonColor MEMBER m_buttonColor WRITE setButtonColor)
    Q_PROPERTY(QColor activeButtonColor MEMBER m_activeButtonColor WRITE setActiveButtonColor)

public:
    explicit FlatButton(const QString &title = QString(), QWidget *parent = nullptr);

    bool momentary() const { return m_momentary; }
    void setMomentary(bool momentary);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; update(); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; update(); }
    void setOnAnimationDuration(int ms) { m_onDuration = ms; }
    void setOffAnimationDuration(int ms) { m_offDuration = ms; }
    void setGlow(double radius, double opacity);

    void setButtonColor(const QColor &c) { m_buttonColor = c; applyColors(isOn()); }
    void setActiveButtonColor(const QColor &c) { m_activeButtonColor = c; applyColors(isOn()); }
    void setBorderColors(const QColor &off, const QColor &on);
    void setIconColors(const QColor &off, const QColor &on);
    void setTextColors(const QColor &off, const QColor &on);
    void setAlternateIcon(const QIcon &icon) { m_alternateIcon = icon; update(); }

    bool isOn() const { return m_on; }
    void setStateOn(bool on);
    // The colours shown now (the animation's current value).
    QColor shownButtonColor() const { return m_shownButton; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void flip();
    void applyColors(bool on);
    void setColorPair(QColor &off, QColor &on, const QColor &newOff, const QColor &newOn);

    bool m_momentary = true;
    bool m_on = false;
    bool m_pressed = false;
    bool m_inside = false;
    int m_onDuration = 0;
    int m_offDuration = 100;
    double m_glowRadius = 0;
    double m_glowOpacity = 0;
    double m_cornerRadius = 4.0;
    double m_borderWidth = 1.0;
    QColor m_borderColor = Qt::darkGray;
    QColor m_activeBorderColor = Qt::white;
    QColor m_buttonColor = Qt::white;
    QColor m_activeButtonColor = Qt::white;
    QColor m_iconColor = Qt::gray;
    QColor m_activeIconColor = Qt::black;
    QColor m_textColor = Qt::gray;
    QColor m_activeTextColor = Qt::gray;
    QIcon m_alternateIcon;
    QColor m_shownButton = Qt::white;
    QColor m_shownBorder = Qt::darkGray;
    QColor m_shownIcon = Qt::gray;
    QColor m_shownText = Qt::gray;
    QVariantAnimation m_animation;
};

} // namespace tavrel::uikit
