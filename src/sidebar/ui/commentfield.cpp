/*
 * A text field that sets its own height from the laid-out text and reports an edit when it loses
 * the focus. Each change of the document's size and each resize runs fitToText(), which acts only
 * when the number of visible lines differs. The focus events bracket an edit: the text is
 * remembered on entry and compared on leaving.
 */
#include "sidebar/ui/commentfield.h"

#include "uikit/localization.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace tavrel::sidebar::ui {

KVCommentField::KVCommentField(const QString &placeholderKey, std::function<void(const QString &)> onCommit,
                               QWidget *parent)
    : QPlainTextEdit(parent), m_onCommit(std::move(onCommit))
{
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlaceholderText(uikit::localizedStringOrKey(placeholderKey));
    setAccessibleName(placeholderText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Wrapped lines count: the height follows the laid-out text.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &KVCommentField::fitToText);
    // The line count starts at 0 and is clamped to at least 1, so this first call sets a height
    // even for an empty field.
    fitToText();
}

void KVCommentField::fitToText()
{
    // The plain text layout measures its height in visual lines.
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), 1, maximumLines);
    // Setting the height below causes another resize, which comes back here; the unchanged count
    // ends that circle.
    if (lines == m_shownLines)
        return;
    m_shownLines = lines;
    const QMargins margins = contentsMargins();
    // With 3 lines of 16 pixels, a document margin of 4, a frame of 1 and no contents margins: 48
    // + 8 + 2 = 58.
    const int height = lines * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin()))
                       + 2 * frameWidth() + margins.top() + margins.bottom();
    setFixedHeight(height);
    setVerticalScrollBarPolicy(lines < maximumLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void KVCommentField::focusInEvent(QFocusEvent *event)
{
    m_originalText = text();
    QPlainTextEdit::focusInEvent(event);
}

void KVCommentField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    const QString now = text();
    // An é typed as one character equals e with a combining accent here, so that difference alone
    // is not reported.
    if (now.normalized(QString::NormalizationForm_C) != m_originalText.normalized(QString::NormalizationForm_C)
        && m_onCommit)
        m_onCommit(now);
    // Written after the callback has run, so the callback must not delete the field directly.
    m_originalText = now;
}

void KVCommentField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitToText();
}

} // namespace tavrel::sidebar::ui
