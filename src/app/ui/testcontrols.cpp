#include "app/ui/testcontrols.h"

#include "app/dbusservice.h"

#include "detail/pageeditqueue.h"
#include "detail/ui/kvpdfbutton.h"
#include "detail/ui/kvpdfcontroller.h"
#include "detail/ui/kvpdfdetailviewcontroller.h"
#include "detail/ui/kvpdfview.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/documentsmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "documents/ui/kvfilterbutton.h"
#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/infofooter.h"
#include "inspector/ui/kvinfotagstokenfield.h"
#include "inspector/ui/kvinspectorviewcontroller.h"
#include "library/ui/windowmodule.h"
#include "model/records/documentschema.h"
#include "settings/ui/librarysettingsview.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"
#include "uikit/alertpresenter.h"
#include "web/ui/kvdashboardvue.h"
#include "web/ui/kvhistorywebviewcontroller.h"
#include "web/ui/vueappwindowcontroller.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzmodifierkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

namespace tavrel::app::ui {

namespace {

// A click as the pointer gives it: pressed and released over the widget's
// middle, the press first giving the keys to a widget that takes them on a
// click, as the application does for the desktop's own press.
void clickAsThePointer(QWidget *widget)
{
    if (widget->focusPolicy() & Qt::ClickFocus)
        widget->setFocus(Qt::MouseFocusReason);
    const QPointF at = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The inspector's rows for the tests of the started program:
// "inspector:set:<row>:<text>" types into a row and leaves it as the user
// does (rows "title", "reference", "gross", "currency", "tax<rate>", "date",
// "paid", "contact", "category", "tags", "notes", "iban", "kind" with
// "debit", "credit" or "document"; false when the row takes no edit);
// "inspector:pick:<date|paid>:<yyyy-MM-dd>" picks the day in the calendar;
// "inspector:shows:<row>:<text>" holds when the row shows the text (also
// "converted" and "notes"; "debug" when the debug row's text holds it);
// "inspector:unlock:<reason>" unlocks the shown document with the reason;
// "inspector:pay:<sepa|sepa_qr>" pays with that target.
bool pressInspectorControl(tavrel::inspector::ui::KVInspectorViewController &inspector, const QStringList &parts)
{
    if (parts.size() < 3)
        return false;
    const QString &verb = parts[1];
    const QString &row = parts[2];
    const QString argument = parts.mid(3).join(QLatin1Char(':'));
    const auto lineOf = [&inspector](const QString &name) -> QLineEdit * {
        if (name == QLatin1String("title"))
            return inspector.titleField();
        if (name == QLatin1String("reference"))
            return inspector.referenceField();
        if (name == QLatin1String("gross"))
            return inspector.grossField();
        if (name == QLatin1String("converted"))
            return inspector.convertedField();
        if (name == QLatin1String("date"))
            return inspector.dateField()->lineEdit();
        if (name == QLatin1String("paid"))
            return inspector.paymentDateField()->lineEdit();
        if (name == QLatin1String("contact"))
            return inspector.contactField()->lineEdit();
        if (name == QLatin1String("category"))
            return inspector.categoryField()->lineEdit();
        if (name == QLatin1String("tags"))
            return inspector.tagsField()->lineEdit();
        if (name == QLatin1String("iban"))
            return inspector.ibanField();
        if (name.startsWith(QLatin1String("tax")))
            return inspector.taxField(name.mid(3).toDouble());
        return nullptr;
    };
    if (!inspector.document())
        return false;
    if (verb == QLatin1String("set")) {
        if (row == QLatin1String("notes")) {
            if (inspector.notesField()->isReadOnly())
                return false;
            inspector.notesField()->setPlainText(argument);
            return true;
        }
        if (row == QLatin1String("currency") || row == QLatin1String("kind")) {
            const bool kind = row == QLatin1String("kind");
            QComboBox *box = kind ? inspector.kindField() : inspector.currencyField();
            if (!box->isEnabled() || (kind && box->findData(argument) < 0))
                return false;
            if (!kind && box->findText(argument) < 0)
                box->addItem(argument);
            const int index = kind ? box->findData(argument) : box->findText(argument);
            box->setCurrentIndex(index);
            emit box->activated(index);
            return true;
        }
        QLineEdit *field = lineOf(row);
        if (!field || field->isReadOnly() || !inspector.isRowShown(field))
            return false;
        field->setText(argument);
        field->setModified(true);
        emit field->editingFinished();
        return true;
    }
    if (verb == QLatin1String("pick")) {
        tavrel::inspector::ui::KVDateField *field =
            row == QLatin1String("paid") ? inspector.paymentDateField() : inspector.dateField();
        const QDate day = QDate::fromString(argument, Qt::ISODate);
        if (!day.isValid() || field->lineEdit()->isReadOnly())
            return false;
        field->calendar()->setSelectedDate(day);
        emit field->calendar()->clicked(day);
        return true;
    }
    // "inspector:keys:<date|paid>:<key>" presses the key ("Up", "Alt+Up",
    // "Ctrl+Down", "Return", …) in the date field as the keyboard does;
    // "inspector:click:<date|paid>" clicks into the field as the pointer
    // does; "inspector:popover:<date|paid>" holds while its calendar is
    // open, "inspector:popover:<date|paid>:<today|document>" clicks that
    // button of the open calendar.
    if (verb == QLatin1String("keys") || verb == QLatin1String("click") || verb == QLatin1String("popover")) {
        tavrel::inspector::ui::KVDateField *date =
            row == QLatin1String("paid") ? inspector.paymentDateField() : row == QLatin1String("date") ? inspector.dateField() : nullptr;
        if (!date || !inspector.isRowShown(date))
            return false;
        QLineEdit *field = date->lineEdit();
        if (verb == QLatin1String("keys")) {
            const QKeySequence sequence = QKeySequence::fromString(argument);
            if (sequence.isEmpty())
                return false;
            const QKeyCombination key = sequence[0];
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key.key(), key.keyboardModifiers());
                QApplication::sendEvent(field, &event);
            }
            return true;
        }
        if (verb == QLatin1String("click")) {
            clickAsThePointer(field);
            return true;
        }
        if (argument.isEmpty())
            return date->isPopoverShown();
        QPushButton *button = argument == QLatin1String("today")      ? date->todayButton()
                              : argument == QLatin1String("document") ? date->documentDateButton()
                                                                      : nullptr;
        if (!date->isPopoverShown() || !button || !button->isEnabled())
            return false;
        clickAsThePointer(button);
        return true;
    }
    if (verb == QLatin1String("shows")) {
        if (row == QLatin1String("notes"))
            return inspector.isRowShown(inspector.notesField()) && inspector.notesField()->toPlainText() == argument;
        if (row == QLatin1String("debug"))
            return inspector.debugField() && inspector.isRowShown(inspector.debugField())
                   && inspector.debugField()->toPlainText().contains(argument);
        const QLineEdit *field = lineOf(row);
        return field && inspector.isRowShown(field) && field->text() == argument;
    }
    if (verb == QLatin1String("unlock")) {
        const QString reason = parts.mid(2).join(QLatin1Char(':'));
        tavrel::inspector::ui::KVInfoFooter *footer = inspector.footer();
        if (footer->state().kind != tavrel::inspector::FooterState::Kind::unlock)
            return false;
        footer->actionButton()->click();
        footer->unlockPopover()->reasonField()->setText(reason);
        footer->unlockPopover()->unlockButton()->click();
        return true;
    }
    if (verb == QLatin1String("pay")) {
        const int index = inspector.paymentTargetField()->findData(row);
        if (index < 0 || !inspector.isRowShown(inspector.payButton()))
            return false;
        inspector.paymentTargetField()->setCurrentIndex(index);
        // After the answer: the payment may ask with a window of its own.
        QTimer::singleShot(0, inspector.payButton(), [button = inspector.payButton()] { button->click(); });
        return true;
    }
    return false;
}

// Whether a web page's text holds the text: the page is read anew at each
// call, its answer kept for the next.
bool pageTextHolds(tavrel::web::ui::VueBaseViewController &view, const QString &text)
{
    if (!view.page())
        return false;
    const QPointer<tavrel::web::ui::VueBaseViewController> held(&view);
    view.page()->runJavaScript(QStringLiteral("document.body.innerText"), [held](const QVariant &shown) {
        if (held)
            held->setProperty("tavrelPageText", shown.toString());
    });
    return view.property("tavrelPageText").toString().contains(text);
}

// The test controls of the detail and its inspector, on the visible list's
// detail: "detail:shows:<title>" holds when the detail shows that document
// with its PDF, "detail:foundValues" once its found-value buttons are
// placed, "detail:rotate" turns the shown page (true when the edit was
// made), "detail:fits" holds when the shown pages lie within the view with
// no horizontal scroll bar, "detail:click:<tooltip>" clicks the found-value
// button of that tooltip, "detail:select:<text>" selects that text of the
// PDF, "detail:page:<n>" goes to page n (from 0), "detail:menu:<title>" runs
// the entry of the context menu opened on the current page (submenus too),
// "detail:highlights:<n>" holds when n search matches are highlighted,
// "detail:pages:<n>" when the view shows n pages, "detail:mode:<n>" when it
// is in display mode n, "detail:stored" when no page edit is still being
// stored, "detail:controls" when the floating controls are switched on and
// "detail:drop:<path>" drops that file on the PDF view as a user drags it
// there; "inspector:title:<title>" holds when the inspector shows that
// title, "inspector:setTitle:<title>" types it and leaves the field,
// "inspector:readOnly" holds when its rows take no edits.
// Runs the enabled, shown entry of that title, in submenus too.
bool triggerMenuEntry(QMenu &menu, const QString &title)
{
    emit menu.aboutToShow();
    for (QAction *action : menu.actions()) {
        if (action->menu() && triggerMenuEntry(*action->menu(), title))
            return true;
        if (action->text().remove(QLatin1Char('&')) == title && action->isEnabled() && action->isVisible()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

bool pressPdfControl(tavrel::detail::ui::KVPDFDetailViewController &detail, const QString &control, const QString &argument)
{
    tavrel::detail::ui::KVPDFView *view = detail.pdfView();
    if (control == QLatin1String("fits")) {
        if (view->horizontalScrollBar()->isVisible() || view->visiblePages().isEmpty())
            return false;
        for (const int page : view->visiblePages())
            if (const auto g = view->geometryOf(page); !g || g->viewRect().left() < 0 || g->viewRect().right() > view->viewport()->width())
                return false;
        return true;
    }
    if (control == QLatin1String("click")) {
        for (tavrel::detail::ui::KVPDFButton *button : detail.pdfController()->buttons())
            if (button->toolTip() == argument && button->isVisible()) {
                clickAsThePointer(button);
                return true;
            }
        return false;
    }
    if (control == QLatin1String("select"))
        return view->selectText(argument);
    if (control == QLatin1String("page")) {
        bool ok = false;
        const int page = argument.toInt(&ok);
        if (!ok || page < 0 || page >= view->pageCount())
            return false;
        view->goToPage(page);
        return true;
    }
    if (control == QLatin1String("menu")) {
        const auto g = view->geometryOf(view->currentPageIndex());
        if (!g)
            return false;
        const std::unique_ptr<QMenu> menu = detail.contextMenu(g->viewRect().center().toPoint());
        return menu && triggerMenuEntry(*menu, argument);
    }
    if (control == QLatin1String("highlights"))
        return QString::number(view->searchHighlights().size()) == argument;
    if (control == QLatin1String("pages"))
        return view->document() && QString::number(view->pageCount()) == argument;
    if (control == QLatin1String("mode"))
        return QString::number(int(view->displayMode())) == argument;
    if (control == QLatin1String("stored"))
        return detail.pageEditQueue().pendingCount() == 0;
    if (control == QLatin1String("controls"))
        return detail.pdfController()->pdfControlsEnabled();
    if (control == QLatin1String("drop")) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(argument)});
        const QPoint at = view->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }
    return false;
}

bool pressDetailControl(const QString &name)
{
    using tavrel::detail::ui::KVPDFDetailViewController;
    using tavrel::inspector::ui::KVInspectorViewController;
    KVPDFDetailViewController *detail = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            for (auto *shown : window->findChildren<KVPDFDetailViewController *>())
                if (shown->isVisibleTo(window))
                    detail = shown;
    auto *inspector = detail ? detail->findChild<KVInspectorViewController *>() : nullptr;
    const QStringList parts = name.split(QLatin1Char(':'));
    const QString argument = parts.mid(2).join(QLatin1Char(':'));
    if (!detail || !inspector)
        return false;
    if (parts.size() >= 3 && parts[0] == QLatin1String("detail") && parts[1] == QLatin1String("shows")) {
        const tavrel::model::DocumentSchema *doc = detail->representedDocument();
        return doc && doc->title() == argument && detail->pdfController()->pdf();
    }
    if (name == QLatin1String("detail:foundValues"))
        return !detail->pdfController()->buttons().isEmpty();
    if (name == QLatin1String("detail:rotate"))
        return detail->doPageEdit(tavrel::detail::PageEdit::rotateRight) == tavrel::detail::ActionOutcome::changed;
    if (parts.size() >= 2 && parts[0] == QLatin1String("detail"))
        return pressPdfControl(*detail, parts[1], argument);
    if (parts.size() >= 3 && parts[0] == QLatin1String("inspector") && parts[1] == QLatin1String("title"))
        return inspector->document() && inspector->titleField()->text() == argument;
    if (parts.size() >= 3 && parts[0] == QLatin1String("inspector") && parts[1] == QLatin1String("setTitle")) {
        QLineEdit *field = inspector->titleField();
        if (field->isReadOnly())
            return false;
        field->setText(argument);
        field->setModified(true);
        emit field->editingFinished();
        return true;
    }
    // "inspector:history" switches the inspector to the document's change
    // history, "inspector:history:shows:<text>" holds once its page shows it.
    if (name == QLatin1String("inspector:history")) {
        inspector->setShowingHistory(true);
        return inspector->isShowingHistory();
    }
    if (parts.size() >= 4 && parts[1] == QLatin1String("history") && parts[2] == QLatin1String("shows")) {
        auto *history = qobject_cast<tavrel::web::ui::KVHistoryWebViewController *>(inspector->historyWidget());
        return history && inspector->isShowingHistory() && pageTextHolds(*history, parts.mid(3).join(QLatin1Char(':')));
    }
    if (name == QLatin1String("inspector:readOnly"))
        return inspector->titleField()->isReadOnly();
    if (parts[0] == QLatin1String("inspector"))
        return pressInspectorControl(*inspector, parts);
    return false;
}

// "mainmenu:on:<command>" holds when the library window's main-menu entry
// of that list command is shown and enabled as its menu opens;
// "mainmenu:<command>" chooses it; "mainmenu:open:<menu>" opens that menu
// of the menu bar (named "documentMenu", "printMenu") and "mainmenu:close"
// closes it again.
bool pressMainMenuControl(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(':'));
    if (name == QLatin1String("mainmenu:close")) {
        QWidget *popup = QApplication::activePopupWidget();
        return popup && popup->close();
    }
    if (parts.size() == 3 && parts[1] == QLatin1String("open")) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<QMainWindow *>(window); main && main->isVisible() && main->menuBar())
                if (auto *menu = main->menuBar()->findChild<QMenu *>(parts[2])) {
                    main->menuBar()->setActiveAction(menu->menuAction());
                    return menu->isVisible();
                }
        return false;
    }
    const bool asks = parts.size() == 3 && parts[1] == QLatin1String("on");
    const QString command = (asks ? parts[2] : parts.value(1)) + QLatin1Char(':');
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(window);
        if (!main || !main->isVisible() || !main->menuBar())
            continue;
        for (QMenu *menu : main->menuBar()->findChildren<QMenu *>()) {
            for (QAction *item : menu->actions()) {
                if (item->objectName() != command)
                    continue;
                emit menu->aboutToShow();
                if (asks)
                    return item->isEnabled() && item->isVisible();
                if (!item->isEnabled())
                    return false;
                QTimer::singleShot(0, item, [item] { item->trigger(); });
                return true;
            }
        }
    }
    return false;
}

