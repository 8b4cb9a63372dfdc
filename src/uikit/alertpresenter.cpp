/*
 * Shows errors, notices and yes/no questions as modal message boxes and turns the button pressed
 * into a result. Plain boxes go through run, questions with named buttons through answeredFirst,
 * and errors with a title or usable links build their own box. Each of them blocks in exec until
 * the user answers. The boxes share the tracked parent, which reads as null once that widget is
 * destroyed.
 */
#include "uikit/alertpresenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace tavrel::uikit {

namespace {

// Returns the standard button that closed the box. Escape counts as Cancel where there is one, and
// as Ok when Ok stands alone.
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

// A question whose first button names what it does, the default; the second
// names the refusal, or is the platform's Cancel without a name. True for
// the first; Escape refuses.
bool answeredFirst(QWidget *parent, QMessageBox::Icon icon, const QString &message, const std::optional<QString> &info,
                   const QString &acceptTitle, const std::optional<QString> &declineTitle)
{
    // With a named refusal the box starts without standard buttons, since Cancel would otherwise
    // stand beside it as a third choice.
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), message,
                    declineTitle ? QMessageBox::NoButton : QMessageBox::Cancel, parent);
    if (info)
        box.setInformativeText(*info);
    QPushButton *accept = box.addButton(acceptTitle, QMessageBox::AcceptRole);
    if (declineTitle)
        box.setEscapeButton(box.addButton(*declineTitle, QMessageBox::RejectRole));
    box.setDefaultButton(accept);
    box.setAccessibleName(message);
    box.exec();
    // exec's number has no fixed meaning for buttons added by title, so the answer is read from
    // the button itself.
    return box.clickedButton() == accept;
}

} // namespace

void QzMessageBoxAlertPresenter::presentError(const tavrel::foundation::QzUserError &error)
{
    // Links without an opener count as no links, so an untitled error then needs only the plain
    // box.
    if (error.title.isEmpty() && (error.links.isEmpty() || !m_links)) {
        run(m_parent, QMessageBox::Critical, error.localizedDescription, std::nullopt, QMessageBox::Ok);
        return;
    }
    const bool titled = !error.title.isEmpty();
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    titled ? error.title : error.localizedDescription, QMessageBox::Ok, m_parent);
    if (titled)
        box.setInformativeText(error.localizedDescription);
    box.setDefaultButton(QMessageBox::Ok);
    box.setAccessibleName(box.text());
    // Pairs each link's button with its address, because the box reports afterwards only which
    // button was pressed.
    QList<std::pair<QAbstractButton *, QUrl>> offered;
    if (m_links)
        for (const auto &link : error.links)
            offered.append(std::pair<QAbstractButton *, QUrl>(box.addButton(link.title, QMessageBox::ActionRole), link.url));
    box.exec();
    // An address opens only after the box has closed. Pressing OK matches no pair, and an invalid
    // address just closes the box.
    for (const auto &[button, url] : offered)
        if (box.clickedButton() == button && url.isValid())
            m_links->open(url);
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

bool QzMessageBoxAlertPresenter::confirmAction(const QString &message, const QString &actionTitle,
                                               const std::optional<QString> &informativeText)
{
    // The accepting button is the default, so Enter carries out the action.
    return answeredFirst(m_parent, QMessageBox::Warning, message, informativeText, actionTitle, std::nullopt);
}

bool QzMessageBoxAlertPresenter::confirmChoice(const QString &message, const std::optional<QString> &informativeText,
                                               const QString &acceptTitle, const QString &declineTitle)
{
    return answeredFirst(m_parent, QMessageBox::Question, message, informativeText, acceptTitle, declineTitle);
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter>
makeMessageBoxAlertPresenter(std::shared_ptr<const tavrel::foundation::QzURLOpener> links)
{
    const QString platform = QGuiApplication::platformName();
    // Callers must be ready for a null presenter.
    if (platform == u"offscreen" || platform == u"minimal")
        return nullptr;
    return std::make_shared<QzMessageBoxAlertPresenter>(nullptr, std::move(links));
}

} // namespace tavrel::uikit
