#include "app/ui/shellhooks.h"

#include "detail/ui/kvpdfbutton.h"
#include "detail/ui/kvpdfcontroller.h"
#include "detail/ui/kvpdfdetailviewcontroller.h"
#include "detail/ui/kvpdfview.h"
#include "detail/pageeditqueue.h"
#include "documents/ui/desktopdocumentopening.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "documents/ui/kvdocumenttableviewcontroller.h"
#include "documents/ui/kvfilterbutton.h"
#include "documents/ui/kvfilterviewcontroller.h"
#include "documents/kvdocumentarraycontroller.h"
#include "model/records/documentschema.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>

#include "app/ui/shellmenus.h"
#include "app/ui/shellwindows.h"

#include "app/crashreporter.h"
#include "app/crashreportsender.h"

#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/appservices.h"
#include "app/dbusservice.h"
#include "app/desktopentry.h"
#include "app/notificationresponses.h"
#include "app/supportform.h"
#include "app/updatecheck.h"
#include "foundation/version.h"
#include "app/weblinks.h"

#include "create/newlibrary.h"
#include "create/ui/democommands.h"
#include "create/ui/migrationprompt.h"
#include "create/ui/newlibrarycommands.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/savecopycommands.h"

#include "inspector/paymentcode.h"
#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/infofooter.h"
#include "inspector/ui/kvinfotagstokenfield.h"
#include "inspector/ui/kvinspectorviewcontroller.h"
#include "export/exportrun.h"
#include "export/formattedpdf.h"
#include "export/ui/exportcommand.h"
#include "export/ui/exportdialog.h"
#include "export/ui/reportsheet.h"
#include "import/scanner/scannerdevicesource.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/ui/importpanel.h"
#include "import/ui/importselections.h"
#include "import/ui/librarywindowdrops.h"
#include "import/ui/observedfolderspane.h"
#include "import/ui/scannerwindow.h"
#include "library/kvtavrellibrary.h"
#include "library/ui/tavrelwindow.h"
#include "storage/qzlibraryassets.h"
#include "sidebar/launcherbadge.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"
#include "sidebar/ui/placeholderviewcontroller.h"
#include "recognition/qzvisionocr.h"
#include "settings/ui/appsettingswindow.h"
#include "settings/qzdefaults.h"
#include "settings/templateexportnames.h"
#include "settings/ui/librarysettingsview.h"
#include "settings/ui/logsettingsview.h"
#include "uikit/alertpresenter.h"
#include "uikit/localization.h"
#include "web/ui/appschemes.h"
#include "web/ui/dialogfilepanels.h"
#include "web/ui/kvdashboardvue.h"
#include "web/ui/kvhistorywebviewcontroller.h"
#include "web/ui/vueappwindowcontroller.h"
#include "web/ui/webviewwindows.h"
#include "web/vatprereturn.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "foundation/qzmodifierkeys.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QCalendarWidget>
#include <QPointer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QPixmap>
#include <QWidget>