// The library window's menus: "menu:<menu>:<entry>" chooses the entry as
// the menu shows it (false when it is off), "menuChecked:<menu>:<entry>"
// holds when the opened menu shows it checked.
bool pressMenuControl(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(':'));
    auto *window = qobject_cast<QMainWindow *>(tavrel::library::ui::shownLibraryWindow());
    if (parts.size() != 3 || !window)
        return false;
    for (QAction *top : window->menuBar()->actions()) {
        QMenu *menu = top->menu();
        if (!menu || top->text().remove(QLatin1Char('&')) != parts[1])
            continue;
        if (parts[0] == QLatin1String("menu"))
            return triggerMenuEntry(*menu, parts[2]);
        emit menu->aboutToShow();
        for (QAction *entry : menu->actions())
            if (entry->text().remove(QLatin1Char('&')) == parts[2])
                return entry->isCheckable() && entry->isChecked();
    }
    return false;
}

// The test controls of the dashboard beside the visible list:
// "dashboard:shows:<text>" holds once the page's text holds that text (the
// page is read anew at each press, its answer kept for the next),
// "dashboard:save" saves it as PDF, "dashboard:click:<name>" clicks the
// page's element of that data-test name.
bool pressDashboardControl(const QString &name)
{
    tavrel::web::ui::KVDashboardVue *dashboard = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            for (auto *shown : window->findChildren<tavrel::web::ui::KVDashboardVue *>())
                if (shown->isVisibleTo(window))
                    dashboard = shown;
    if (!dashboard || !dashboard->page())
        return false;
    const QStringList parts = name.split(QLatin1Char(':'));
    if (parts.size() >= 3 && parts[1] == QLatin1String("shows"))
        return pageTextHolds(*dashboard, parts.mid(2).join(QLatin1Char(':')));
    if (name == QLatin1String("dashboard:save")) {
        dashboard->doSaveDashboardAsPDF();
        return true;
    }
    if (parts.size() == 3 && parts[1] == QLatin1String("click")) {
        dashboard->page()->runJavaScript(
            QStringLiteral("(() => { const e = document.querySelector('[data-test=\"%1\"]'); if (e) e.click(); })()").arg(parts[2]));
        return true;
    }
    return false;
}

