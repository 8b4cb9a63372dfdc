#pragma once

#include "settings/defaulttemplates.h"

#include <QLineEdit>
#include <QPushButton>

#include <optional>

class QMimeData;

namespace tavrel::settings::ui {

// The clipboard and drag type of template pieces: the stored form of the
// pieces (as a settings record keeps a template) as text.
inline constexpr const char *kTokenInfoType = "KVTokenInfo";

// The pieces as clipboard or drag data: "KVTokenInfo" beside their text form.
QMimeData *tokenMimeData(const QzTemplate &items);
// The pieces a "KVTokenInfo" entry holds; nothing without one or when it
// does not read.
std::optional<QzTemplate> tokensFromMimeData(const QMimeData &data);

// The pieces of items whose text form ("{Date} - {Contact}") overlaps the
// characters from..to; a token counts whole when any of it is covered.
QzTemplate templateSlice(const QzTemplate &items, int from, int to);
// items with inserted placed at a character of their text form; a position
// inside a token's text moves to its end. *end receives where the inserted
// pieces end.
QzTemplate templateInserted(const QzTemplate &items, int position, const QzTemplate &inserted, int *end = nullptr);

// An editable template: literal text as typed, tokens as "{Title}". Tokens
// come in by drag and drop and through the clipboard with their class, key
// and option, and leave the same way; typed text never turns into tokens
// unless it names one in braces.
class KVTokenSettingsField : public QLineEdit
{
    Q_OBJECT

public:
    explicit KVTokenSettingsField(QWidget *parent = nullptr);

    const QzTemplate &items() const { return m_items; }
    void setItems(const QzTemplate &items);
    // Pieces placed at a character position, as a drop or a paste does.
    void insertItems(const QzTemplate &items, int position);

    void copyTokens();
    void cutTokens();
    // False when the clipboard holds no tokens (plain text then pastes as text).
    bool pasteTokens();

signals:
    // Pieces dropped, pasted or cut; typing ends with editingFinished.
    void itemsEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QzTemplate m_items;
};

// One token of the palette: a click adds it where the user edits, a drag
// carries it to any template field.
class KVTokenPaletteButton : public QPushButton
{
    Q_OBJECT

public:
    KVTokenPaletteButton(const QzTemplateToken &token, QWidget *parent = nullptr);
    const QzTemplateToken &token() const { return m_token; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QzTemplateToken m_token;
    QPoint m_pressedAt;
    bool m_pressed = false;
};

} // namespace tavrel::settings::ui
