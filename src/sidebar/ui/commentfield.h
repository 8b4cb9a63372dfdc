#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace tavrel::sidebar::ui {

// The comment of a contact, category or tag: several lines, the field as
// high as its text up to ten lines, scrolling beyond. Like the other
// fields of the popover it tells its owner once, when it loses the focus,
// and only when the text then differs from what it was when editing began
// (compared in Unicode canonical form). Tab moves on to the next field.
class KVCommentField : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int maximumLines = 10;

    KVCommentField(const QString &placeholderKey, std::function<void(const QString &)> onCommit,
                   QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }
    // The lines the field is high enough for now, from 1 to maximumLines.
    int shownLines() const { return m_shownLines; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitToText();

    std::function<void(const QString &)> m_onCommit;
    QString m_originalText;
    int m_shownLines = 0;
};

} // namespace tavrel::sidebar::ui