// The controls of any visible window that a user types into or picks from:
// "return:<field>" presses Return in the line edit of that object name, as
// a user ends typing there (synchronously: the fields take what was typed
// then); "choose:<picker>:<item>" picks the item of that text or value in
// the combo box of that object name, after the answer, since a pick may ask
// in a window with a loop of its own.
bool pressFieldControl(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char(':'));
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (parts.size() == 2 && parts[0] == QLatin1String("return")) {
            for (QLineEdit *field : window->findChildren<QLineEdit *>(parts[1])) {
                if (!field->isVisibleTo(window) || !field->isEnabled())
                    continue;
                field->setFocus(Qt::OtherFocusReason);
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                    QApplication::sendEvent(field, &key);
                }
                return true;
            }
        }
        if (parts.size() >= 3 && parts[0] == QLatin1String("choose")) {
            const QString item = parts.mid(2).join(QLatin1Char(':'));
            for (QComboBox *picker : window->findChildren<QComboBox *>(parts[1])) {
                if (!picker->isVisibleTo(window) || !picker->isEnabled())
                    continue;
                int index = picker->findText(item);
                if (index < 0)
                    index = picker->findData(item, Qt::UserRole, Qt::MatchExactly);
                for (int i = 0; index < 0 && i < picker->count(); ++i)
                    if (picker->itemData(i).toString() == item)
                        index = i;
                if (index < 0)
                    return false;
                QTimer::singleShot(0, picker, [picker, index] {
                    picker->setCurrentIndex(index);
                    emit picker->activated(index);
                });
                return true;
            }
        }
    }
    return false;
}

