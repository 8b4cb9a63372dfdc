/*
 * Holds the tag titles in m_tokens and draws one button for each entry, with a line edit after
 * them. Typing, a chosen completion, Backspace and a button's click end in commitTyped or
 * removeToken, which change m_tokens, rebuild the buttons and then emit tokensEdited with the
 * whole list. setTokens rebuilds the same way without the signal, so loading a document is not
 * reported as an edit. The geometry comes from place(), which either positions the children or
 * just measures the height.
 */
#include "inspector/ui/kvinfotagstokenfield.h"

#include "model/records/documenttags.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolButton>

#include <algorithm>

namespace tavrel::inspector::ui {

namespace {

constexpr int kGap = 4;
constexpr int kMinimumEditWidth = 80;

// Trims each title and drops empty ones and repeats that differ in case alone; the first spelling
// wins. " Rent, rent,,Tax" split at its commas gives Rent and Tax.
QStringList cleaned(const QStringList &titles)
{
    QStringList out;
    for (const QString &title : titles) {
        const QString trimmed = title.trimmed();
        if (!trimmed.isEmpty() && !out.contains(trimmed, Qt::CaseInsensitive))
            out << trimmed;
    }
    return out;
}

} // namespace

KVInfoTagsTokenField::KVInfoTagsTokenField(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    // The field offers what it filtered itself: titles beginning with the
    // typed text regardless of case and accents, "Ärger" for "ar".
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_edit->setCompleter(m_completer);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited reports typing but not setText, so the setText in commitTyped does not lead
        // back here.
        if (text.contains(QLatin1Char(','))) {
            commitTyped();
            return;
        }
        const QString typed = tavrel::model::qzFoldedForComparison(text.trimmed());
        QStringList matches;
        if (!typed.isEmpty())
            for (const QString &title : std::as_const(m_titles))
                if (tavrel::model::qzFoldedForComparison(title).startsWith(typed))
                    matches << title;
        m_completions->setStringList(matches);
        if (matches.isEmpty())
            m_completer->popup()->hide();
        else
            m_completer->complete();
    });
    // Return finishes the edit as well, so commitTyped may run twice; the second run finds an
    // empty field and stops at the unchanged list.
    connect(m_edit, &QLineEdit::returnPressed, this, &KVInfoTagsTokenField::commitTyped);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // A completion chosen from the popup finishes the edit before its text is in.
        if (!m_completer->popup()->isVisible())
            commitTyped();
    });
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &title) {
        m_edit->setText(title);
        commitTyped();
    });
}

void KVInfoTagsTokenField::setTokens(const QStringList &titles)
{
    m_tokens = cleaned(titles);
    m_edit->setText(QString());
    rebuildButtons();
}

void KVInfoTagsTokenField::setCompletions(const QStringList &titles)
{
    m_titles = titles;
    m_completions->setStringList({});
}

void KVInfoTagsTokenField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    for (QToolButton *button : std::as_const(m_buttons))
        button->setEnabled(!readOnly);
}

void KVInfoTagsTokenField::rebuildButtons()
{
    // A token's own cross may be what removes it: its button goes after the click.
    for (QToolButton *button : std::as_const(m_buttons)) {
        // Hidden now, since deletion waits for the event loop and the old button would still be
        // drawn among the new ones.
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    for (int i = 0; i < m_tokens.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(m_tokens[i] + QStringLiteral("  ×"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(false);
        button->setEnabled(!m_readOnly);
        button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 8px;"
                                             " padding: 1px 6px; background: palette(alternate-base); }"));
        // The title is captured, not the position; should it no longer be in the list, indexOf
        // gives -1, which removeToken ignores.
        connect(button, &QToolButton::clicked, this, [this, title = m_tokens[i]] { removeToken(int(m_tokens.indexOf(title))); });
        button->show();
        m_buttons << button;
    }
    updateGeometry();
    // Other tokens need not change the widget's size, and then no resizeEvent would place the new
    // buttons.
    place(width(), true);
}

void KVInfoTagsTokenField::commitTyped()
{
    const QStringList typed = cleaned(m_edit->text().split(QLatin1Char(',')));
    // Set, not cleared: the typing became tokens and is no longer the
    // input's to take back, so Ctrl+Z goes on to the window's undo.
    m_edit->setText(QString());
    m_completer->popup()->hide();
    QStringList next = m_tokens;
    for (const QString &title : typed)
        if (!next.contains(title, Qt::CaseInsensitive))
            next << title;
    // With Rent held, typing "rent, Tax" leads to Rent and Tax; typing "rent" alone changes
    // nothing and emits nothing.
    if (next == m_tokens)
        return;
    m_tokens = next;
    rebuildButtons();
    emit tokensEdited(m_tokens);
}

void KVInfoTagsTokenField::removeToken(int index)
{
    if (m_readOnly || index < 0 || index >= m_tokens.size())
        return;
    m_tokens.removeAt(index);
    rebuildButtons();
    emit tokensEdited(m_tokens);
}

bool KVInfoTagsTokenField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && m_edit->text().isEmpty() && !m_tokens.isEmpty()) {
            removeToken(int(m_tokens.size()) - 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Flows the buttons from left to right and puts the line edit after the last one. At width 200
// with three buttons 80 wide, the first two start at 0 and 84; the third would end at 248 and
// wraps to x 0, and the edit follows at 84 with the remaining 116. The line height grows to the
// tallest button so far and is kept for later lines. With apply false nothing moves.
int KVInfoTagsTokenField::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int line = m_edit->sizeHint().height();
    for (QToolButton *button : m_buttons) {
        const QSize size = button->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + kGap;
        }
        line = std::max(line, size.height());
        if (apply)
            button->setGeometry(x, y, std::min(size.width(), width), size.height());
        x += size.width() + kGap;
    }
    if (x > 0 && x + kMinimumEditWidth > width) {
        x = 0;
        y += line + kGap;
    }
    if (apply)
        m_edit->setGeometry(x, y, std::max(kMinimumEditWidth, width - x), m_edit->sizeHint().height());
    return y + line;
}

int KVInfoTagsTokenField::heightForWidth(int width) const
{
    return place(width, false);
}

QSize KVInfoTagsTokenField::sizeHint() const
{
    const int w = width() > 0 ? width() : 240;
    return {w, place(w, false)};
}

QSize KVInfoTagsTokenField::minimumSizeHint() const
{
    return {kMinimumEditWidth, sizeHint().height()};
}

void KVInfoTagsTokenField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Setting the minimum height can resize the widget again; that second pass finds the same
    // height and stops.
    const int before = minimumHeight();
    const int needed = place(width(), true);
    if (needed != before) {
        // The row grows and shrinks with its tokens; the list stacks again.
        setMinimumHeight(needed);
        updateGeometry();
    }
}

} // namespace tavrel::inspector::ui
