#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "foundation/qzalert.h"

namespace tavrel::uikit {

// Answers the system's modal questions with message boxes, on the main thread.
class QzMessageBoxAlertPresenter : public tavrel::foundation::QzAlertPresenter
{
public:
    explicit QzMessageBoxAlertPresenter(QWidget *parent = nullptr) : m_parent(parent) {}
    void presentError(const tavrel::foundation::QzUserError &error) override;
    void showAlert(const QString &message, const std::optional<QString> &informativeText) override;
    bool confirm(const QString &message, const std::optional<QString> &informativeText) override;

private:
    QPointer<QWidget> m_parent;
};

// The message box presenter, or none when the run has no screen (the
// offscreen or minimal platform) and nobody could answer a box.
std::shared_ptr<tavrel::foundation::QzAlertPresenter> makeMessageBoxAlertPresenter();

} // namespace tavrel::uikit
