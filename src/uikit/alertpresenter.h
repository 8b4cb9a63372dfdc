#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"

namespace tavrel::uikit {

// Answers the system's modal questions with message boxes, on the main thread.
// An error's buttons beside OK open their addresses through the opener
// (without one they are not offered).
class QzMessageBoxAlertPresenter : public tavrel::foundation::QzAlertPresenter
{
public:
    explicit QzMessageBoxAlertPresenter(QWidget *parent = nullptr,
                                        std::shared_ptr<const tavrel::foundation::QzURLOpener> links = nullptr)
        : m_parent(parent), m_links(std::move(links))
    {
    }
    void presentError(const tavrel::foundation::QzUserError &error) override;
    void showAlert(const QString &message, const std::optional<QString> &informativeText) override;
    bool confirm(const QString &message, const std::optional<QString> &informativeText) override;
    bool confirmAction(const QString &message, const QString &actionTitle,
                       const std::optional<QString> &informativeText = std::nullopt) override;
    bool confirmChoice(const QString &message, const std::optional<QString> &informativeText, const QString &acceptTitle,
                       const QString &declineTitle) override;

private:
    QPointer<QWidget> m_parent;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_links;
};

// The message box presenter, or none when the run has no screen (the
// offscreen or minimal platform) and nobody could answer a box.
std::shared_ptr<tavrel::foundation::QzAlertPresenter>
makeMessageBoxAlertPresenter(std::shared_ptr<const tavrel::foundation::QzURLOpener> links = nullptr);

} // namespace tavrel::uikit
