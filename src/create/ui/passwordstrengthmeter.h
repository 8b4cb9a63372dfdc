#pragma once

#include <QColor>
#include <QPropertyAnimation>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrel::create::ui {

enum class StrengthBand { weak, fair, good, strong };
StrengthBand qzStrengthBand(double strength);
QColor qzStrengthColor(StrengthBand band);
QString qzStrengthWord(StrengthBand band);

// A bar filled in proportion to the strength, in the band's colour, and one
// caption line: the error text in red when there is one, else the band's word.
class PasswordStrengthMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double shownStrength READ shownStrength WRITE setShownStrength)

public:
    explicit PasswordStrengthMeter(QWidget *parent = nullptr);

    void setStrength(double strength);
    void setErrorText(const std::optional<QString> &text);
    double strength() const { return m_strength; }
    QString caption() const;
    QColor captionColor() const;

    double shownStrength() const { return m_shown; }
    void setShownStrength(double value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_strength = 0.0;
    double m_shown = 0.0;
    std::optional<QString> m_error;
    QPropertyAnimation m_animation;
};

} // namespace tavrel::create::ui
