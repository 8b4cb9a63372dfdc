/*
 * Keeps a line edit's text in step with a list of template pieces, literal texts and tokens, so
 * that tokens can be copied, pasted and dragged as such. Positions count characters of the text
 * templateText() gives, which lets them be exchanged with the line edit's cursor and selection.
 * Token edits slice and join the list and then reset the whole text from it; typing goes the other
 * way, and the list is rebuilt from the text. Clipboard and palette buttons use the same MIME
 * data.
 */
#include "settings/ui/kvtokensettingsfield.h"

#include "settings/templatetokens.h"
#include "settings/ui/templatepane.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace tavrel::settings::ui {

namespace {

// Measures the piece as it is displayed, a token with its braces, so that sums of these lengths
// match cursor positions.
int textLength(const QzTemplateItem &item)
{
    return int(templateText({item}).size());
}

// Adjacent texts read as one literal.
void appendItem(QzTemplate &items, const QzTemplateItem &item)
{
    if (const QString *text = std::get_if<QString>(&item)) {
        if (text->isEmpty())
            return;
        // Only the last piece needs a look: "AB" followed by "CD" becomes one "ABCD", while a
        // token between them keeps them apart.
        if (!items.isEmpty())
            if (QString *last = std::get_if<QString>(&items.last())) {
                *last += *text;
                return;
            }
    }
    items << item;
}

} // namespace

QMimeData *tokenMimeData(const QzTemplate &items)
{
    auto *data = new QMimeData;
    // The token format is what this field reads back; the plain text beside it serves targets that
    // know nothing of tokens. The caller owns the object until it hands it to the clipboard or a
    // drag.
    data->setData(QString::fromLatin1(kTokenInfoType), qzTemplateSerialize(items).toLatin1());
    data->setText(templateText(items));
    return data;
}

std::optional<QzTemplate> tokensFromMimeData(const QMimeData &data)
{
    const QString type = QString::fromLatin1(kTokenInfoType);
    if (!data.hasFormat(type))
        return std::nullopt;
    // What another installation or program put there is read as any stored
    // template: only the token classes, and keys read through the allow-list.
    return qzTemplateUnserialize(QString::fromLatin1(data.data(type)));
}

// Takes the half-open range from..to. Texts are cut to it, but a token that overlaps it at all is
// taken whole. With "AB", a token shown in 5 characters and "CD", the range 1..4 gives "B" and the
// token; "CD" starts at 7 and is left out. An empty range gives an empty slice.
QzTemplate templateSlice(const QzTemplate &items, int from, int to)
{
    QzTemplate slice;
    int at = 0;
    for (const QzTemplateItem &item : items) {
        const int length = textLength(item);
        const int start = std::max(from, at);
        const int end = std::min(to, at + length);
        if (start < end) {
            if (const QString *text = std::get_if<QString>(&item))
                appendItem(slice, text->mid(start - at, end - start));
            else
                appendItem(slice, item);
        }
        at += length;
    }
    return slice;
}

QzTemplate templateInserted(const QzTemplate &items, int position, const QzTemplate &inserted, int *end)
{
    QzTemplate result;
    int at = 0;
    bool placed = false;
    const auto place = [&] {
        // Measured before anything is appended, since a merge with the preceding text hides where
        // the insertion began. Putting "xyz" into "AB" at 1 gives "AxyzB" and an end of 1 + 3 = 4.
        const int before = int(templateText(result).size());
        for (const QzTemplateItem &item : inserted)
            appendItem(result, item);
        if (end)
            *end = before + int(templateText(inserted).size());
        placed = true;
    };
    for (const QzTemplateItem &item : items) {
        const int length = textLength(item);
        // A position on the border of two pieces is settled here, before the later piece is added.
        // After "AB", position 2 therefore lands in front of the next token, not behind it.
        if (!placed && position <= at)
            place();
        if (!placed && position < at + length) {
            if (const QString *text = std::get_if<QString>(&item)) {
                appendItem(result, text->left(position - at));
                place();
                appendItem(result, text->mid(position - at));
                at += length;
                continue;
            }
            // Inside a token's braces: after the token.
            appendItem(result, item);
            place();
            at += length;
            continue;
        }
        appendItem(result, item);
        at += length;
    }
    // Reached with an empty list or a position at or past the end: the insertion is appended.
    if (!placed)
        place();
    return result;
}

KVTokenSettingsField::KVTokenSettingsField(QWidget *parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
    // Typing changes the text; the pieces follow, tokens kept by their
    // names. The typing is taken when the field is left, as before.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { m_items = templateFromText(text, m_items); });
}

