#include "foundation/qzalert.h"
#include "foundation/qzhooks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tavrel::foundation {

void QzScriptedAlertPresenter::queueAnswer(bool ok)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(ok);
}

std::vector<QzScriptedAlertPresenter::Record> QzScriptedAlertPresenter::records() const
{
    std::lock_guard lock(m_lock);
    return m_records;
}

void QzScriptedAlertPresenter::presentError(const QzUserError &error)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::error, error.localizedDescription, std::nullopt});
}

void QzScriptedAlertPresenter::showAlert(const QString &message, const std::optional<QString> &informativeText)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::alert, message, informativeText});
}

bool QzScriptedAlertPresenter::confirm(const QString &message, const std::optional<QString> &informativeText)
{
    std::lock_guard lock(m_lock);
    m_records.push_back({Kind::confirm, message, informativeText});
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

namespace {

std::mutex g_presenterLock;
std::shared_ptr<QzAlertPresenter> &presenterSlot()
{
    static std::shared_ptr<QzAlertPresenter> presenter = std::make_shared<QzScriptedAlertPresenter>();
    return presenter;
}

template <typename F>
void onMainThread(F &&f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

} // namespace

void qzSetAlertPresenter(std::shared_ptr<QzAlertPresenter> presenter)
{
    std::lock_guard lock(g_presenterLock);
    qzNoteHookInstalled("alertPresenter", presenter != nullptr);
    presenterSlot() = presenter ? std::move(presenter) : std::make_shared<QzScriptedAlertPresenter>();
}

std::shared_ptr<QzAlertPresenter> qzAlertPresenter()
{
    qzWarnHookMissing("alertPresenter");
    std::lock_guard lock(g_presenterLock);
    return presenterSlot();
}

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
    bool answer = false;
    onMainThread([&] { answer = presenter.confirm(message, informativeText); });
    return answer;
}

void qzPresentErrorAlert(const QString &message)
{
    qzPresentErrorAlert(*qzAlertPresenter(), message);
}

void qzShowAlert(const QString &message, const std::optional<QString> &informativeText)
{
    qzShowAlert(*qzAlertPresenter(), message, informativeText);
}

bool qzConfirm(const QString &message, const std::optional<QString> &informativeText)
{
    return qzConfirm(*qzAlertPresenter(), message, informativeText);
}

} // namespace tavrel::foundation
