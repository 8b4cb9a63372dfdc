/*
 * Turns what is typed or picked in an editable combo box into one title and reports it when it
 * differs from the last one. Finished edits and list picks both end in finish(). setTitles() and
 * setTitle() fill the box from outside with its own signals blocked.
 */
#include "inspector/ui/completingcombobox.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace tavrel::inspector::ui {

KVCompletingComboBox::KVCompletingComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto *completer = new QCompleter(this);
    // The completer shares the box's own model, so titles set later reach it too.
    completer->setModel(model());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &KVCompletingComboBox::finish);
    connect(this, &QComboBox::activated, this, [this](int) { finish(); });
}

void KVCompletingComboBox::setTitles(const QStringList &titles)
{
    // clear() also empties the edit text, so a half-typed title is put back afterwards.
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(titles);
    setEditText(shown);
}

void KVCompletingComboBox::setTitle(const QString &title)
{
    const QSignalBlocker blocker(this);
    m_shown = title;
    setEditText(title);
}

QString KVCompletingComboBox::title() const
{
    return currentText().trimmed();
}

void KVCompletingComboBox::finish()
{
    QString typed = title();
    // A typed prefix of exactly one title is that title.
    if (!typed.isEmpty() && findText(typed, Qt::MatchFixedString) < 0) {
        QStringList starting;
        for (int i = 0; i < count(); ++i)
            if (itemText(i).startsWith(typed, Qt::CaseInsensitive))
                starting << itemText(i);
        // With "Acme" and "Bolt" in the list, "ac" becomes "Acme"; with "Acme" and "Acorn" it
        // stays "ac".
        if (starting.size() == 1)
            typed = starting.first();
    } else if (const int found = findText(typed, Qt::MatchFixedString); found >= 0) {
        typed = itemText(found);
    }
    // Enter followed by leaving the field finishes twice; the second pass stops here.
    if (typed == m_shown)
        return;
    m_shown = typed;
    setEditText(typed);
    emit titleChosen(typed);
}

} // namespace tavrel::inspector::ui