bool dropSelectedDocumentsOnNode(const QString &uid)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        auto *list = tavrel::documents::ui::shownDocumentList(window);
        const auto mains = window->findChildren<tavrel::sidebar::ui::KVMainViewController *>();
        if (!list || mains.isEmpty())
            continue;
        tavrel::sidebar::ui::KVMainViewController *main = mains.first();
        const QModelIndex index = main->treeController()->itemForUID(uid);
        const std::unique_ptr<QMimeData> data = list->dragMimeData();
        if (!index.isValid() || !data)
            return false;
        QTreeView *outline = main->outlineView();
        outline->scrollTo(index);
        const QPoint at = outline->visualRect(index).center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &enter);
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &drop);
        return drop.isAccepted();
    }
    return false;
}

// The test controls of the document list: "tree:<uid>" selects a sidebar
// node, "list:select:<title>|<title>"
// selects rows by title, "list:menu:<title>" opens the context menu on that
// row, "list:<command>" runs a command of the list's menus as the menu does,
// "filter:<button>:<item>" chooses a filter. held are the keys the tests hold.
bool pressDocumentListControl(const QString &name, Qt::KeyboardModifiers &held)
{
    if (name.startsWith(QLatin1String("menu:")) || name.startsWith(QLatin1String("menuChecked:")))
        return pressMenuControl(name);
    if (name.startsWith(QLatin1String("detail:")) || name.startsWith(QLatin1String("inspector:")))
        return pressDetailControl(name);
    if (name.startsWith(QLatin1String("return:")) || name.startsWith(QLatin1String("choose:")))
        return pressFieldControl(name);
    // "settings:tab:<tab>" shows that tab of the visible library settings.
    if (name.startsWith(QLatin1String("settings:tab:"))) {
        const auto tab = tavrel::settings::ui::tabFromRawValue(name.mid(13));
        for (QWidget *window : QApplication::topLevelWidgets())
            for (auto *view : window->findChildren<tavrel::settings::ui::LibrarySettingsView *>())
                if (tab && view->isVisibleTo(window)) {
                    view->selectTab(*tab);
                    return true;
                }
        return false;
    }
    if (name.startsWith(QLatin1String("dashboard:")))
        return pressDashboardControl(name);
    // "keys:hold:option" holds the Option key for what reads the keys next,
    // "keys:release" lets every held key go.
    if (name == QLatin1String("keys:hold:option")) {
        held |= Qt::AltModifier;
        return true;
    }
    if (name == QLatin1String("keys:release")) {
        held = Qt::NoModifier;
        return true;
    }
    // "webapp:shows:<text>" holds once the web-app window's page holds that text.
    if (name.startsWith(QLatin1String("webapp:shows:"))) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                for (auto *screen : window->findChildren<tavrel::web::ui::VueViewController *>())
                    if (screen->isVisibleTo(window))
                        return pageTextHolds(*screen, name.mid(13));
        return false;
    }
    // "place:<detail|dashboard|empty>" holds when the visible list shows that screen beside it.
    if (name.startsWith(QLatin1String("place:"))) {
        for (QWidget *window : QApplication::topLevelWidgets())
            for (auto *place : window->findChildren<QStackedWidget *>(QStringLiteral("DetailPlace")))
                if (place->isVisibleTo(window) && place->currentWidget())
                    return place->currentWidget()->property("placeScreen").toString() == name.mid(6);
        return false;
    }
    // "tree:dropSelected:<uid>" drags the visible list's selected documents
    // onto the sidebar node of that uid and drops them there, as the pointer does.
    if (name.startsWith(QLatin1String("tree:dropSelected:")))
        return dropSelectedDocumentsOnNode(name.mid(18));
    if (name.startsWith(QLatin1String("tree:"))) {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, name.mid(5));
        return true;
    }
    if (name.startsWith(QLatin1String("mainmenu:")))
        return pressMainMenuControl(name);
    using tavrel::documents::ui::KVDocumentListViewController;
    KVDocumentListViewController *list = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *shown = tavrel::documents::ui::shownDocumentList(window))
            list = shown;
    if (!list)
        return false;
    const QStringList parts = name.split(QLatin1Char(':'));
    if (parts.size() == 3 && parts[0] == QLatin1String("filter")) {
        for (auto *button : list->findChildren<tavrel::documents::ui::KVFilterButton *>(parts[1]))
            for (QAction *item : button->items())
                if (item->text() == parts[2]) {
                    button->doSetValue(item);
                    return true;
                }
        return false;
    }
    if (parts.size() < 2 || parts[0] != QLatin1String("list"))
        return false;
    const auto rowOf = [list](const QString &title) {
        const auto &docs = list->arrayController()->arrangedObjects();
        for (int i = 0; i < docs.size(); ++i)
            if (docs[i]->title() == title)
                return i;
        return -1;
    };
    if (parts.size() == 3 && parts[1] == QLatin1String("select")) {
        QList<int> rows;
        for (const QString &title : parts[2].split(QLatin1Char('|')))
            if (const int row = rowOf(title); row >= 0)
                rows << row;
        std::sort(rows.begin(), rows.end());
        return list->arrayController()->setSelectionIndexes(rows) || !rows.isEmpty();
    }
    if (parts.size() == 3 && parts[1] == QLatin1String("menu")) {
        const int row = rowOf(parts[2]);
        if (row < 0)
            return false;
        QAbstractItemView *view = list->itemView();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), view->viewport()->mapToGlobal(rect.center()));
        const std::optional<QMenu *> menu = list->menuForView(view, &event);
        if (menu && *menu)
            (*menu)->deleteLater();
        return menu.has_value();
    }
    const QString command = parts.mid(1).join(QLatin1Char(':')) + QLatin1Char(':');
    QTimer::singleShot(0, list, [list, command] { list->performMenuAction(command); });
    return true;
}

