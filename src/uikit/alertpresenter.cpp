#include "uikit/alertpresenter.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace tavrel::uikit {

namespace {

int run(QWidget *parent, QMessageBox::Icon icon, const QString &message, const std::optional<QString> &info,
        QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), message, buttons, parent);
    if (info)
        box.setInformativeText(*info);
    box.setDefaultButton(buttons & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::NoButton);
    box.setAccessibleName(message);
    return box.exec();
}

} // namespace

void QzMessageBoxAlertPresenter::presentError(const tavrel::foundation::QzUserError &error)
{
    run(m_parent, QMessageBox::Critical, error.localizedDescription, std::nullopt, QMessageBox::Ok);
}

void QzMessageBoxAlertPresenter::showAlert(const QString &message, const std::optional<QString> &informativeText)
{
    run(m_parent, QMessageBox::Information, message, informativeText, QMessageBox::Ok);
}

bool QzMessageBoxAlertPresenter::confirm(const QString &message, const std::optional<QString> &informativeText)
{
    return run(m_parent, QMessageBox::Question, message, informativeText, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> makeMessageBoxAlertPresenter()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return nullptr;
    return std::make_shared<QzMessageBoxAlertPresenter>();
}

} // namespace tavrel::uikit