namespace tavrel::app::ui {

namespace {

// The shell's texts are written in English, the keys of the string tables.
QString shown(const QString &english)
{
    return tavrel::uikit::localizedText(english);
}

// Without a screen nobody can answer: every question is logged and
// answered no, every message logged.
class HeadlessAlertPresenter : public tavrel::foundation::QzAlertPresenter
{
public:
    void presentError(const tavrel::foundation::QzUserError &error) override
    {
        QZ_LOG_WARNING(QStringLiteral("alert (no screen): ") + error.localizedDescription);
    }
    void showAlert(const QString &message, const std::optional<QString> &) override
    {
        QZ_LOG_INFO(QStringLiteral("alert (no screen): ") + message);
    }
    bool confirm(const QString &message, const std::optional<QString> &) override
    {
        QZ_LOG_INFO(QStringLiteral("question answered no (no screen): ") + message);
        return false;
    }
};

// Links open as the desktop opens them, in the user's default programs.
class DesktopURLOpener : public tavrel::foundation::QzURLOpener
{
public:
    bool open(const QUrl &url) const override { return QDesktopServices::openUrl(url); }
};

// The keys the tests of the started program hold through their controls
// (the offscreen screen has no keyboard); none otherwise.
Qt::KeyboardModifiers &testHeldModifiers()
{
    static Qt::KeyboardModifiers held;
    return held;
}

class QtModifierKeys : public tavrel::foundation::QzModifierKeySource
{
public:
    bool shift() const override { return held() & Qt::ShiftModifier; }
    bool command() const override { return held() & Qt::ControlModifier; }
    bool option() const override { return held() & Qt::AltModifier; }

private:
    static Qt::KeyboardModifiers held() { return QGuiApplication::queryKeyboardModifiers() | testHeldModifiers(); }
};

bool holdsOwnData(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &format : data->formats()) {
        if (format.startsWith(QLatin1String("application/x-tavrel")) || format.startsWith(QLatin1String("com.quenfold.tavrel.pasteboard")))
            return true;
    }
    return false;
}

QWidget *libraryWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<tavrel::library::ui::KVTavrelWindow *>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The window a reopen brings back: the library window, else the
// first-launch window, else any other window of the application.
QWidget *frontWindow(QWidget *firstLaunch)
{
    if (QWidget *window = libraryWindow())
        return window;
    if (firstLaunch && firstLaunch->isVisible())
        return firstLaunch;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

// The rows a list or tree shows (the first column; a tree's collapsed
// branches left out), at most a screenful or two.
QStringList itemTexts(const QAbstractItemView &view)
{
    QStringList texts;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return texts;
    const auto *tree = qobject_cast<const QTreeView *>(&view);
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent) && texts.size() < 200; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty())
                texts << text;
            if (tree && tree->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return texts;
}

// The test controls of the document list: "tree:<uid>" selects a sidebar
// node, "list:select:<title>|<title>"
// selects rows by title, "list:menu:<title>" opens the context menu on that
// row, "list:<command>" runs a command of the list's menus as the menu does,
// "filter:<button>:<item>" chooses a filter.
tavrel::documents::ui::KVDocumentListViewController *visibleDocumentList(QWidget *window)
{
    for (auto *list : window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
        if (list->isVisibleTo(window))
            return list;
    return nullptr;
}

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
    auto *window = qobject_cast<QMainWindow *>(libraryWindow());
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
        auto *list = visibleDocumentList(window);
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

bool pressDocumentListControl(const QString &name)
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
        testHeldModifiers() |= Qt::AltModifier;
        return true;
    }
    if (name == QLatin1String("keys:release")) {
        testHeldModifiers() = Qt::NoModifier;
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
        if (auto *shown = visibleDocumentList(window))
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

// What a web-app screen over the library is handed: the shell's keys,
// links and alerts, and the file panels it shows.
tavrel::web::WebAppServices webAppServices(const AppServices &services, const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                           std::shared_ptr<tavrel::web::ui::DialogFilePanels> panels)
{
    tavrel::web::WebAppServices web;
    web.library = library;
    web.modifierKeys = services.modifierKeys;
    web.urlOpener = services.urlOpener;
    web.alerts = services.alerts ? services.alerts : library->alerts();
    web.filePanels = std::move(panels);
    return web;
}

// The inspector's reach beyond its library: the shell's keys, links and
// banking applications, the desktop's save panel for the SEPA file, and the
// library's alerts for what it refuses.
tavrel::inspector::ui::InspectorServices inspectorServices(const AppServices &services,
                                                           const std::weak_ptr<tavrel::library::KVTavrelLibrary> &library)
{
    tavrel::inspector::ui::InspectorServices inspector;
    inspector.keys = services.modifierKeys.get();
    inspector.urlOpener = services.urlOpener.get();
    inspector.schemeHandlers = services.schemeHandlers.get();
    // The tests of the started program save the SEPA file where they name.
    if (qgetenv("TAVREL_TEST_CONTROLS") == "1" && !qEnvironmentVariableIsEmpty("TAVREL_TEST_SEPA_TO"))
        inspector.chooseSepaFile = [](const QString &) { return qEnvironmentVariable("TAVREL_TEST_SEPA_TO"); };
    else
        inspector.chooseSepaFile = [](const QString &proposedName) {
            return QFileDialog::getSaveFileName(libraryWindow(), shown(QStringLiteral("Save SEPA File")),
                                                QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                                    .filePath(proposedName),
                                                QStringLiteral("SEPA (*.xml)"));
        };
    inspector.tell = [library](const QString &title, const QString &text) {
        if (const auto lib = library.lock())
            lib->alerts()->showAlert(title, text);
    };
    return inspector;
}

// Beside the list: the detail of the one selected document with the
// inspector in it, and the dashboard when no document or several are
// selected. The list's selection goes to the detail, the document the
// detail shows to the inspector; the inspector's confirmation is the list's.
void placeDetail(tavrel::documents::ui::KVDocumentListViewController &list,
                 const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, tavrel::foundation::QzUserDefaults &defaults,
                 const AppServices &services, tavrel::web::ui::DashboardActions dashboardActions)
{
    using tavrel::detail::ui::KVPDFDetailViewController;
    using tavrel::inspector::ui::KVInspectorViewController;
    auto *place = new QStackedWidget;
    place->setObjectName(QStringLiteral("DetailPlace"));
    auto *detail = new KVPDFDetailViewController(library, defaults, *services.modifierKeys);
    auto *inspector = new KVInspectorViewController(library, inspectorServices(services, library));
    inspector->setObjectName(QStringLiteral("KVInspectorViewController"));
    detail->setInspectorWidget(inspector);
    auto *dashboard = new tavrel::web::ui::KVDashboardVue(
        webAppServices(services, library, std::make_shared<tavrel::web::ui::DialogFilePanels>(place)), std::move(dashboardActions));
    // The page's choice of a sidebar node is the sidebar's to make, and its
    // choice of a filter (the node staying) the list's filter bar's.
    QObject::connect(&dashboard->core(), &tavrel::web::VueBaseCore::treeNodeSelectionRequested, dashboard,
                     [](const QString &nodeUid) {
                         tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                                        nodeUid);
                     });
    QObject::connect(&dashboard->core(), &tavrel::web::VueBaseCore::filterSelectionRequested, dashboard,
                     [](const tavrel::model::Predicate &filter) {
                         tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectFilter,
                                                                                        QVariant::fromValue(filter));
                     });
    dashboard->setLibrary(library.get());
    dashboard->didFinishInit();
    dashboard->setArrayController(list.arrayController());
    // The history is a second web page: made the first time the user asks for
    // it, then told each document the inspector shows while it is switched on.
    const auto showHistory = [inspector, web = dashboard->core().services(), list = &list] {
        tavrel::model::DocumentSchema *doc = inspector->document();
        if (!inspector->isShowingHistory() || !doc)
            return;
        auto *history = qobject_cast<tavrel::web::ui::KVHistoryWebViewController *>(inspector->historyWidget());
        if (!history) {
            tavrel::web::ui::HistoryOpening opening;
            opening.openDocumentFile = [list = QPointer(list)](const QString &, bool original) {
                // The history shows the selected document, so the list opens it as its menu would.
                if (list)
                    list->performMenuAction(original ? QStringLiteral("doMenuOpenOriginalFiles:") : QStringLiteral("doMenuOpenFiles:"));
            };
            history = new tavrel::web::ui::KVHistoryWebViewController(web, std::move(opening));
            inspector->setHistoryWidget(history);
        }
        if (history->currentDocument() == doc->uid())
            return;
        history->setCurrentDocument(doc->uid());
        history->emitCurrentHistory();
    };
    QObject::connect(inspector, &KVInspectorViewController::historyToggled, inspector, showHistory);
    // An empty list shows how documents come in instead of a dashboard of nothing.
    auto *empty = new tavrel::sidebar::ui::KVPlaceholderViewController(*services.urlOpener);
    detail->setProperty("placeScreen", QStringLiteral("detail"));
    dashboard->setProperty("placeScreen", QStringLiteral("dashboard"));
    empty->setProperty("placeScreen", QStringLiteral("empty"));
    place->addWidget(detail);
    place->addWidget(dashboard);
    place->addWidget(empty);
    place->setCurrentWidget(dashboard);
    list.setDetailWidget(place);
    QObject::connect(&list, &tavrel::documents::ui::KVDocumentListViewController::documentsSelectionChanged, detail,
                     [place, detail, dashboard, empty, inspector, showHistory, list = &list](const QStringList &uids) {
                         const bool listed = !list->arrayController()->arrangedObjects().isEmpty();
                         place->setCurrentWidget(!listed ? static_cast<QWidget *>(empty)
                                                 : uids.size() == 1 && list->arrayController()->selectedObjects().size() == 1
                                                     ? static_cast<QWidget *>(detail)
                                                     : dashboard);
                         detail->setDocuments(uids);
                         QList<tavrel::model::DocumentSchema *> shownDocuments;
                         if (tavrel::model::DocumentSchema *doc = detail->representedDocument())
                             shownDocuments << doc;
                         inspector->setDocuments(shownDocuments);
                         showHistory();
                     });
    QObject::connect(inspector, &KVInspectorViewController::confirmRequested, &list, [list = &list](bool paid) {
        // The list's confirmation moves on to the next unconfirmed document itself.
        list->performMenuAction(paid ? QStringLiteral("doConfirmAndPaid:") : QStringLiteral("doConfirm:"));
    });
    // A value written from the PDF pane shows in the inspector's rows.
    QObject::connect(detail, &KVPDFDetailViewController::documentShown, inspector, [inspector] { inspector->refresh(); });
    QObject::connect(detail, &KVPDFDetailViewController::documentEdited, inspector, [inspector] { inspector->refresh(); });
    // Page edits still being stored reach the library before it closes.
    QObject::connect(library.get(), &tavrel::library::KVTavrelLibrary::willClose, detail,
                     [detail](std::chrono::milliseconds deadline) { detail->finishPendingEdits(deadline); });
}

