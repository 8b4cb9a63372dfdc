#pragma once

#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include "uikit/menudelegate.h"

namespace tavrel::uikit {

// What a column adds to the model's header: a title for the column menu and
// the name of an icon shown in the header in place of the title.
struct KVTableColumn
{
    QString altTitle;
    QString imageName;
};

// The header of a KVTableView: draws a column's icon in place of its title.
class KVHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit KVHeaderView(QWidget *parent = nullptr);
    void setColumn(int logicalIndex, const KVTableColumn &column);
    KVTableColumn column(int logicalIndex) const { return m_columns.value(logicalIndex); }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;

private:
    QHash<int, KVTableColumn> m_columns;
};

// The lists' table: a header menu that shows and hides columns, a row
// context menu from a menu delegate, selection moves that keep the keyboard
// focus where it was, and (with an autosave name) column order, widths and
// hidden columns kept in the user defaults across runs.
class KVTableView : public QTableView
{
    Q_OBJECT

public:
    explicit KVTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setColumn(int logicalIndex, const KVTableColumn &column);
    KVHeaderView *kvHeader() const { return m_header; }

    void setMenuDelegate(MenuDelegate *delegate) { m_menuDelegate = delegate; }
    MenuDelegate *menuDelegate() const { return m_menuDelegate; }
    QMenu *columnsMenu() const { return m_columnsMenu; }
    // Check marks of the column menu follow the columns' visibility.
    void updateColumnsMenu();
    void toggleVisible(int logicalIndex);

    void setAutosaveName(const QString &name);
    QString autosaveName() const { return m_autosaveName; }
    void saveColumns() const;
    bool restoreColumns();

    // The tag of the focused view (the dynamic property "tag", 1 or more), 1001 when none.
    int focusedViewTag() const;
    void restoreFocus(int tag);

public slots:
    void doMoveUp();
    void doMoveDown();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QMenu *makeColumnsMenu();
    void move(int delta);

    KVHeaderView *m_header;
    QPointer<QMenu> m_columnsMenu;
    QPointer<QMenu> m_rowMenu;
    MenuDelegate *m_menuDelegate = nullptr;
    QString m_autosaveName;
    bool m_restoring = false;
};

// The tag of a view: its dynamic property "tag", 0 when none.
int viewTag(const QWidget *view);
QWidget *viewWithTag(QWidget *root, int tag);

} // namespace tavrel::uikit
