#pragma once

#include <QImage>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include "foundation/notificationcenter.h"
#include "model/store/objectid.h"

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tavrel::foundation {
class QzModifierKeySource;
class QzURLOpener;
struct LibraryChanges;
}
namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class DocumentSchema;
class ManagedObjectContext;
}

namespace tavrel::inspector {
class SchemeHandlers;
}

namespace tavrel::inspector::ui {

class KVCompletingComboBox;
class KVDateField;
class KVInfoFooter;
class KVInfoID;
class KVInfoInOutDoc;
class KVInfoTagsTokenField;
class QzListedView;

// What the inspector reaches beyond its library: the modifier keys (Option
// makes the confirmation a paid one), the desktop's link opener and scheme
// handlers for the banking applications, where a SEPA file goes (a save
// panel; empty: not written) and how a refusal is told.
struct InspectorServices
{
    const tavrel::foundation::QzModifierKeySource *keys = nullptr;
    const tavrel::foundation::QzURLOpener *urlOpener = nullptr;
    const tavrel::inspector::SchemeHandlers *schemeHandlers = nullptr;
    std::function<QString(const QString &proposedName)> chooseSepaFile;
    std::function<void(const QString &title, const QString &text)> tell;
};

// The inspector beside the PDF pane: one row per property of the shown
// document above the footer. Usable alone; the detail pane places it. Every
// edit goes through the document lock, and a locked document's rows are
// read-only. Main thread.
class KVInspectorViewController : public QWidget
{
    Q_OBJECT

public:
    KVInspectorViewController(std::shared_ptr<tavrel::library::LibrarySession> session, InspectorServices services,
                              QWidget *parent = nullptr);
    ~KVInspectorViewController() override;

    // The documents of the list's selection; the first is shown, a SEPA
    // file pays them all.
    void setDocuments(const QList<tavrel::model::DocumentSchema *> &documents);
    tavrel::model::DocumentSchema *document() const { return m_doc; }
    // Numbers and days are shown and read in this locale (the user's by default).
    void setDisplayLocale(const QLocale &locale);
    // Re-reads the shown document (after an outside change, a sync).
    void refresh();

