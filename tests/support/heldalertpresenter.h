#pragma once

#include "foundation/qzalert.h"

#include <atomic>
#include <chrono>
#include <functional>

// A person who takes long to answer: confirm() keeps its question open (the
// main loop running beneath it, as under a message box) until the test lets
// go or the time given has passed, then answers yes. Alerts and errors are
// taken without a wait.
class HeldAlertPresenter : public tavrel::foundation::QzAlertPresenter
{
public:
    // letGo is asked while the question is open; the answer comes once it
    // says true or after `longest`.
    HeldAlertPresenter(std::function<bool()> letGo, std::chrono::milliseconds longest);

    int asked() const { return m_asked.load(); }
    // Whether the last question got its answer only after letGo said true.
    bool answeredLate() const { return m_late.load(); }

    void presentError(const tavrel::foundation::QzUserError &) override {}
    void showAlert(const QString &, const std::optional<QString> &) override {}
    bool confirm(const QString &message, const std::optional<QString> &informativeText) override;

private:
    std::function<bool()> m_letGo;
    std::chrono::milliseconds m_longest;
    std::atomic<int> m_asked{0};
    std::atomic<bool> m_late{false};
};
