#pragma once

#include "foundation/foundationcontract.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::foundation {

// An error as the user sees it: the system's own error domain, code 1 and the
// message as its description.
struct QzUserError
{
    static constexpr const char *domain = contract::userErrorDomain.latin1();
    static constexpr int code = 1;
    explicit QzUserError(QString description = {}) : localizedDescription(std::move(description)) {}
    QString localizedDescription;
    // The alert's heading above the description (none: the description
    // stands alone), and the buttons offered beside OK, each opening its
    // address.
    QString title;
    struct Link
    {
        QString title;
        QUrl url;
    };
    QList<Link> links;
};

// Who answers the system's modal questions. The core never shows a dialog
// itself: it is handed a presenter when it is made, one with message boxes
// from the UI kit, the scripted one in tests and headless runs.
class QzAlertPresenter
{
public:
    virtual ~QzAlertPresenter() = default;
    virtual void presentError(const QzUserError &error) = 0;
    virtual void showAlert(const QString &message, const std::optional<QString> &informativeText) = 0;
    // true when the user chose OK (the first button), false for Cancel.
    virtual bool confirm(const QString &message, const std::optional<QString> &informativeText) = 0;
    // A warning whose first button names what it does ("Delete"), then
    // Cancel: true for the first. A presenter without buttons of its own
    // asks it as confirm().
    virtual bool confirmAction(const QString &message, const QString &actionTitle,
                               const std::optional<QString> &informativeText = std::nullopt)
    {
        (void)actionTitle;
        return confirm(message, informativeText);
    }
    // A question whose two buttons both name the answer ("Accept" first,
    // "Decline" second): true for the first; Escape declines. A presenter
    // without buttons of its own asks it as confirm().
    virtual bool confirmChoice(const QString &message, const std::optional<QString> &informativeText,
                               const QString &acceptTitle, const QString &declineTitle)
    {
        (void)acceptTitle;
        (void)declineTitle;
        return confirm(message, informativeText);
    }
};

// Answers from a script and records what was asked. Without scripted answers
// confirm() answers false: a run without a person never agrees by default.
class QzScriptedAlertPresenter : public QzAlertPresenter
{
public:
    enum class Kind { error, alert, confirm };
    struct Record
    {
        Kind kind;
        QString message;
        std::optional<QString> informativeText;
        // An error's heading and buttons.
        QString title;
        QList<QzUserError::Link> links;
    };

    void queueAnswer(bool ok);
    std::vector<Record> records() const;

    void presentError(const QzUserError &error) override;
    void showAlert(const QString &message, const std::optional<QString> &informativeText) override;
    bool confirm(const QString &message, const std::optional<QString> &informativeText) override;

private:
    mutable std::mutex m_lock;
    std::vector<bool> m_answers;
    std::vector<Record> m_records;
};

// The alerts belong to the main thread: called from elsewhere they hop there
// and wait for the answer. The presenter is the one its caller was handed.
void qzPresentErrorAlert(QzAlertPresenter &presenter, const QString &message);
void qzShowAlert(QzAlertPresenter &presenter, const QString &message,
                 const std::optional<QString> &informativeText = std::nullopt);
bool qzConfirm(QzAlertPresenter &presenter, const QString &message,
               const std::optional<QString> &informativeText = std::nullopt);
bool qzConfirmAction(QzAlertPresenter &presenter, const QString &message, const QString &actionTitle,
                     const std::optional<QString> &informativeText = std::nullopt);
bool qzConfirmChoice(QzAlertPresenter &presenter, const QString &message, const std::optional<QString> &informativeText,
                     const QString &acceptTitle, const QString &declineTitle);

} // namespace tavrel::foundation
