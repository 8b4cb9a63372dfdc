#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QSplitter>

namespace tavrel::uikit {

// A two-pane split view with a 1-point divider. Pane lengths stay between
// the limits given as dynamic properties ("minleft"/"mintop", "maxleft"/
// "maxtop", "minright"/"minbottom", "maxright"/"maxbottom", "fixRight"/
// "fixBottom") or the setters; an unset limit (0) follows from the other
// pane's opposite limit. When the split view is resized, the second pane
// keeps its length with fixRight, else the first one does.
//
// With an autosave name the divider position is kept in the user defaults
// and restored when the split view is shown again, in this run or the next.
class KVSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit KVSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    void setMinLeft(double v) { m_minLeft = v; applyLimits(); }
    void setMaxLeft(double v) { m_maxLeft = v; applyLimits(); }
    void setMinRight(double v) { m_minRight = v; applyLimits(); }
    void setMaxRight(double v) { m_maxRight = v; applyLimits(); }
    void setFixRight(bool fix) { m_fixRight = fix; applyLimits(); }
    bool fixRight() const { return m_fixRight; }

    // Effective limits for the current length.
    double minLeft() const;
    double maxLeft() const;
    double minRight() const;
    double maxRight() const;

    void setAutosaveName(const QString &name);
    QString autosaveName() const { return m_autosaveName; }
    void saveLayout() const;
    bool restoreLayout();

protected:
    bool event(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void showEvent(QShowEvent *event) override;
    double length() const;
    void applyLimits();

private:
    double m_minLeft = 0;
    double m_maxLeft = 0;
    double m_minRight = 0;
    double m_maxRight = 0;
    bool m_fixRight = false;
    QString m_autosaveName;
    bool m_restored = false;
};

// A split view whose second pane collapses and expands again to where it was.
class KVSplitViewCollapsable : public KVSplitView
{
    Q_OBJECT
    Q_PROPERTY(bool isCollapsed READ isCollapsed NOTIFY collapsedChanged)

public:
    explicit KVSplitViewCollapsable(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    double lastDividerPosition() const { return m_lastDividerPosition; }
    // A checkable button that shows the state (checked while collapsed) and
    // a view shown only while collapsed.
    void setToggleButton(QAbstractButton *button);
    void setToggleGroupView(QWidget *view);

public slots:
    void toggleCollapse();

signals:
    void collapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateCollapsedState();
    void updateToggleControls();

    QPointer<QAbstractButton> m_toggleButton;
    QPointer<QWidget> m_toggleGroupView;
    double m_lastDividerPosition = 0;
    bool m_collapsed = false;
};

} // namespace tavrel::uikit