// The desktop's keys, with those the tests hold.
class HeldModifierKeys : public tavrel::foundation::QzModifierKeySource
{
public:
    HeldModifierKeys(std::shared_ptr<const tavrel::foundation::QzModifierKeySource> desktop,
                     std::shared_ptr<const Qt::KeyboardModifiers> held)
        : m_desktop(std::move(desktop)), m_held(std::move(held))
    {
    }
    bool shift() const override { return (*m_held & Qt::ShiftModifier) || m_desktop->shift(); }
    bool command() const override { return (*m_held & Qt::ControlModifier) || m_desktop->command(); }
    bool option() const override { return (*m_held & Qt::AltModifier) || m_desktop->option(); }

private:
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource> m_desktop;
    std::shared_ptr<const Qt::KeyboardModifiers> m_held;
};

// The variable's value, empty when unset.
QString named(const char *variable)
{
    return qEnvironmentVariable(variable);
}

} // namespace

std::unique_ptr<TestControls> TestControls::fromEnvironment()
{
    if (qgetenv("TAVREL_TEST_CONTROLS") != "1")
        return nullptr;
    std::unique_ptr<TestControls> controls(new TestControls);
    controls->m_exportTo = named("TAVREL_TEST_EXPORT_TO");
    controls->m_printTo = named("TAVREL_TEST_PRINT_TO");
    controls->m_sepaTo = named("TAVREL_TEST_SEPA_TO");
    controls->m_observeFolder = named("TAVREL_TEST_OBSERVE_FOLDER");
    controls->m_ratesCa = named("TAVREL_TEST_RATES_CA");
    return controls;
}

