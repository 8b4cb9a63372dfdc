#pragma once

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "uikit/localization.h"

namespace tavrel::uikit {

// A form field that tells its owner once, when it loses the focus, and only
// when the text then differs from what it was when editing began (compared
// in Unicode canonical form). The placeholder is a key of the string table.
class QzLazyTextField : public QLineEdit, public Localizable
{
    Q_OBJECT

public:
    QzLazyTextField(const QString &placeholderKey, std::function<void(const QString &)> onCommit,
                    QWidget *parent = nullptr);
    void localize() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_placeholderKey;
    std::function<void(const QString &)> m_onCommit;
    QString m_originalText;
};

// Shows one content view at a time and fits its window to it, keeping the
// window's top edge in place.
class ExtensionView : public QWidget
{
    Q_OBJECT

public:
    explicit ExtensionView(QWidget *parent = nullptr);
    void setContainerViewController(QWidget *controller);
    void setContainerView(QWidget *view);
    QWidget *containerViewController() const { return m_controller; }
    QWidget *containerView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(QWidget *content);

    QPointer<QWidget> m_controller;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_shown;
};

// The kind of a document.
enum class DoctypeSegment { debit = 0, credit = 1, document = 2 };
std::optional<DoctypeSegment> doctypeSegmentFromRaw(int raw);
QList<DoctypeSegment> allDoctypeSegments();
QString segmentTitle(DoctypeSegment segment);
QIcon segmentImage(DoctypeSegment segment);
QColor segmentColor(DoctypeSegment segment);

// A segmented control over a list of segments. It draws the selection it is
// given and reports the chosen segment; the caller decides whether the
// selection changes. Left and right arrows move a keyboard cursor, Space
// chooses.
class AppDocTypeSegmentedControl : public QWidget, public Localizable
{
    Q_OBJECT

public:
    explicit AppDocTypeSegmentedControl(QWidget *parent = nullptr);
    void setSegments(const QList<DoctypeSegment> &segments);
    QList<DoctypeSegment> segments() const { return m_segments; }
    void setSelectedSegment(std::optional<DoctypeSegment> segment);
    std::optional<DoctypeSegment> selectedSegment() const { return m_selected; }
    std::optional<DoctypeSegment> hoveredSegment() const { return m_hovered; }
    std::optional<DoctypeSegment> pressedSegment() const { return m_pressed; }
    // The background a segment is drawn with now.
    QColor segmentBackground(int index) const;
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;
    void localize() override;

signals:
    void onSelect(tavrel::uikit::DoctypeSegment segment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    int indexAt(const QPoint &pos) const;

    QList<DoctypeSegment> m_segments;
    std::optional<DoctypeSegment> m_selected;
    std::optional<DoctypeSegment> m_hovered;
    std::optional<DoctypeSegment> m_pressed;
    int m_cursor = 0;
};

} // namespace tavrel::uikit

Q_DECLARE_METATYPE(tavrel::uikit::DoctypeSegment)
