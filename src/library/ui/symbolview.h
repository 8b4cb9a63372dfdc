#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace tavrel::library::ui {

// The few drawn symbols of the loading screens, in the text colour or a
// colour of their own.
class QzSymbolView : public QWidget
{
    Q_OBJECT

public:
    enum class Symbol { lock, cloudDownload, capsLock };

    QzSymbolView(Symbol symbol, int side, QWidget *parent = nullptr);
    void setColor(const std::optional<QColor> &color);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol m_symbol;
    int m_side;
    std::optional<QColor> m_color;
};

} // namespace tavrel::library::ui