    // The rows' controls, for the window's tests.
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *referenceField() const { return m_reference; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QComboBox *kindField() const;
    KVDateField *dateField() const { return m_date; }
    KVDateField *paymentDateField() const { return m_paymentDate; }
    QLineEdit *grossField() const { return m_gross; }
    QComboBox *currencyField() const { return m_currency; }
    QLineEdit *convertedField() const { return m_converted; }
    QLineEdit *taxField(double rate) const;
    KVCompletingComboBox *contactField() const { return m_contact; }
    KVCompletingComboBox *categoryField() const { return m_category; }
    KVInfoTagsTokenField *tagsField() const { return m_tags; }
    QLineEdit *ibanField() const { return m_iban; }
    QComboBox *paymentTargetField() const { return m_target; }
    QPushButton *payButton() const { return m_pay; }
    QLabel *paymentCode() const { return m_code; }
    QLabel *idLabel() const;
    // Only with the user default "Debug" set when the program started.
    QPlainTextEdit *debugField() const { return m_debug; }
    // The rows shown for the document, top to bottom.
    QzListedView *listedView() const { return m_list; }
    // Whether the row holding this control is in the list.
    bool isRowShown(const QWidget *field) const;
    KVInfoFooter *footer() const { return m_footer; }
    // The modifier keys' Option, as the footer reads it when shown.
    void updateFooter();

    // The document's history, shown in place of the rows while the footer's
    // switch is on; until one is handed in the place shows a plain note.
    void setHistoryWidget(QWidget *history);
    QWidget *historyWidget() const { return m_history; }
    bool isShowingHistory() const { return m_showingHistory; }
    void setShowingHistory(bool showing);

signals:
    // Confirming is the document list's: it confirms, numbers and saves and
    // moves on to the next document (paid: marks it paid).
    void confirmRequested(bool paid);
    // The switch between the rows and the history was turned; the history
    // view follows isShowingHistory() and document().
    void historyToggled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A currency chosen or typed into the gross row's currency field.
    void commitCurrency(const QString &text);
    void fillCurrencies(const QList<QVariantMap> &choice);
    void offerUsedCurrencies();
    void buildRows();
    void observeChanges();
    // Once the notices of this turn of the event loop have all come.
    bool onlyOtherDocuments(const tavrel::foundation::LibraryChanges &changes, const QStringList &uids) const;
    void scheduleReload();
    bool shownDocumentIsLive() const;
    bool concernsShownDocument(const QStringList &uids) const;
    QList<QWidget *> makeRows(const tavrel::model::DocumentSchema &doc) const;
    void alignLabels();
    void load();
    void applyLock();
    void showConversion();
    void followConversion(tavrel::model::ManagedObjectContext *moc);
    void applyValueHighlight(const QVariantMap &info);
    void edited(int result, QWidget *field);
    // The red frame of a field whose text could not be read: it stays while
    // that text waits to be mended, and goes once a text is taken or the
    // field shows the document's value again.
    void markRefused(QWidget *field, bool refused);
    void performPayment(const QString &reason);
    void pay(const std::optional<QString> &reason = std::nullopt);
    QString libraryCurrency() const;

    std::shared_ptr<tavrel::library::LibrarySession> m_session;
    InspectorServices m_services;
    QzListedView *m_list = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_historyPlace = nullptr;
    QLabel *m_historyNote = nullptr;
    QPointer<QWidget> m_history;
    tavrel::model::DocumentSchema *m_doc = nullptr;
    // Where the shown document lives, to tell whether a save removed it.
    QPointer<tavrel::model::ManagedObjectContext> m_docContext;
    tavrel::model::ObjectID m_docId;
    QList<tavrel::model::DocumentSchema *> m_documents;
    QLocale m_locale;
    bool m_loading = false;
    bool m_reloadPending = false;
    // The next load shows a document handed in anew, not the same one again.
    bool m_newDocument = true;
    bool m_showingHistory = false;
    // The notes as the field last took them from the document or gave them
    // to it: notes that differ arrived from elsewhere in the meantime.
    QString m_notesShown;
    QList<QPointer<QWidget>> m_refused;

    KVInfoInOutDoc *m_kindRow = nullptr;
    QWidget *m_titleRow = nullptr;
    QWidget *m_referenceRow = nullptr;
    QWidget *m_dateRow = nullptr;
    QWidget *m_grossRow = nullptr;
    QWidget *m_convertedRow = nullptr;
    QWidget *m_taxRow = nullptr;
    QWidget *m_contactRow = nullptr;
    QWidget *m_categoryRow = nullptr;
    QWidget *m_tagsRow = nullptr;
    QWidget *m_notesRow = nullptr;
    QWidget *m_paymentRow = nullptr;
    QWidget *m_bankRow = nullptr;
    KVInfoID *m_idRow = nullptr;
    QWidget *m_debugRow = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_reference = nullptr;
    KVDateField *m_date = nullptr;
    QLineEdit *m_gross = nullptr;
    QComboBox *m_currency = nullptr;
    // The click that entered the currency field selects its code once done.
    bool m_selectCurrencyOnRelease = false;
    bool m_usedCurrenciesOffered = false;
    QLineEdit *m_converted = nullptr;
    QLabel *m_rate = nullptr;
    QList<std::pair<double, QLineEdit *>> m_taxes;
    KVCompletingComboBox *m_contact = nullptr;
    KVCompletingComboBox *m_category = nullptr;
    KVInfoTagsTokenField *m_tags = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    KVDateField *m_paymentDate = nullptr;
    QLineEdit *m_iban = nullptr;
    QComboBox *m_target = nullptr;
    QPushButton *m_pay = nullptr;
    QLabel *m_code = nullptr;
    QPlainTextEdit *m_debug = nullptr;
    KVInfoFooter *m_footer = nullptr;
    QPointer<tavrel::model::ManagedObjectContext> m_followedContext;
    int m_conversionObserver = 0;
    tavrel::foundation::QzNotificationCenter::Token m_highlightObserver;
    tavrel::foundation::QzNotificationCenter::Token m_paymentObserver;
    tavrel::foundation::QzNotificationCenter::Token m_importObserver;
    tavrel::foundation::QzNotificationCenter::Token m_recordsObserver;
};

} // namespace tavrel::inspector::ui