// The tests of the started program print to the file they name.
bool printsToTestFile()
{
    return qgetenv("TAVREL_TEST_CONTROLS") == "1" && !qEnvironmentVariableIsEmpty("TAVREL_TEST_PRINT_TO");
}

bool printToTestFile(QPrinter &printer, QWidget *)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(qEnvironmentVariable("TAVREL_TEST_PRINT_TO"));
    return true;
}

// The save panel and file manager of an export. The tests of the started
// program export into the folder they name.
tavrel::exports::ui::ExportDesktop exportDesktop(const AppServices &services)
{
    // The written files are shown as the list shows its documents' files.
    const std::shared_ptr<tavrel::documents::DocumentOpening> opening = tavrel::documents::ui::makeDesktopDocumentOpening();
    tavrel::exports::ui::ExportDesktop desktop = tavrel::exports::ui::standardExportDesktop(
        services.urlOpener, [opening](const QStringList &paths) { opening->revealFiles(paths); });
    if (qgetenv("TAVREL_TEST_CONTROLS") == "1" && !qEnvironmentVariableIsEmpty("TAVREL_TEST_EXPORT_TO")) {
        desktop.choosePath = [](QWidget *, const QString &proposedName, bool zip) -> std::optional<QString> {
            return QDir(qEnvironmentVariable("TAVREL_TEST_EXPORT_TO")).filePath(proposedName + (zip ? QStringLiteral(".zip") : QString()));
        };
    }
    return desktop;
}

