#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace tavrel::foundation {
class QzDebouncer;
class QzDebouncerTimer;
} // namespace tavrel::foundation

namespace tavrel::documents {

// What one window's document list shows besides the node it lists: the
// search text the user typed. Each window holds its own, so two windows of
// one library search apart, and nothing of it is stored with the library.
//
// A change is told at once to whoever holds the state (searchStringChanged)
// and, once typing paused, announced as qz_didChangeSearchString: its object
// is the new text and its "listState" user info this state, so a list can
// tell its own window's search from another's. A filter choice announces the
// same name without either. Main thread.
class DocumentListState final : public QObject
{
    Q_OBJECT

public:
    // The announcement waits for the timer (the continuous clock when null).
    explicit DocumentListState(tavrel::foundation::QzDebouncerTimer *timer = nullptr, QObject *parent = nullptr);
    ~DocumentListState() override;

    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    // Adds a term after the text there is, with a space between.
    void doAddSearchTerm(const QString &term);

    // The state an announcement of qz_didChangeSearchString came from; null
    // for a filter choice, which every window's list takes.
    static const DocumentListState *senderOf(const QVariantMap &userInfo);

signals:
    void searchStringChanged(const QString &text);

private:
    QString m_searchString;
    std::unique_ptr<tavrel::foundation::QzDebouncer> m_debouncer;
};

} // namespace tavrel::documents
