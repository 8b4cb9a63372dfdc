#pragma once

#include <QStringList>
#include <QWidget>

class QCompleter;
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace tavrel::inspector::ui {

// The tags of a document as tokens, one per tag title, and a field to type
// the next one in. A comma, Return or leaving the field turns the typed text
// into tokens; Backspace in the empty field takes the last token back, as
// does a token's cross. Titles complete from the library's live tags,
// ignoring case and accents. The
// tokens flow over as many lines as they need; the field's height follows.
class KVInfoTagsTokenField : public QWidget
{
    Q_OBJECT

public:
    explicit KVInfoTagsTokenField(QWidget *parent = nullptr);

    void setTokens(const QStringList &titles);
    QStringList tokens() const { return m_tokens; }
    // The titles offered while typing, in the order given.
    void setCompletions(const QStringList &titles);
    QCompleter *completer() const { return m_completer; }
    QLineEdit *lineEdit() const { return m_edit; }
    QList<QToolButton *> tokenButtons() const { return m_buttons; }
    void setReadOnly(bool readOnly);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the tokens; the titles in token order.
    void tokensEdited(const QStringList &titles);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildButtons();
    // Positions the tokens and the field for the width; the height used.
    int place(int width, bool apply) const;
    void commitTyped();
    void removeToken(int index);

    QStringList m_tokens;
    QStringList m_titles;
    QList<QToolButton *> m_buttons;
    QLineEdit *m_edit;
    QCompleter *m_completer;
    QStringListModel *m_completions;
    bool m_readOnly = false;
};

} // namespace tavrel::inspector::ui