void KVTokenSettingsField::setItems(const QzTemplate &items)
{
    // setText() does not emit textEdited, so the list set here is not parsed again from its own
    // text. It does clear the selection and move the cursor to the end, so callers read the
    // selection before and place the cursor after.
    m_items = items;
    setText(templateText(m_items));
}

void KVTokenSettingsField::insertItems(const QzTemplate &items, int position)
{
    int end = 0;
    QzTemplate base = m_items;
    int at = position;
    if (hasSelectedText()) {
        // What is selected is replaced, as typed text replaces it.
        const int from = selectionStart();
        const int to = from + int(selectedText().size());
        base = templateSlice(m_items, 0, from);
        for (const QzTemplateItem &item : templateSlice(m_items, to, int(text().size())))
            appendItem(base, item);
        // Translates the position to the text without the selection. With 1..4 selected, 5 becomes
        // 2, while 4 and 2 both become 1 and 0 stays 0.
        at = position >= to ? position - (to - from) : std::min(position, from);
    }
    setItems(templateInserted(base, at, items, &end));
    setCursorPosition(end);
    emit itemsEdited();
}

void KVTokenSettingsField::copyTokens()
{
    if (!hasSelectedText())
        return;
    const int from = selectionStart();
    QApplication::clipboard()->setMimeData(tokenMimeData(templateSlice(m_items, from, from + int(selectedText().size()))));
}

void KVTokenSettingsField::cutTokens()
{
    if (!hasSelectedText())
        return;
    // Has to come first: setItems() clears the selection that the copy is taken from.
    copyTokens();
    const int from = selectionStart();
    const int to = from + int(selectedText().size());
    QzTemplate kept = templateSlice(m_items, 0, from);
    // Joined through appendItem() so that the texts on both sides of the gap become one literal
    // again.
    for (const QzTemplateItem &item : templateSlice(m_items, to, int(text().size())))
        appendItem(kept, item);
    setItems(kept);
    setCursorPosition(from);
    emit itemsEdited();
}

// False means that the clipboard holds no readable tokens and nothing was changed; keyPressEvent()
// then lets the line edit paste plain text.
bool KVTokenSettingsField::pasteTokens()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const auto items = data ? tokensFromMimeData(*data) : std::nullopt;
    if (!items)
        return false;
    insertItems(*items, cursorPosition());
    return true;
}

void KVTokenSettingsField::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyTokens();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cutTokens();
        return;
    }
    if (event->matches(QKeySequence::Paste) && pasteTokens())
        return;
    QLineEdit::keyPressEvent(event);
}

void KVTokenSettingsField::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the presence of the format is tested while dragging; the content is first read on the
    // drop.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kTokenInfoType)))
        event->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(event);
}

void KVTokenSettingsField::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kTokenInfoType)))
        event->acceptProposedAction();
    else
        QLineEdit::dragMoveEvent(event);
}

void KVTokenSettingsField::dropEvent(QDropEvent *event)
{
    const auto items = tokensFromMimeData(*event->mimeData());
    if (!items) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Without this, insertItems() would replace the selected text, although the drop may be aimed
    // elsewhere in the field.
    deselect();
    insertItems(*items, cursorPositionAt(event->position().toPoint()));
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

KVTokenPaletteButton::KVTokenPaletteButton(const QzTemplateToken &token, QWidget *parent)
    : QPushButton(token.title.value_or(QString()), parent), m_token(token)
{
    // A click or drag must not take the focus from the field being edited, as that would count as
    // leaving it.
    setFocusPolicy(Qt::NoFocus);
}

void KVTokenPaletteButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressedAt = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void KVTokenPaletteButton::mouseMoveEvent(QMouseEvent *event)
{
    // Below the start distance the movement still belongs to a click. With a distance of 10, a
    // move by 4 and 5 makes 9 and stays with the button, while 6 and 5 makes 11 and starts the
    // drag.
    if (!m_pressed || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
        QPushButton::mouseMoveEvent(event);
        return;
    }
    // Cleared so that further moves of the same press do not start a second drag. The button is
    // raised by hand because the drag takes over the mouse and the release may not arrive here.
    m_pressed = false;
    setDown(false);
    // A copy of the palette's token: the field that takes it owns it.
    auto *drag = new QDrag(this);
    drag->setMimeData(tokenMimeData({m_token}));
    drag->exec(Qt::CopyAction);
}

} // namespace tavrel::settings::ui
