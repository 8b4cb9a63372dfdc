/*
 * Holds a question open by pumping the event loop in slices until the letGo callback agrees or the
 * time limit passes.
 */
#include "heldalertpresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

HeldAlertPresenter::HeldAlertPresenter(std::function<bool()> letGo, std::chrono::milliseconds longest)
    : m_letGo(std::move(letGo)), m_longest(longest)
{
}

bool HeldAlertPresenter::confirm(const QString &, const std::optional<QString> &)
{
    ++m_asked;
    QElapsedTimer open;
    open.start();
    bool late = false;
    while (open.elapsed() < m_longest.count()) {
        if (m_letGo && m_letGo()) {
            late = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Stored only once the wait is over: false means the limit ran out first.
    m_late = late;
    return true;
}
