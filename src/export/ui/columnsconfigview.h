#pragma once

#include <QListWidget>

namespace tavrel::exports {
class ColumnsConfigViewModel;
}

namespace tavrel::exports::ui {

// The column editor: one row per column with a check box for visibility and
// an editable title, reordered by dragging. Edits go to the model, which
// reports them to its owner.
class ColumnsConfigView : public QListWidget
{
    Q_OBJECT

public:
    explicit ColumnsConfigView(ColumnsConfigViewModel &model, QWidget *parent = nullptr);

protected:
    void dropEvent(QDropEvent *event) override;

private:
    void reload();
    void itemEdited(QListWidgetItem *item);

    ColumnsConfigViewModel &m_model;
    bool m_loading = false;
};

} // namespace tavrel::exports::ui
