/*
 * Holds a window's search text and announces its changes in two steps. Setter and term adder meet
 * in setSearchString(), which emits the signal at once and hands the notification to the
 * debouncer. senderOf() is the reading end: it takes out the pointer that the delayed block put
 * into the user info.
 */
#include "documents/documentliststate.h"

#include "foundation/debouncer.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <QPointer>
#include <QVariantMap>

namespace tavrel::documents {

namespace {
const QString senderKey = QStringLiteral("listState");
}

DocumentListState::DocumentListState(tavrel::foundation::QzDebouncerTimer *timer, QObject *parent)
    : QObject(parent),
      m_debouncer(std::make_unique<tavrel::foundation::QzDebouncer>(
          0.1, timer ? *timer : tavrel::foundation::QzDebouncerTimer::continuous()))
{
}

DocumentListState::~DocumentListState()
{
    // A pending announcement names this state: it must not go out once the
    // state is gone.
    m_debouncer->dispose();
}

void DocumentListState::setSearchString(const QString &text)
{
    // A null text is kept as an empty one. QString compares the two as equal, so clearing an
    // already empty search ends at the check below, with no signal.
    const QString value = text.isNull() ? QString(QLatin1String("")) : text;
    if (value == m_searchString)
        return;
    m_searchString = value;
    emit searchStringChanged(m_searchString);
    // The block reads the text when it runs, not when it is queued, so it posts the text held by
    // then.
    m_debouncer->debounce([self = QPointer<DocumentListState>(this)] {
        if (!self)
            return;
        QVariantMap info;
        info.insert(senderKey, QVariant::fromValue<QObject *>(self.data()));
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeSearchString,
                                                                       self->m_searchString, info);
    });
}

void DocumentListState::doAddSearchTerm(const QString &term)
{
    if (term.isEmpty())
        return;
    // With "tax" held, adding "2020" gives "tax 2020".
    setSearchString(m_searchString.isEmpty() ? term : m_searchString + QLatin1Char(' ') + term);
}

const DocumentListState *DocumentListState::senderOf(const QVariantMap &userInfo)
{
    // Without the key, value() yields an invalid QVariant, whose QObject pointer is null, and the
    // cast passes null on.
    return qobject_cast<const DocumentListState *>(userInfo.value(senderKey).value<QObject *>());
}

} // namespace tavrel::documents