// The list's export and report sheets.
void setUpExportAndReport(tavrel::documents::ui::DocumentListEnvironment &environment,
                          const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, const AppServices &services)
{
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
    const tavrel::exports::ui::ExportDesktop desktop = exportDesktop(services);
    environment.exportDocuments = [weak, desktop](const QStringList &uids, QWidget *parent) {
        if (const auto lib = weak.lock())
            tavrel::exports::ui::exportDocuments(lib, uids, parent, desktop);
    };
    // The list prints its documents in the export's formatted form, a
    // document without a file standing as the placeholder page.
    environment.writeFormattedPdf = [weak](const QList<tavrel::model::DocumentSchema *> &documents, const QSizeF &paper, bool duplex,
                                           const QString &path, QString *error) {
        const auto lib = weak.lock();
        const auto assets = lib ? lib->libraryAssets() : nullptr;
        if (!assets)
            return false;
        const QByteArray placeholder = tavrel::exports::placeholderPdf();
        QList<tavrel::exports::FormattedDocument> formatted;
        for (const tavrel::model::DocumentSchema *doc : documents) {
            std::optional<QByteArray> bytes = doc->asset().isEmpty() ? std::optional<QByteArray>(placeholder)
                                                                     : assets->qzAssetDataForUrl(doc->asset());
            formatted << tavrel::exports::FormattedDocument{doc->title().isEmpty() ? doc->uid() : doc->title(),
                                                            [bytes] { return bytes; }, tavrel::exports::formattedStamps(*doc)};
        }
        return tavrel::exports::writeFormattedPdf(formatted, paper, duplex, path, error);
    };
    environment.reportDocuments = [weak](const QStringList &uids, QWidget *parent) {
        const auto lib = weak.lock();
        if (!lib)
            return;
        auto *sheet = new tavrel::exports::ui::ReportSheet(lib, uids, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The tests of the started program save and print the report into
        // the files they name.
        if (qgetenv("TAVREL_TEST_CONTROLS") == "1") {
            if (!qEnvironmentVariableIsEmpty("TAVREL_TEST_EXPORT_TO"))
                sheet->choosePath = [](QWidget *, const QString &) -> std::optional<QString> {
                    return QDir(qEnvironmentVariable("TAVREL_TEST_EXPORT_TO")).filePath(QStringLiteral("Report.pdf"));
                };
            if (printsToTestFile())
                sheet->setUpPrinter = printToTestFile;
        }
        sheet->open();
    };
}

// The dashboard's commands act as the list's own on its documents. The
// tests of the started program save its PDF into the folder they name.
tavrel::web::ui::DashboardActions dashboardActionsFor(const tavrel::documents::ui::DocumentListEnvironment &environment,
                                                     const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                     tavrel::foundation::QzUserDefaults &defaults, const AppServices &services)
{
    tavrel::web::ui::DashboardActions actions;
    // The VAT pre-return of the dashboard's documents, handed to the program
    // registered for its file (else the file is shown).
    actions.taxReturn = [weak = std::weak_ptr(library), alerts = environment.alerts, opener = services.urlOpener,
                         defaults = &defaults](const QStringList &uids, QWidget *) {
        const auto held = weak.lock();
        if (!held || !held->moc())
            return;
        QList<const tavrel::model::DocumentSchema *> documents;
        for (const QString &uid : uids)
            if (const auto *doc = tavrel::model::DocumentSchema::qzGetRecord(held->moc().get(), uid))
                documents << doc;
        tavrel::web::VatPreReturnHandoff::Services handoff;
        handoff.alerts = alerts;
        handoff.urlOpener = opener;
        handoff.defaults = defaults;
        tavrel::web::VatPreReturnHandoff(std::move(handoff)).run(documents);
    };
    actions.exportDocuments = environment.exportDocuments;
    actions.reportDocuments = environment.reportDocuments;
    actions.setUpPrinter = environment.setUpPrinter;
    if (!actions.setUpPrinter)
        actions.setUpPrinter = [](QPrinter &printer, QWidget *parent) {
            QPrintDialog dialog(&printer, parent);
            return dialog.exec() == QDialog::Accepted;
        };
    if (qgetenv("TAVREL_TEST_CONTROLS") == "1" && !qEnvironmentVariableIsEmpty("TAVREL_TEST_EXPORT_TO"))
        actions.choosePdfPath = [](QWidget *, const QString &proposedName) -> std::optional<QString> {
            return QDir(qEnvironmentVariable("TAVREL_TEST_EXPORT_TO")).filePath(proposedName);
        };
    else
        actions.choosePdfPath = [](QWidget *parent, const QString &proposedName) -> std::optional<QString> {
            const QString path = QFileDialog::getSaveFileName(parent, QObject::tr("Save Dashboard as PDF"),
                                                              QDir(tavrel::foundation::qzDocumentsFolder()).filePath(proposedName),
                                                              QObject::tr("PDF Documents (*.pdf)"));
            return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        };
    return actions;
}

// The list of a node's documents, in the form the user chose last, with the
// detail beside it.
tavrel::sidebar::ui::NodeDocumentsScreens documentScreens(tavrel::foundation::QzUserDefaults &defaults, const AppServices &services,
                                                          const std::shared_ptr<tavrel::documents::DocumentOpening> &opening,
                                                          const std::function<void()> &contactSupport)
{
    tavrel::sidebar::ui::NodeDocumentsScreens screens;
    screens.viewMode = [&defaults] { return int(defaults.integerForKey(QStringLiteral("ViewMode"))); };
    screens.make = [&defaults, services, opening](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                 int mode) -> tavrel::sidebar::ui::NodeDocumentsScreen * {
        tavrel::documents::ui::DocumentListEnvironment environment;
        environment.defaults = &defaults;
        environment.keys = services.modifierKeys.get();
        environment.alerts = services.alerts ? services.alerts : library->alerts();
        // The tests of the started program answer the list's questions
        // through their controls, which the headless presenter gives no chance.
        if (qgetenv("TAVREL_TEST_CONTROLS") == "1")
            environment.alerts = std::make_shared<tavrel::uikit::QzMessageBoxAlertPresenter>(nullptr, services.urlOpener);
        environment.opening = opening;
        if (printsToTestFile())
            environment.setUpPrinter = printToTestFile;
        setUpExportAndReport(environment, library, services);
        tavrel::web::ui::DashboardActions dashboardActions = dashboardActionsFor(environment, library, defaults, services);
        tavrel::documents::ui::KVDocumentListViewController *list =
            mode == 1 ? new tavrel::documents::ui::KVDocumentTableViewController(library->session(), std::move(environment))
                      : new tavrel::documents::ui::KVDocumentListViewController(library->session(), std::move(environment));
        placeDetail(*list, library, defaults, services, std::move(dashboardActions));
        return list;
    };
    screens.settings = [links = services.urlOpener, contactSupport](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library) -> QWidget * {
        auto *view = new tavrel::settings::ui::LibrarySettingsView(library, links);
        view->logView()->setContactSupport(contactSupport);
        auto *folders = new tavrel::import::ObservedFoldersPane(library, [weak = std::weak_ptr(library)] {
            const auto held = weak.lock();
            auto *modules = held ? tavrel::import::ImportModules::of(*held) : nullptr;
            return modules ? &modules->sources() : nullptr;
        });
        // The tests of the started program choose the folder they name: the
        // folder dialog has no control of theirs.
        if (qgetenv("TAVREL_TEST_CONTROLS") == "1" && !qEnvironmentVariableIsEmpty("TAVREL_TEST_OBSERVE_FOLDER"))
            folders->setFolderChooser([](QWidget *) {
                return std::optional<QUrl>(QUrl::fromLocalFile(qEnvironmentVariable("TAVREL_TEST_OBSERVE_FOLDER")));
            });
        view->setTabContent(tavrel::settings::ui::LibrarySettingsTab::observedFolders, folders);
        return view;
    };
    return screens;
}

// The library window's main view: the sidebar beside the selected node's
// screen.
tavrel::library::ui::MainViewFactory mainViewFactory(tavrel::foundation::QzUserDefaults &defaults,
                                                     const AppServices &services, std::function<void()> contactSupport)
{
    const std::shared_ptr<const tavrel::foundation::QzModifierKeySource> keys = services.modifierKeys;
    const std::shared_ptr<const tavrel::foundation::QzURLOpener> links = services.urlOpener;
    const std::shared_ptr<tavrel::documents::DocumentOpening> opening = tavrel::documents::ui::makeDesktopDocumentOpening();
    return [&defaults, services, keys, links, opening, contactSupport](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library)
               -> tavrel::uikit::QzViewControllerBase * {
        // Once per library: its window is loaded once. The main view opens
        // the import queue each time it appears.
        if (tavrel::import::ImportModules *modules = tavrel::import::ImportModules::of(*library))
            tavrel::import::ui::showImportsInWindows(modules->importModule());
        // The launcher entry of the desktop shows the count of unconfirmed
        // documents, as docks and task bars read it.
        auto *view = new tavrel::sidebar::ui::KVMainViewController(
            library, defaults, *keys, *links, std::make_shared<tavrel::sidebar::UnityLauncherBadge>(QStringLiteral("de.brannock.tavrel.desktop")));
        view->setDocumentScreens(documentScreens(defaults, services, opening, contactSupport));
        return view;
    };
}

} // namespace

void registerWebSchemes() { tavrel::web::ui::registerAppSchemes(); }

AppServices makeDesktopAppServices()
{
    AppServices services = makeAppServices();
    // Export file names follow each library's own export template.
    services.exportNames = tavrel::settings::makeTemplateExportNames();
    services.urlOpener = std::make_shared<DesktopURLOpener>();
    services.modifierKeys = std::make_shared<QtModifierKeys>();
    services.schemeHandlers = std::make_shared<tavrel::inspector::XdgSchemeHandlers>();
    services.mailProgram = &startMailProgram;
    services.alerts = tavrel::uikit::makeMessageBoxAlertPresenter(services.urlOpener);
    if (!services.alerts)
        services.alerts = std::make_shared<HeadlessAlertPresenter>();
    return services;
}

