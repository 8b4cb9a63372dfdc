/*
 * Holds a presenter that answers from a queue instead of asking a person, and free functions that
 * carry a question to the main thread and bring the answer back. The presenter guards its answers
 * and records with one lock, so one thread may queue and read while questions arrive on another.
 * The free functions keep no state: each wraps one presenter call in a closure and waits for it.
 */
#include "foundation/qzalert.h"

#include "foundation/mainthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tavrel::foundation {

void QzScriptedAlertPresenter::queueAnswer(bool ok)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(ok);
}

// Returns a copy taken under the lock, so later questions do not change it.
std::vector<QzScriptedAlertPresenter::Record> QzScriptedAlertPresenter::records() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

void QzScriptedAlertPresenter::presentError(const QzUserError &error)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::error, error.localizedDescription, std::nullopt, error.title, error.links});
}

void QzScriptedAlertPresenter::showAlert(const QString &message, const std::optional<QString> &informativeText)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::alert, message, informativeText, {}, {}});
}

bool QzScriptedAlertPresenter::confirm(const QString &message, const std::optional<QString> &informativeText)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::confirm, message, informativeText, {}, {}});
    // The question is recorded even when no answer is left. After queueing true and false, three
    // questions get true, false, false.
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

namespace {

// A question asked after the main thread's end goes unasked: the answer is
// then the one a dismissed alert gives.
template <typename F>
void onMainThread(F &&f)
{
    qzCallOnMainBlocking(std::function<void()>(std::forward<F>(f)));
}

} // namespace

void qzPresentErrorAlert(QzAlertPresenter &presenter, const QString &message)
{
    onMainThread([&] { presenter.presentError(QzUserError{message}); });
}

void qzShowAlert(QzAlertPresenter &presenter, const QString &message, const std::optional<QString> &informativeText)
{
    onMainThread([&] { presenter.showAlert(message, informativeText); });
}

bool qzConfirm(QzAlertPresenter &presenter, const QString &message, const std::optional<QString> &informativeText)
{
    // Stays false when the closure does not run. Capturing by reference relies on the call
    // blocking until the closure is done.
    bool answer = false;
    onMainThread([&] { answer = presenter.confirm(message, informativeText); });
    return answer;
}

bool qzConfirmAction(QzAlertPresenter &presenter, const QString &message, const QString &actionTitle,
                     const std::optional<QString> &informativeText)
{
    bool answer = false;
    // A presenter that does not override this, such as the scripted one, falls back to confirm()
    // and so uses up one queued answer.
    onMainThread([&] { answer = presenter.confirmAction(message, actionTitle, informativeText); });
    return answer;
}

bool qzConfirmChoice(QzAlertPresenter &presenter, const QString &message, const std::optional<QString> &informativeText,
                     const QString &acceptTitle, const QString &declineTitle)
{
    bool answer = false;
    onMainThread([&] { answer = presenter.confirmChoice(message, informativeText, acceptTitle, declineTitle); });
    return answer;
}

} // namespace tavrel::foundation