TestControls::~TestControls() = default;

std::shared_ptr<const tavrel::foundation::QzModifierKeySource>
TestControls::withHeldKeys(std::shared_ptr<const tavrel::foundation::QzModifierKeySource> desktop) const
{
    return std::make_shared<HeldModifierKeys>(std::move(desktop), m_heldKeys);
}

void TestControls::swapWindowServices(tavrel::library::ui::WindowServices &services) const
{
    tavrel::library::ui::WindowPanels &panels = services.panels;
    // Exports, reports and the dashboard's PDF go into the folder the tests
    // name, the report under one name whatever the library's.
    if (!m_exportTo.isEmpty()) {
        panels.exportPath = [folder = m_exportTo](QWidget *, const QString &proposedName, bool zip) -> std::optional<QString> {
            return QDir(folder).filePath(proposedName + (zip ? QStringLiteral(".zip") : QString()));
        };
        panels.reportPath = [folder = m_exportTo](QWidget *, const QString &) -> std::optional<QString> {
            return QDir(folder).filePath(QStringLiteral("Report.pdf"));
        };
        panels.dashboardPdfPath = [folder = m_exportTo](QWidget *, const QString &proposedName) -> std::optional<QString> {
            return QDir(folder).filePath(proposedName);
        };
    }
    if (!m_printTo.isEmpty())
        panels.setUpPrinter = [file = m_printTo](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        };
    if (!m_sepaTo.isEmpty())
        panels.sepaFile = [file = m_sepaTo](const QString &) { return file; };
    // The folder dialog has no control of theirs.
    if (!m_observeFolder.isEmpty())
        panels.observedFolder = [folder = m_observeFolder](QWidget *) {
            return std::optional<QUrl>(QUrl::fromLocalFile(folder));
        };
    // The tests answer the list's questions through their controls, which
    // the headless presenter gives no chance.
    services.listQuestions = std::make_shared<tavrel::uikit::QzMessageBoxAlertPresenter>(nullptr, services.urlOpener);
}

