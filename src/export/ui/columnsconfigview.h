#pragma once

#include <QListWidget>

#include <optional>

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

    // The type of the rows a drag carries; only this view takes them.
    static QString rowsMimeType();

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reload();
    void itemEdited(QListWidgetItem *item);
    // The rows a drag from this view carries, or none for any other drag.
    std::optional<QList<int>> draggedRows(const QMimeData *data) const;
    int dropRow(const QPoint &position) const;

    ColumnsConfigViewModel &m_model;
    bool m_loading = false;
    // Set while an edit made here goes to the model: the rows already show it.
    bool m_editing = false;
};

} // namespace tavrel::exports::ui