ShellUi::ShellUi(KVAppDelegate &delegate, ScriptingService &service, const AppServices &services, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_service(service), m_services(services),
      m_drops(tavrel::import::ui::makeLibraryWindowDrops())
{
    Q_ASSERT(services.urlOpener && services.modifierKeys && services.alerts);
}

ShellUi::~ShellUi()
{
    delete AboutWindow::shared();
    delete m_scannerWindow;
    delete m_firstLaunch;
    delete m_settingsWindow;
}

void ShellUi::install()
{
    // Every text of the windows, the library's prompts and alerts included,
    // comes from the table of the user's language from the first window on.
    tavrel::uikit::installStringTables();
    if (!createDemoLibrary)
        createDemoLibrary = [this](bool isFolder) {
            tavrel::create::ui::qzGenerateFakeData(isFolder, libraryOpener(), links(), alerts(), m_firstLaunch);
        };
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavrel-128.png")));
    // Leaving the program (another window takes the focus) is a moment the
    // user expects the library to be saved.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this, wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive](
                         Qt::ApplicationState state) mutable {
                         const bool active = state == Qt::ApplicationActive;
                         if (wasActive && !active)
                             m_delegate.applicationWillResignActive();
                         wasActive = active;
                     });
    m_delegate.libraryController().setMigrationPrompt(
        [this](const QUrl &url) {
            tavrel::create::MigrationEnvironment environment;
            environment.open = libraryOpener();
            environment.alerts = alerts();
            tavrel::create::ui::migrationTavrel1(url, links(), environment);
        });
    m_delegate.libraryController().setWindowFactory(
        [this](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool display)
            -> std::shared_ptr<tavrel::library::LibraryWindowController> {
            // Read each time a library opens: the user's choice of the
            // web application in place of the classic window.
            std::shared_ptr<tavrel::library::ui::KVTavrelWindowController> controller;
            if (tavrel::settings::QzDefaults(m_delegate.defaults()).tavrelReplaceClassic()) {
                auto panels = std::make_shared<tavrel::web::ui::DialogFilePanels>();
                controller = tavrel::web::ui::VueAppWindowController::create(library, m_drops, webAppServices(m_services, library, panels));
                panels->setParentWidget(controller->window());
            } else
                controller = tavrel::library::ui::KVTavrelWindowController::create(
                    library, m_drops, mainViewFactory(m_delegate.defaults(), m_services, [shell = QPointer<ShellUi>(this)] {
                        // The log tab's Contact Support: the same package as the Help menu's.
                        if (shell)
                            shell->collectSupportPackage();
                    }));
            if (QWidget *window = controller->window()) {
                // The arrow keys in the search field move through the list shown.
                QObject::connect(controller.get(), &tavrel::library::ui::KVTavrelWindowController::moveUpRequested, window, [window] {
                    if (auto *list = visibleDocumentList(window))
                        list->doMoveUp();
                });
                QObject::connect(controller.get(), &tavrel::library::ui::KVTavrelWindowController::moveDownRequested, window, [window] {
                    if (auto *list = visibleDocumentList(window))
                        list->doMoveDown();
                });
            }
            if (controller->window()) {
                ShellCommands commands = applicationCommands();
                const std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
                commands.importFiles = [window = controller->window(), weak] {
                    tavrel::import::ui::showImportPanel(window, [weak](const QList<QUrl> &urls) {
                        const auto held = weak.lock();
                        if (auto *modules = held && !held->isClosed() ? tavrel::import::ImportModules::of(*held) : nullptr)
                            modules->importModule().addImport(urls);
                    });
                };
                commands.findInLibrary = [shown = std::weak_ptr(controller)] {
                    if (const auto c = shown.lock())
                        c->doShowSearch();
                };
                commands.syncNow = [weak] {
                    if (const auto held = weak.lock())
                        held->doSync();
                };
                commands.rebuildFromSyncFiles = [weak] {
                    if (const auto held = weak.lock())
                        held->doSyncFull();
                };
                commands.saveCopy = [this, weak] { tavrel::create::ui::qzSaveCopyAs(weak.lock(), false, libraryOpener(), links()); };
                commands.saveCopyToFolder = [this, weak] {
                    tavrel::create::ui::qzSaveCopyAs(weak.lock(), true, libraryOpener(), links());
                };
                commands.importFromScanner = [this] { doImportFromScanner(false); };
                commands.importFromScannerWithFileMode = [this] { doImportFromScanner(true); };
                QWidget *window = controller->window();
                commands.exportDocuments = [window] {
                    if (auto *list = visibleDocumentList(window))
                        list->performMenuAction(QStringLiteral("doExport:"));
                };
                // The options window on the library window, for the documents
                // the list's export takes; its start runs the export.
                commands.exportWithOptions = [this, window, weak] {
                    auto *list = visibleDocumentList(window);
                    if (!list)
                        return;
                    list->exportOrReport([this, window, weak](const QStringList &uids, QWidget *) {
                        if (const auto lib = weak.lock())
                            (new tavrel::exports::ui::ExportCommand(lib, uids, exportDesktop(m_services), window))->startFromOptionsWindow();
                    });
                };
                commands.reportDocuments = [window] {
                    if (auto *list = visibleDocumentList(window))
                        list->performMenuAction(QStringLiteral("doReport:"));
                };
                // The list's commands in the main menu follow the list shown
                // in this window, as its own context menu does.
                commands.validateListAction = [window](const QString &action) -> std::optional<ListMenuState> {
                    auto *list = visibleDocumentList(window);
                    if (!list)
                        return std::nullopt;
                    const auto v = list->validateMenuAction(action);
                    return ListMenuState{v.enabled, v.hidden.value_or(false), v.checked};
                };
                commands.performListAction = [window](const QString &action) {
                    if (auto *list = visibleDocumentList(window))
                        list->performMenuAction(action);
                };
                installShellMenus(*controller->window(), commands, links());
                // The dashboard and the web application are browser views.
                tavrel::web::ui::prepareForWebViews(*controller->window());
                // As the user left it, or in the size it first opens with.
                if (!controller->window()->setFrameAutosaveName(m_delegate.defaults(), QStringLiteral("KVTavrelWindow")))
                    controller->window()->resize(1280, 760);
                if (display)
                    controller->window()->show();
                else
                    controller->window()->showMinimized();
            }
            return controller;
        });

    ShellHooks &hooks = m_delegate.hooks();
    hooks.showFirstLaunchWindow = [this] {
        if (!m_firstLaunch)
        {
            FirstLaunchOffers offers;
            offers.createLibrary = [this] {
                tavrel::create::ui::qzLibraryCreateNewDocument(false, libraryOpener(), links(), alerts(), m_firstLaunch);
            };
            offers.createDemoLibrary = [this] {
                if (createDemoLibrary)
                    createDemoLibrary(false);
                else
                    QZ_LOG_WARNING(QStringLiteral("No demo library creator is installed"));
            };
            m_firstLaunch = new FirstLaunchWindow(m_delegate, [this] {
                if (quit)
                    quit();
            }, offers);
            installStartMenus(*m_firstLaunch->menuBar(), applicationCommands(), links());
        }
        m_firstLaunch->show();
        m_firstLaunch->raise();
        m_firstLaunch->activateWindow();
    };
    hooks.showOpenPanel = [this] {
        if (m_firstLaunch)
            m_firstLaunch->hide();
        const QString folder = chooseLibraryFolder(nullptr);
        if (!folder.isEmpty())
            m_delegate.openFiles({folder});
        else
            m_delegate.hooks().showFirstLaunchWindow();
    };
    hooks.hideFirstLaunchWindow = [this] {
        if (m_firstLaunch)
            m_firstLaunch->hide();
    };
    hooks.showWaitingFiles = [this](const QStringList &names) {
        if (m_firstLaunch)
            m_firstLaunch->showWaitingFiles(names);
    };
    hooks.presentLibraryError = [alerts = alerts()](const tavrel::library::LibraryError &error) {
        QZ_LOG_WARNING(QStringLiteral("Library Error %1").arg(error.description()));
        // With its recovery suggestion, and after the caller's own work: the
        // window that comes back after a failed opening is up beneath it.
        tavrel::library::qzPresentError(alerts, error);
    };
    hooks.clearPasteboards = [] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        if (holdsOwnData(clipboard->mimeData(QClipboard::Clipboard))) {
            clipboard->clear(QClipboard::Clipboard);
            QZ_LOG_INFO(QStringLiteral("clearPasteboards: Cleared general pasteboard (contained our data)"));
        }
        if (clipboard->supportsSelection() && holdsOwnData(clipboard->mimeData(QClipboard::Selection))) {
            clipboard->clear(QClipboard::Selection);
            QZ_LOG_INFO(QStringLiteral("clearPasteboards: Cleared drag pasteboard (contained our data)"));
        }
    };
    // A clicked notification selects its document, or else the recent imports.
    QObject::connect(&m_delegate.notificationResponses(), &NotificationResponses::notificationAnswered, this,
                     [](const QString &uid) {
                         auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
                         if (!uid.isEmpty())
                             center.post(tavrel::foundation::qz_shouldSelectDocumentByUID, uid);
                         else
                             center.post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("filter/recent"));
                     });
    hooks.offerTrackedFolder = [](const QUrl &folder) {
        using tavrel::foundation::qzLocalized;
        QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                        qzLocalized(QStringLiteral("Add tracked folder")), QMessageBox::NoButton,
                        QApplication::activeWindow());
        box.setObjectName(QStringLiteral("trackedFolderOffer"));
        box.setInformativeText(qzLocalized(QStringLiteral("trackedFolder.question")).arg(folder.toLocalFile()));
        QAbstractButton *add = box.addButton(qzLocalized(QStringLiteral("Add Tracker")), QMessageBox::AcceptRole);
        box.addButton(qzLocalized(QStringLiteral("Skip")), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(add));
        auto *never = new QCheckBox(qzLocalized(QStringLiteral("Never ask again")));
        box.setCheckBox(never);
        box.exec();
        return tavrel::import::TrackedFolderAnswer{box.clickedButton() == add, never->isChecked()};
    };
    hooks.raiseVisibleWindow = [this] {
        QWidget *window = frontWindow(m_firstLaunch);
        if (!window)
            return false;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return true;
    };
    hooks.handleSupportURL = [this](const QUrl &url) {
        if (url.host() == QLatin1String("support"))
            collectSupportPackage();
    };

    m_service.grabWindow = [this](const QString &path) { return grabFrontWindow(path); };
    m_service.closeWindow = [this] {
        QWidget *window = frontWindow(m_firstLaunch);
        return window && window->close();
    };
    m_service.firstLaunchVisible = [this] { return firstLaunchVisible(); };
    m_service.modalVisible = [] { return QApplication::activeModalWidget() != nullptr; };
    m_service.visibleWindows = [] {
        QStringList names;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup
                && widget->windowType() != Qt::ToolTip)
                names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                         : widget->objectName());
        }
        return names;
    };
    m_service.frontWindowTexts = [this] {
        QStringList texts;
        QWidget *window = frontWindow(m_firstLaunch);
        if (!window)
            return texts;
        texts << window->windowTitle();
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(window))
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
                texts << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
                texts << button->text();
            else if (auto *field = qobject_cast<QLineEdit *>(widget); field && !field->placeholderText().isEmpty())
                texts << field->placeholderText();
            else if (auto *list = qobject_cast<QAbstractItemView *>(widget))
                texts << itemTexts(*list);
        }
        return texts;
    };
    if (qgetenv("TAVREL_TEST_CONTROLS") == "1") {
        m_service.setFieldText = [](const QString &name, const QString &text) {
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
        m_service.widgetGeometry = [](const QString &name) -> QList<int> {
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
        m_service.pressButton = [](const QString &name) {
            if (pressDocumentListControl(name))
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
}

tavrel::create::QzLibraryOpener ShellUi::libraryOpener()
{
    // A created library opens as the Open command opens one.
    return [this](const QUrl &url) { m_delegate.openDocumentAtUrl(url); };
}

const tavrel::foundation::QzURLOpener &ShellUi::links() const
{
    return *m_services.urlOpener;
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> ShellUi::alerts() const
{
    return m_services.alerts;
}

bool ShellUi::firstLaunchVisible() const
{
    return m_firstLaunch && m_firstLaunch->isVisible();
}

bool ShellUi::grabFrontWindow(const QString &path) const
{
    QWidget *window = tavrel::create::ui::QzLibraryCreateDialog::current();
    if (window && !window->isVisible())
        window = nullptr;
    // The application settings stand over the library window while shown.
    if (!window && m_settingsWindow && m_settingsWindow->isVisible())
        window = m_settingsWindow;
    if (!window)
        window = libraryWindow();
    if (!window && firstLaunchVisible())
        window = m_firstLaunch;
    if (!window)
        return false;
    // An open menu of the window is drawn where it stands.
    QImage shot = window->grab().toImage();
    if (QWidget *popup = QApplication::activePopupWidget(); popup && popup->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(popup->pos() - window->mapToGlobal(QPoint(0, 0)), popup->grab());
    }
    return shot.save(path, "PNG");
}

ShellCommands ShellUi::applicationCommands()
{
    // What every window's menus offer, with a library open or none.
    ShellCommands commands;
    commands.newLibrary = [this] { tavrel::create::ui::qzLibraryCreateNewDocument(false, libraryOpener(), links(), alerts()); };
    commands.newLibraryFolder = [this] { tavrel::create::ui::qzLibraryCreateNewDocument(true, libraryOpener(), links(), alerts()); };
    commands.openLibrary = [this] {
        const QString folder = chooseLibraryFolder(nullptr);
        if (!folder.isEmpty())
            m_delegate.openFiles({folder});
    };
    commands.openDefaultLibrary = [this] { m_delegate.openDefaultDocument(); };
    commands.newDemoLibrary = [this] {
        if (createDemoLibrary)
            createDemoLibrary(false);
    };
    commands.searchHelp = [this] {
        if (std::optional<QUrl> page = webLinkAddress(WebLink::help, m_delegate.defaults())) {
            page->setFragment(QStringLiteral("search"));
            tavrel::foundation::qzOpenURLString(links(), page->toString(QUrl::FullyEncoded));
        }
    };
    commands.quit = [this] {
        if (quit)
            quit();
    };
    commands.checkForBetaUpdates = [this] {
        if (checkForBetaUpdates)
            checkForBetaUpdates();
    };
    commands.checkForUpdates = [this] {
        if (checkForUpdates)
            checkForUpdates();
    };
    commands.support = [this] { collectSupportPackage(); };
    commands.showSettings = [this] { doShowAppSettings(); };
    commands.showDebugCommands = [this] { return m_delegate.defaults().boolForKey(keys::debug); };
    commands.showAbout = [this] { AboutWindow::showShared(m_delegate.defaults(), links()); };
    for (const WebLinkEntry &entry : webLinkEntries())
        if (const auto address = webLinkAddress(entry.link, m_delegate.defaults()))
            commands.links.append({entry.title, *address});
    if (const auto bug = issueTrackerURL(IssueKind::bugReport, m_delegate.defaults()))
        commands.links.append({QStringLiteral("Report a Bug…"), *bug});
    if (const auto idea = issueTrackerURL(IssueKind::featureRequest, m_delegate.defaults()))
        commands.links.append({QStringLiteral("Request a Feature…"), *idea});
    return commands;
}

void ShellUi::doShowAppSettings()
{
    if (!m_settingsWindow) {
        tavrel::settings::ui::AppSettingsEnvironment environment;
        environment.defaults = &m_delegate.defaults();
        // Asked once per run: the installed recognition data does not change
        // while the program runs.
        environment.recognitionLanguages = tavrel::recognition::qzVisionOCR::availableLanguages();
        environment.checkForUpdates = [this] {
            if (checkForUpdates)
                checkForUpdates();
        };
        environment.links = m_services.urlOpener;
        m_settingsWindow = new tavrel::settings::ui::AppSettingsWindow(environment);
    }
    m_settingsWindow->present();
}

tavrel::settings::ui::AppSettingsWindow *ShellUi::settingsWindow() const
{
    return m_settingsWindow;
}

void ShellUi::collectSupportPackage(bool afterProblem)
{
    SupportSources sources;
    tavrel::foundation::OrvLog::sharedObject().flush();
    sources.logFiles = supportLogFiles(tavrel::foundation::OrvLog::sharedObject().currentFilePath());
    if (const auto library = m_delegate.libraryController().currentDocument(); library && library->fileUrl())
        sources.libraryFolder = library->fileUrl()->toLocalFile();
    // The support command asked over the document list takes its selection along.
    if (QWidget *window = libraryWindow())
        if (const auto *list = visibleDocumentList(window))
            sources.documentFiles = list->supportDocumentFiles();
    const SupportPackage package = tavrel::app::collectSupportPackage(
        m_delegate.paths().supportFormFolder(), m_delegate.defaults(), factoryDefaults().keys(), sources);
    if (package.files.isEmpty())
        return;
    const QString body = afterProblem ? shown(QStringLiteral("Please describe what you were doing when the problem occurred."))
                                      : QString();
    const bool mailed =
        m_services.mailProgram
        && m_services.mailProgram(supportMailArguments(package, shown(QStringLiteral("Tavrel Support Request")), body,
                                                       m_delegate.defaults().stringForKey(keys::supportMailAddress).value_or(QString())));
    tavrel::foundation::qzShowAlert(
        *alerts(), shown(QStringLiteral("The support attachments are in %1.")).arg(package.folder),
        mailed ? shown(QStringLiteral("Your mail program shows a new message with them attached; remove what you do not want to share."))
               : shown(QStringLiteral("Look at them and send what you want to share with your message.")));
    if (!mailed)
        tavrel::foundation::qzOpenURLString(links(), QUrl::fromLocalFile(package.folder).toString());
}

void ShellUi::doImportFromScanner(bool fileMode)
{
    tavrel::foundation::QzUserDefaults &defaults = m_delegate.defaults();
    const bool before = defaults.boolForKey(keys::scannerShowFileType);
    if (before != fileMode && m_scannerWindow) {
        // A scan under way is stopped only when the user agrees.
        if (!m_scannerWindow->close())
            return;
        delete m_scannerWindow.data();
    }
    defaults.setValue(keys::scannerShowFileType, fileMode);
    if (!m_scannerWindow) {
        m_scannerWindow = new tavrel::import::ScannerWindow(std::make_shared<tavrel::import::SaneDeviceSource>(), alerts());
        // Each scan goes to the library open when it ends: the window
        // outlives the library it was opened over.
        KVLibraryController &controller = m_delegate.libraryController();
        m_scannerWindow->setDelegate([&controller](const QList<QByteArray> &pages) {
            tavrel::import::ScannerWindow::importInto(controller.currentDocument())(pages);
        });
        m_scannerWindow->setFileMode(fileMode);
    }
    m_scannerWindow->show();
    m_scannerWindow->raise();
    m_scannerWindow->activateWindow();
}

void ShellUi::useUpdateChecker(UpdateChecker &updates)
{
    checkForUpdates = [&updates] { updates.checkNow(); };
    checkForBetaUpdates = [&updates] { updates.checkNowForBeta(); };
    connect(&updates, &UpdateChecker::newerVersionAvailable, this, [this](const QString &version) {
        tavrel::foundation::qzShowAlert(
            *alerts(), shown(QStringLiteral("Tavrel %1 is available.")).arg(version),
            shown(QStringLiteral("Download it from the Tavrel web site; nothing is installed by itself.")));
    });
    connect(&updates, &UpdateChecker::userCheckFinished, this, [this](UpdateChecker::Outcome outcome, const QString &detail) {
        switch (outcome) {
        case UpdateChecker::Outcome::newer:
            break; // told by newerVersionAvailable
        case UpdateChecker::Outcome::noFeed:
            tavrel::foundation::qzShowAlert(*alerts(), shown(QStringLiteral("Tavrel cannot look for updates.")),
                                            shown(QStringLiteral("No update feed address (HTTPS) is set.")));
            break;
        case UpdateChecker::Outcome::failed:
            tavrel::foundation::qzShowAlert(*alerts(), shown(QStringLiteral("The update check failed.")), detail);
            break;
        case UpdateChecker::Outcome::upToDate:
            tavrel::foundation::qzShowAlert(
                *alerts(), shown(QStringLiteral("You're up to date!")),
                shown(QStringLiteral("Tavrel %1 is the newest version available.")).arg(tavrel::foundation::versionString()));
            break;
        }
    });
}

void ShellUi::reviewCrashReports(CrashReportSender &sender)
{
    CrashReporter *reporter = CrashReporter::instance();
    if (!reporter)
        return;
    if (reporter->consent() == CrashReporter::Consent::granted) {
        sender.sendPending();
        return;
    }
    m_reportsToAsk = reporter->reportsToAsk();
    askAboutNextReport(sender);
}

void ShellUi::askAboutNextReport(CrashReportSender &sender)
{
    CrashReporter *reporter = CrashReporter::instance();
    while (reporter && !m_reportsToAsk.isEmpty()) {
        const QString path = m_reportsToAsk.takeFirst();
        QString problem = CrashReporter::problemOf(path);
        if (problem.isEmpty())
            problem = reporter->didCrashLastTime() ? shown(QStringLiteral("Tavrel crashed in the previous run"))
                                                   : shown(QStringLiteral("An error occurred"));
        const QString name = QFileInfo(path).fileName();
        const auto decide = [&sender, path, name](bool send) {
            if (send) {
                QZ_LOG_INFO(QStringLiteral("Will send bug report with eventId=") + name);
                sender.sendConsented(path);
            } else {
                QZ_LOG_INFO(QStringLiteral("Will NOT send bug report with eventId=") + name);
                if (!QFile::remove(path))
                    QZ_LOG_WARNING(QStringLiteral("Crash report %1 could not be removed").arg(name));
            }
        };
        // The same problem again (an error each start) is not asked about twice.
        if (const auto answered = m_problemAnswers.constFind(problem); answered != m_problemAnswers.constEnd()) {
            QZ_LOG_INFO(QStringLiteral("Do not ask again, already seen: ") + name);
            decide(*answered);
            continue;
        }
        auto *box = new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                                    shown(QStringLiteral("May a report of this problem be sent?")), QMessageBox::NoButton,
                                    libraryWindow());
        box->setObjectName(QStringLiteral("crashReportConsent"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setInformativeText(
            shown(QStringLiteral("The report holds where the program was, never the values of your documents. "
                                 "You can change whether to ask in the settings."))
            + QStringLiteral("\n\n") + problem.left(256));
        QPushButton *withComment = box->addButton(shown(QStringLiteral("OK with comment")), QMessageBox::AcceptRole);
        QPushButton *ok = box->addButton(shown(QStringLiteral("OK")), QMessageBox::AcceptRole);
        QPushButton *cancel = box->addButton(shown(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        withComment->setObjectName(QStringLiteral("okWithComment"));
        ok->setObjectName(QStringLiteral("ok"));
        cancel->setObjectName(QStringLiteral("cancel"));
        box->setDefaultButton(ok);
        box->setEscapeButton(cancel);
        const QPointer<ShellUi> self(this);
        connect(box, &QMessageBox::buttonClicked, this, [self, withComment, ok, problem, decide, &sender](QAbstractButton *chosen) {
            if (!self)
                return;
            const bool send = chosen == withComment || chosen == ok;
            self->m_problemAnswers.insert(problem, send);
            decide(send);
            // The form asks for the comment once this question has gone.
            if (chosen == withComment)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->collectSupportPackage(true);
                });
            QTimer::singleShot(0, self, [self, &sender] {
                if (self)
                    self->askAboutNextReport(sender);
            });
        });
        // Closed without an answer (the program quits): this report and the
        // others wait for the next start.
        connect(box, &QMessageBox::finished, this, [self, box] {
            if (self && !box->clickedButton())
                self->m_reportsToAsk.clear();
        });
        box->open();
        return;
    }
}

void ShellUi::offerDesktopEntry()
{
    tavrel::foundation::QzUserDefaults &defaults = m_delegate.defaults();
    if (defaults.boolForKey(keys::desktopEntryOffered))
        return;
    // Only an installed program has an entry and an icon that stay where
    // they are; one run from its build folder is offered nothing. Nor is one
    // whose entry the desktop already finds.
    const std::optional<InstalledProgram> program = installedProgram(QCoreApplication::applicationFilePath());
    if (!program || isDesktopEntryKnown(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)))
        return;
    // The offer waits while a library opens or asks for its password: it
    // must never stand in front of a window the user has to answer.
    KVLibraryController &controller = m_delegate.libraryController();
    const auto library = controller.currentDocument();
    if (controller.currentlyOpening() > 0 || (library && !library->isClosed() && !library->isReady())) {
        if (!m_desktopEntryWait.isEmpty())
            return;
        const QPointer<ShellUi> self(this);
        auto retry = [self] {
            if (!self)
                return;
            for (const QMetaObject::Connection &connection : std::exchange(self->m_desktopEntryWait, {}))
                QObject::disconnect(connection);
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->offerDesktopEntry();
            });
        };
        m_desktopEntryWait = {connect(&controller, &KVLibraryController::documentReady, this, retry),
                              connect(&controller, &KVLibraryController::documentClosed, this, retry),
                              connect(&controller, &KVLibraryController::openingFinished, this, retry)};
        return;
    }
    defaults.setValue(keys::desktopEntryOffered, true);
    const QString folder = userApplicationsFolder();
    // Asked once, whatever the answer, in a window of its own that leaves
    // every other window free.
    auto *offer = new QMessageBox(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                                  shown(QStringLiteral("Add Tavrel to your applications menu?")),
                                  QMessageBox::Yes | QMessageBox::No);
    offer->setObjectName(QStringLiteral("desktopEntryOffer"));
    offer->setInformativeText(
        shown(QStringLiteral("Tavrel then opens its libraries and links from the desktop.")));
    offer->setWindowModality(Qt::NonModal);
    offer->setAttribute(Qt::WA_DeleteOnClose);
    connect(offer, &QMessageBox::finished, this, [program = *program, folder, alerts = alerts()](int answer) {
        if (answer != QMessageBox::Yes)
            return;
        if (!installDesktopEntry(folder, program))
            tavrel::foundation::qzShowAlert(
                *alerts,
                shown(QStringLiteral("The desktop entry could not be written to %1.")).arg(folder));
    });
    offer->show();
}

} // namespace tavrel::app::ui