void TestControls::install(ScriptingService &service)
{
    service.setFieldText = [](const QString &name, const QString &text) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
                if (field->isVisibleTo(window) && (field->objectName() == name || field->placeholderText() == name)) {
                    // Typed into, as a user does: the field has the focus,
                    // so a refresh from the store leaves what was typed.
                    field->setFocus(Qt::OtherFocusReason);
                    field->setText(text);
                    // As typed: the fields that follow edits see it too.
                    emit field->textEdited(text);
                    return true;
                }
            }
        }
        return false;
    };
    service.widgetGeometry = [](const QString &name) -> QList<int> {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QWidget *widget : window->findChildren<QWidget *>(name))
                if (widget->isVisibleTo(window)) {
                    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
                    return {at.x(), at.y(), widget->width(), widget->height()};
                }
        }
        return {};
    };
    service.pressButton = [held = m_heldKeys](const QString &name) {
        if (pressDocumentListControl(name, *held))
            return true;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                if (button->isVisibleTo(window) && button->isEnabled() &&
                    (button->objectName() == name || button->text().remove(QLatin1Char('&')) == name)) {
                    // After the answer: the press may open a window with a loop of its own.
                    QTimer::singleShot(0, button, [button] { button->click(); });
                    return true;
                }
            }
        }
        // A command of a window's menu bar, by its title.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *main = qobject_cast<QMainWindow *>(window);
            if (!main || !main->isVisible() || !main->menuBar())
                continue;
            for (QAction *action : main->menuBar()->findChildren<QAction *>())
                if (action->isEnabled() && !action->menu() && action->text().remove(QLatin1Char('&')) == name) {
                    QTimer::singleShot(0, action, [action] { action->trigger(); });
                    return true;
                }
        }
        return false;
    };
}

} // namespace tavrel::app::ui
