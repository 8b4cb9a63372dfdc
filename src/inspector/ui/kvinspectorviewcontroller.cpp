/*
 * Shows one document as a column of editable rows and writes what the user enters back into it.
 * setDocuments picks the document and load() fills the fields, chooses the rows and applies the
 * lock; a field's handler calls an edit function and hands the result to edited(), which loads
 * again or marks the field as refused. Saved changes and finished imports arrive through the
 * notification centre and lead back to load(). While load() runs, m_loading keeps the handlers
 * from taking its own changes for typing. pay() turns the shown document into a code, a hand-over
 * to a banking application or a transfer file.
 */
#include "inspector/ui/kvinspectorviewcontroller.h"

#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/infofooter.h"
#include "inspector/ui/kvhostedinforows.h"
#include "inspector/ui/kvinfotagstokenfield.h"
#include "inspector/ui/qzlistedview.h"

#include "inspector/debuginfo.h"
#include "inspector/documentunlock.h"
#include "inspector/inspectoredits.h"
#include "inspector/inspectorrepaint.h"
#include "inspector/paymentcode.h"
#include "inspector/sepacredittransfer.h"

#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/qzdates.h"
#include "foundation/qzmodifierkeys.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"
#include "library/currencies.h"
#include "library/librarysession.h"
#include "library/sessionviews.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentkind.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "settings/templatetokens.h"
#include "uikit/textfields.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace tavrel::inspector::ui {

using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;

namespace {

QString lc(const QString &key)
{
    return tavrel::foundation::qzLocalized(key);
}

// The user default that holds the id of the chosen payment target: buildRows reads it to preselect
// an entry and writes it when the user picks another.
const QString kPayTarget = QStringLiteral("KVPrefPayAppID");

// What confirming now would give the document.
QString referencePlaceholder(const tavrel::library::LibrarySession *session)
{
    // Without a session there is no next number and the placeholder's %@ becomes empty.
    return lc(QStringLiteral("%@ (will be set on confirm)")).replace(QStringLiteral("%@"), session ? session->nextReferenceNumber() : QString());
}

// The notes field's height follows its text: two lines' room when short,
// one more line for each line beyond that, wrapped lines counted at the
// field's width.
int notesHeight(const QPlainTextEdit &notes)
{
    // The text has the viewport's width less the document margin on both sides. Before the first
    // layout that can be zero or negative, so at least 1 is used.
    const int width = std::max(1, notes.viewport()->width() - int(2 * notes.document()->documentMargin()));
    const int lineSpacing = notes.fontMetrics().lineSpacing();
    // A single space stands for empty notes, so there is a line to measure.
    const QString text = notes.toPlainText().isEmpty() ? QStringLiteral(" ") : notes.toPlainText();
    const int textHeight = notes.fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
    // Rounded up to whole lines: at a line spacing of 16, a text 33 high takes (33 + 15) / 16 = 3
    // lines, and one 16 high would take 1 but gets the minimum of 2.
    const int lines = std::max(2, (textHeight + lineSpacing - 1) / lineSpacing);
    const QMargins margins = notes.contentsMargins();
    return lines * lineSpacing + int(2 * notes.document()->documentMargin()) + margins.top() + margins.bottom();
}

// Keeps the notes field as tall as its text, also when its width changes.
class NotesHeight final : public QObject
{
public:
    // The notes field becomes the parent, so this object lives as long as the field and the caller
    // need not keep the pointer. The callback runs after each change of height, the first of which
    // can come from the constructor itself.
    NotesHeight(QPlainTextEdit *notes, std::function<void()> moved) : QObject(notes), m_notes(notes), m_moved(std::move(moved))
    {
        notes->installEventFilter(this);
        connect(notes, &QPlainTextEdit::textChanged, this, &NotesHeight::follow);
        follow();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_notes && event->type() == QEvent::Resize)
            follow();
        // The field still has to handle its own events; this filter just watches.
        return false;
    }

private:
    void follow()
    {
        const int height = notesHeight(*m_notes);
        // setFixedHeight resizes the field, and that resize comes back through the event filter.
        // The second pass finds the height already right and ends here, without calling m_moved
        // again.
        if (height == m_notes->height() && m_notes->minimumHeight() == height)
            return;
        m_notes->setFixedHeight(height);
        if (m_moved)
            m_moved();
    }
    QPlainTextEdit *m_notes;
    std::function<void()> m_moved;
};

std::optional<QDate> dayOf(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    return tavrel::foundation::qzCalendarDay(date);
}

// An amount as its field shows it: two decimals with the locale's separator, so 12.5 reads "12.50"
// in English and "12,50" in German. A missing or NaN value gives an empty text, not a zero.
// Rounding is done on the decimal, before the conversion to double.
QString amountText(const std::optional<Decimal> &value, const QLocale &locale)
{
    if (!value || value->isNaN())
        return QString();
    return locale.toString(value->roundedTo(2).toDouble(), 'f', 2);
}

// The titles of the records not marked as deleted, for the contact and category fields. Sorting
// ignores case but removeDuplicates compares exactly, so "Shop" and "shop" both stay while a
// second "Shop" goes. Without a context the list is empty.
template <class Record>
QStringList titlesOf(tavrel::model::ManagedObjectContext *moc)
{
    QStringList titles;
    if (!moc)
        return titles;
    for (const Record *record :
         moc->qzFetchRecords<Record>(tavrel::model::Predicate::format(QStringLiteral("deleted_ <> TRUE"), {})))
        if (!record->title().isEmpty())
            titles << record->title();
    titles.sort(Qt::CaseInsensitive);
    titles.removeDuplicates();
    return titles;
}

// The tags offered while typing: live ones that are not archived.
QStringList tagCompletions(tavrel::model::ManagedObjectContext *moc)
{
    QStringList titles;
    if (!moc)
        return titles;
    for (const tavrel::model::TagSchema *tag : moc->qzFetchRecords<tavrel::model::TagSchema>(
             tavrel::model::Predicate::format(QStringLiteral("deleted_ <> TRUE AND archived <> TRUE"), {})))
        if (!tag->title().isEmpty())
            titles << tag->title();
    titles.sort(Qt::CaseInsensitive);
    titles.removeDuplicates();
    return titles;
}

QStringList tagTitles(const DocumentSchema &doc)
{
    QStringList titles;
    for (const tavrel::model::TagSchema *tag : tavrel::model::qzTags(doc))
        if (tag && !tag->title().isEmpty())
            titles << tag->title();
    // Sorted by the rules of the user's language, so the tokens come in a steady order whatever
    // order the tags are delivered in.
    std::sort(titles.begin(), titles.end(), [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    return titles;
}

// A row switch of the library's settings, read as the settings show it.
bool showsRow(const tavrel::model::SettingsSchema &settings, int attribute)
{
    return tavrel::model::qzShowsInspectorRow(settings, attribute);
}

// Changes the background role of the palette alone and keeps the field's other colours. An invalid
// colour leaves the field as it is.
void paintField(QWidget *field, const QColor &color)
{
    if (!field || !color.isValid())
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, color);
    field->setPalette(palette);
}

} // namespace

// Builds the pages and the footer, then the rows, and connects the observers last, because their
// handlers use the row fields without testing them for null. No document is shown until
// setDocuments is called.
KVInspectorViewController::KVInspectorViewController(std::shared_ptr<tavrel::library::LibrarySession> session,
                                                     InspectorServices services, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_list = new QzListedView(m_pages);
    m_pages->addWidget(m_list);
    // The history's place: a plain note until the history view is handed in.
    m_historyPlace = new QWidget(m_pages);
    auto *historyLayout = new QVBoxLayout(m_historyPlace);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyNote = new QLabel(lc(QStringLiteral("No history to show.")), m_historyPlace);
    m_historyNote->setAlignment(Qt::AlignCenter);
    m_historyNote->setForegroundRole(QPalette::PlaceholderText);
    historyLayout->addWidget(m_historyNote);
    m_pages->addWidget(m_historyPlace);
    layout->addWidget(m_pages, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_footer = new KVInfoFooter(this);
    layout->addWidget(m_footer);
    buildRows();
    connect(m_footer, &KVInfoFooter::confirmRequested, this, &KVInspectorViewController::confirmRequested);
    connect(m_footer, &KVInfoFooter::historyToggled, this, [this] { setShowingHistory(!m_showingHistory); });
    // The detail's found values: the field a hovered value would fill takes
    // its colour, every other one its normal colour.
    m_highlightObserver = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_shouldUpdateValueHighlights, tavrel::foundation::QzNotificationQueue::main,
        [self = QPointer<KVInspectorViewController>(this)](const tavrel::foundation::QzNotification &note) {
            if (self)
                self->applyValueHighlight(note.userInfo);
        });
    // "Payment with purpose" in the PDF pane pays with the selected text.
    m_paymentObserver = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_shouldPerformPayment, tavrel::foundation::QzNotificationQueue::main,
        [self = QPointer<KVInspectorViewController>(this)](const tavrel::foundation::QzNotification &note) {
            // The selected text arrives as the notification's object; anything but a string is
            // ignored.
            if (self && note.object.typeId() == QMetaType::QString)
                self->performPayment(note.object.toString());
        });
    observeChanges();
    connect(m_footer, &KVInfoFooter::unlockRequested, this, [this](const QString &reason) {
        if (!m_doc || !m_session)
            return;
        // Whatever the result, load() follows below, so the fields and the footer show the lock as
        // the document now has it. A failure is told to the user if a tell service was given.
        const UnlockResult result = qzUnlockDocument(*m_doc, reason, m_session->deviceId());
        if (result != UnlockResult::unlocked && m_services.tell)
            m_services.tell(lc(QStringLiteral("gobd.unlockButton")), lc(QStringLiteral("gobd.unlockFailed")));
        load();
    });
}

// The value observer belongs to the followed context and the other four to the notification
// centre, so each is taken back where it was registered.
KVInspectorViewController::~KVInspectorViewController()
{
    if (m_followedContext)
        m_followedContext->removeValueObserver(m_conversionObserver);
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    center.removeObserver(m_highlightObserver);
    center.removeObserver(m_paymentObserver);
    center.removeObserver(m_importObserver);
    center.removeObserver(m_recordsObserver);
}

void KVInspectorViewController::observeChanges()
{
    using tavrel::foundation::QzNotification;
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const QPointer<KVInspectorViewController> self(this);
    // The shown document's import has finished and filled its values.
    m_importObserver = center.addObserver(
        tavrel::foundation::qz_didImportItem, tavrel::foundation::QzNotificationQueue::main, [self](const QzNotification &note) {
            // The check has to come before the uid is read: the document may have left its context
            // since it was loaded.
            if (!self || !self->shownDocumentIsLive())
                return;
            // The document's uid may come in the notification's object or in its userInfo; the
            // object is used when it is a map.
            const QVariantMap info = note.object.typeId() == QMetaType::QVariantMap ? note.object.toMap() : note.userInfo;
            const QVariant uid = info.value(QStringLiteral("docUID"));
            if (uid.typeId() == QMetaType::QString && uid.toString() == self->m_doc->uid())
                self->scheduleReload();
        });
    // The rows show what they read when the document was loaded; a saved
    // change of the document or of the contact, category or tags it names
    // (a list command, a drop on the sidebar, a rename, a change synced from
    // another installation) is shown once it is saved, and so is one that
    // builds the rows anew (InspectorRepaint). A confirmation or a switch of
    // the mode, here or synced from another installation, locks or unlocks
    // the shown document at once.
    m_recordsObserver = center.addObserver(
        tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main, [self](const QzNotification &note) {
            if (!self || !note.object.canConvert<tavrel::foundation::LibraryChanges>())
                return;
            const auto changes = note.object.value<tavrel::foundation::LibraryChanges>();
            const tavrel::inspector::InspectorRepaint repaint = tavrel::inspector::InspectorRepaint::of(changes);
            const QStringList uids = changes.uids();
            // Other documents alone (an import's new ones, each saved on its
            // own) leave this one's rows as they are.
            if (self->concernsShownDocument(uids) || (repaint.rebuild && !self->onlyOtherDocuments(changes, uids)))
                self->scheduleReload();
            // Another document's confirmation (an import's new documents
            // come with theirs) leaves the shown one's lock as it is.
            if (repaint.modeSwitched
                || (repaint.relock && !(self->shownDocumentIsLive() && !repaint.confirmationsChanged.contains(self->m_doc->uid()))))
                self->load();
        });
}

// Tells whether m_doc may still be read. Handlers that run at a later time ask this first, since
// the document can vanish between being shown and the notification being delivered.
bool KVInspectorViewController::shownDocumentIsLive() const
{
    // A document removed from the store by the save that told of it is no
    // longer its context's; the list's new selection follows.
    if (!m_doc || !m_docContext)
        return false;
    // The id was kept by setDocuments, so the context can be asked without reading the document.
    // It has to answer with this very object. A document without an id cannot be looked up that
    // way and counts as live.
    return m_docId.isNull() || m_docContext->existingObject(m_docId) == m_doc;
}

// Compares the changed uids with those the rows depend on: the document's own, its contact's, its
// category's and its tags'. Empty uids are passed over, because a document without a contact puts
// an empty entry in the list and would otherwise match.
bool KVInspectorViewController::concernsShownDocument(const QStringList &uids) const
{
    if (uids.isEmpty() || !shownDocumentIsLive())
        return false;
    QStringList shown{m_doc->uid(), m_doc->contact(), m_doc->category()};
    for (const tavrel::model::TagSchema *tag : tavrel::model::qzTags(*m_doc))
        if (tag)
            shown << tag->uid();
    return std::any_of(uids.begin(), uids.end(), [&](const QString &uid) { return !uid.isEmpty() && shown.contains(uid); });
}

// True just when each changed uid is known to be a document other than the shown one. In doubt it
// answers false, and the caller then reloads: a reload too many costs time, while one too few
// would leave old values in the rows.
bool KVInspectorViewController::onlyOtherDocuments(const tavrel::foundation::LibraryChanges &changes,
                                                   const QStringList &uids) const
{
    // A long list (a sync's) is not looked up one by one.
    constexpr qsizetype mostLookedUp = 16;
    if (uids.isEmpty() || uids.size() > mostLookedUp || !shownDocumentIsLive())
        return false;
    const QString shown = m_doc->uid();
    // A document the set saved or changed is in the store (an import's new
    // one with each save of a batch): only the others are looked up.
    QSet<QString> savedDocuments;
    // Deleted records are left out here, so their uids go through the lookup below, which also
    // finds records marked as deleted.
    for (const tavrel::foundation::LibraryChanges::Record &record : changes.records)
        if (record.kind != tavrel::foundation::LibraryChanges::Kind::deleted && record.entityName == QLatin1String("DocumentSchema"))
            savedDocuments.insert(record.uid);
    // With the uids of a new document and a new tag, the document passes by the set, but the tag
    // is neither in the set nor found as a document, so the answer is false.
    return std::all_of(uids.begin(), uids.end(), [&](const QString &uid) {
        return !uid.isEmpty() && uid != shown
               && (savedDocuments.contains(uid)
                   || tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(m_docContext.data(), uid) != nullptr);
    });
}

// Gathers several notifications into one load: the first queues the call and the others return
// while it is pending. The document is tested again when the call runs, since it may have gone in
// the meantime, and Qt drops the call if this widget is destroyed first.
void KVInspectorViewController::scheduleReload()
{
    if (m_reloadPending || !m_doc)
        return;
    m_reloadPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_reloadPending = false;
        if (shownDocumentIsLive())
            load();
    }, Qt::QueuedConnection);
}

// Puts a history view in the place of the note; null brings the note back. Handing in the same
// widget again changes nothing.
void KVInspectorViewController::setHistoryWidget(QWidget *history)
{
    if (history == m_history)
        return;
    if (m_history) {
        m_historyPlace->layout()->removeWidget(m_history);
        // Without a parent the old view is no longer deleted along with this widget; it is the
        // caller's again.
        m_history->setParent(nullptr);
    }
    m_history = history;
    m_historyNote->setVisible(!history);
    if (history) {
        history->setParent(m_historyPlace);
        m_historyPlace->layout()->addWidget(history);
        history->show();
    }
}

// The footer is updated after the flag is set, because its state includes whether the history is
// showing.
void KVInspectorViewController::setShowingHistory(bool showing)
{
    m_showingHistory = showing;
    m_pages->setCurrentWidget(showing ? m_historyPlace : static_cast<QWidget *>(m_list));
    updateFooter();
    emit historyToggled();
}

// With the name "gross", a yellow colour and a white default, the gross field turns yellow and the
// title, date and tax fields white. Without a default the other fields keep their colour, and with
// a default alone all of them go back to it. The name "tax" colours the field of each rate, as it
// names none in particular.
void KVInspectorViewController::applyValueHighlight(const QVariantMap &info)
{
    const QColor normal = info.value(QStringLiteral("defaultColor")).value<QColor>();
    const QColor color = info.value(QStringLiteral("color")).value<QColor>();
    const QString name = info.value(QStringLiteral("name")).toString();
    if (!normal.isValid() && !color.isValid())
        return;
    const auto paint = [&](QWidget *field, const char *kind) {
        const bool hit = name == QLatin1String(kind) && color.isValid();
        if (hit || normal.isValid())
            paintField(field, hit ? color : normal);
    };
    paint(m_title, "ident");
    paint(m_date->lineEdit(), "date");
    paint(m_gross, "gross");
    for (const auto &tax : std::as_const(m_taxes))
        paint(tax.second, "tax");
}


void KVInspectorViewController::setDisplayLocale(const QLocale &locale)
{
    m_locale = locale;
    m_date->setLocale(locale);
    m_paymentDate->setLocale(locale);
    // The amounts and dates in the fields are already formatted text, so they are written anew in
    // the new locale.
    load();
}

QComboBox *KVInspectorViewController::kindField() const
{
    return m_kindRow->control();
}

QLabel *KVInspectorViewController::idLabel() const
{
    return m_idRow->uidLabel();
}

// The rates are doubles, so they are compared with a relative tolerance: 19 still finds its field
// if the last bits differ. A rate without a row gives null.
QLineEdit *KVInspectorViewController::taxField(double rate) const
{
    for (const auto &[r, field] : m_taxes)
        if (qFuzzyCompare(r, rate))
            return field;
    return nullptr;
}

// Without a document there is no library to ask, and EUR stands in.
QString KVInspectorViewController::libraryCurrency() const
{
    return m_doc ? tavrel::model::defaultCurrencyCode(*m_doc) : QStringLiteral("EUR");
}

// Takes a chosen or typed code. Both a pick from the list and the end of typing lead here, so one
// change may arrive twice; by the second call the document holds the code and the first comparison
// ends it. " usd" becomes USD before it is compared.
void KVInspectorViewController::commitCurrency(const QString &text)
{
    if (!m_doc || m_loading)
        return;
    const QString code = text.trimmed().toUpper();
    const QString shown = m_doc->currencyCode().isEmpty() ? libraryCurrency() : m_doc->currencyCode();
    if (code == shown) {
        m_currency->setCurrentText(shown);
        return;
    }
    // The validator lets one or two letters through as well, so the length is tested here: "US"
    // falls back to the code shown before.
    if (code.size() != 3 || m_currency->findText(code) < 0) {
        // Not a currency the library knows: the document keeps its own.
        m_currency->setCurrentText(shown);
        return;
    }
    edited(int(editCurrency(*m_doc, code)), m_currency);
}

// Adds the codes at the end of the box in the order given. A code already there is skipped, so one
// that is listed both among the library's own and among all the others appears once, at its first
// place.
void KVInspectorViewController::fillCurrencies(const QList<QVariantMap> &choice)
{
    for (const QVariantMap &entry : choice) {
        const QString code = entry.value(QStringLiteral("name")).toString();
        if (code == QLatin1String(tavrel::library::qzCurrencySeparator))
            m_currency->insertSeparator(m_currency->count());
        else if (m_currency->findText(code) < 0)
            m_currency->addItem(code);
    }
}

// Replaces the shorter list made in buildRows by the full one. It runs once: the flag is set
// before the session is asked, and later entries into the field return at once.
void KVInspectorViewController::offerUsedCurrencies()
{
    if (m_usedCurrenciesOffered || !m_session)
        return;
    m_usedCurrenciesOffered = true;
    const QList<QVariantMap> choice = m_session->supportedCurrencies();
    const QString shown = m_currency->currentText();
    // A code a document brought that the choice lacks stays at its end, as
    // loading the document put it there.
    QStringList offered;
    for (const QVariantMap &entry : choice)
        offered << entry.value(QStringLiteral("name")).toString();
    QStringList brought;
    for (int i = 0; i < m_currency->count(); ++i)
        if (const QString code = m_currency->itemText(i); !code.isEmpty() && !offered.contains(code))
            brought << code;
    // Refilling is not a choice of the user's, so the box reports no change while it is emptied
    // and filled. The text shown was read before clear() and is put back at the end.
    const QSignalBlocker quiet(m_currency);
    m_currency->clear();
    fillCurrencies(choice);
    m_currency->addItems(brought);
    m_currency->setCurrentText(shown);
}

bool KVInspectorViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into the currency field replaces the code it shows, however
    // the field was entered: by a click, whose release would place the
    // caret, or by the keyboard.
    if (m_currency && (watched == m_currency || watched == m_currency->lineEdit())) {
        // The filter runs before the box handles the press, so the used currencies are in the list
        // before it opens.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
            offerUsedCurrencies();
        if (event->type() == QEvent::FocusIn) {
            m_currency->lineEdit()->selectAll();
            m_selectCurrencyOnRelease = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_selectCurrencyOnRelease) {
            m_selectCurrencyOnRelease = false;
            // The release is swallowed by returning true, or the line edit would go on to handle
            // it and undo the selection. The flag limits this to the first release after the focus
            // came, so later clicks place the caret as usual.
            QWidget::eventFilter(watched, event);
            m_currency->lineEdit()->selectAll();
            return true;
        } else if (event->type() == QEvent::FocusOut) {
            m_selectCurrencyOnRelease = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the rows once, from the constructor; makeRows later picks from them. The handlers test
// m_doc because the fields exist before a document does. Most of them follow one pattern: an edit
// function tries to write the text, and edited() deals with the outcome.
void KVInspectorViewController::buildRows()
{
    const auto label = [](const char *key) { return lc(QString::fromLatin1(key)); };
    QWidget *rows = m_list->documentView();

    m_kindRow = new KVInfoInOutDoc(rows);
    connect(m_kindRow, &KVInfoInOutDoc::kindChosen, this, [this](const QString &kind) {
        if (m_doc)
            edited(int(editKind(*m_doc, kind)), m_kindRow);
    });

    m_title = new QLineEdit;
    // Found by its name by those who work the window from outside.
    m_title->setObjectName(QStringLiteral("documentTitle"));
    m_titleRow = makeInfoRow(label("Title"), m_title, rows);
    // The signal also comes when the focus just passes through. isModified tells typing from that,
    // so a visit to the field does not write to the document.
    connect(m_title, &QLineEdit::editingFinished, this, [this] {
        if (m_doc && m_title->isModified())
            edited(int(editText(*m_doc, TextField::title, m_title->text())), m_title);
    });
    m_reference = new QLineEdit;
    m_referenceRow = makeInfoRow(label("Reference"), m_reference, rows);
    // The placeholder follows the next number while the inspector is open, also when no document
    // is loaded anew. The field is the connection's context, so the connection ends with it.
    if (m_session)
        connect(&m_session->views(), &tavrel::library::SessionViews::nextReferenceNumberChanged, m_reference,
                [this] { m_reference->setPlaceholderText(referencePlaceholder(m_session.get())); });
    connect(m_reference, &QLineEdit::editingFinished, this, [this] {
        if (m_doc && m_reference->isModified())
            edited(int(editText(*m_doc, TextField::reference, m_reference->text())), m_reference);
    });

    m_date = new KVDateField;
    m_date->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_dateRow = makeInfoRow(label("Date"), m_date, rows);
    connect(m_date, &KVDateField::textTyped, this, [this](const QString &text) {
        if (!m_doc)
            return;
        const EditResult result = editDayText(*m_doc, text, m_locale);
        if (result == EditResult::unreadable) {
            m_date->setMarked(true);  // the typed text stays; the document keeps its day
            return;
        }
        edited(int(result), m_date);
    });
    // A day picked from the calendar needs no reading, so it has no unreadable case of its own.
    connect(m_date, &KVDateField::dayPicked, this, [this](const QDate &day) {
        if (m_doc)
            edited(int(editDay(*m_doc, day)), m_date);
    });

    auto *grossRow = new QWidget;
    auto *grossLayout = new QHBoxLayout(grossRow);
    grossLayout->setContentsMargins(0, 0, 0, 0);
    m_gross = new QLineEdit(grossRow);
    m_gross->setObjectName(QStringLiteral("gross"));
    m_gross->setAlignment(Qt::AlignRight);
    m_currency = new QComboBox(grossRow);
    m_currency->setEditable(true);
    // The library's currencies first, then every one it knows. A code is
    // chosen or typed whole: what is typed replaces the code shown, three
    // letters at most, and only a code of the list is taken.
    m_currency->setInsertPolicy(QComboBox::NoInsert);
    // The library's used currencies are read from every document: they join
    // the choice when the field is first entered, before its list or its
    // completion is seen, rather than when the inspector is made.
    if (m_session) {
        fillCurrencies(m_session->supportedCurrenciesWithoutUsed());
    } else {
        // Without a session there are no library currencies to ask for, and four common codes are
        // offered.
        m_currency->addItems({QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("CHF"), QStringLiteral("GBP")});
    }
    QLineEdit *currencyText = m_currency->lineEdit();
    // An empty text has to pass, or the old code could not be deleted while typing; commitCurrency
    // turns down what is too short.
    currencyText->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,3}")), currencyText));
    connect(currencyText, &QLineEdit::textEdited, currencyText, [currencyText](const QString &text) {
        if (text != text.toUpper()) {
            // setText moves the caret to the end, so its place is kept and restored. The new text
            // has as many letters as the old one, and setText does not emit textEdited, so the
            // handler is not entered again.
            const int at = currencyText->cursorPosition();
            currencyText->setText(text.toUpper());
            currencyText->setCursorPosition(at);
        }
    });
    currencyText->installEventFilter(this);
    m_currency->installEventFilter(this);
    m_currency->setMaximumWidth(80);
    grossLayout->addWidget(m_gross, 1);
    grossLayout->addWidget(m_currency);
    grossRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_grossRow = makeInfoRow(label("Gross"), grossRow, rows);
    connect(m_gross, &QLineEdit::editingFinished, this, [this] {
        if (m_doc && m_gross->isModified())
            edited(int(editGross(*m_doc, m_gross->text(), m_locale)), m_gross);
    });
    connect(m_currency, &QComboBox::activated, this, [this](int) { commitCurrency(m_currency->currentText()); });
    // No test of isModified here: commitCurrency compares the code with the document's own and
    // does nothing when they agree.
    connect(currencyText, &QLineEdit::editingFinished, this, [this, currencyText] { commitCurrency(currencyText->text()); });

    auto *convertedRow = new QWidget;
    auto *convertedLayout = new QHBoxLayout(convertedRow);
    convertedLayout->setContentsMargins(0, 0, 0, 0);
    m_converted = new QLineEdit(convertedRow);
    m_converted->setAlignment(Qt::AlignRight);
    m_rate = new QLabel(convertedRow);
    m_rate->setForegroundRole(QPalette::PlaceholderText);
    convertedLayout->addWidget(m_converted, 1);
    convertedLayout->addWidget(m_rate);
    convertedRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_convertedRow = makeInfoRow(label("Converted"), convertedRow, rows);
    connect(m_converted, &QLineEdit::editingFinished, this, [this] {
        if (m_doc && m_converted->isModified())
            edited(int(editConvertedAmount(*m_doc, m_converted->text(), m_locale)), m_converted);
    });

    const tavrel::model::SettingsSchema *settings = m_session ? m_session->settingsShare() : nullptr;
    // The rates are read once, here. Without settings the list stays empty, and makeRows then
    // leaves the tax row out.
    const QList<double> rates = settings ? tavrel::model::qzTaxRatesList(*settings) : QList<double>{};
    m_taxRow = new QWidget(rows);
    auto *taxLines = new QVBoxLayout(m_taxRow);
    taxLines->setContentsMargins(0, 0, 0, 0);
    taxLines->setSpacing(0);
    for (const double rate : rates) {
        auto *taxRow = new QWidget;
        auto *taxLayout = new QHBoxLayout(taxRow);
        taxLayout->setContentsMargins(0, 0, 0, 0);
        auto *field = new QLineEdit(taxRow);
        field->setAlignment(Qt::AlignRight);
        auto *fromGross = new QToolButton(taxRow);
        fromGross->setText(QStringLiteral("%"));
        fromGross->setToolTip(lc(QStringLiteral("The tax the gross contains at this rate")));
        taxLayout->addWidget(field, 1);
        taxLayout->addWidget(fromGross);
        taxRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The pair ties the field to its rate for load(), taxField() and the highlighting. The
        // handlers below capture both by value, since the loop's variables are gone when they run.
        m_taxes.append({rate, field});
        taxLines->addWidget(makeInfoRow(lc(QStringLiteral("Tax")) + QStringLiteral(" %1 %").arg(m_locale.toString(rate)), taxRow, m_taxRow));
        // The button does not use the text of the field; the tax is worked out from the document's
        // gross, and the reload in edited() shows it.
        connect(fromGross, &QToolButton::clicked, this, [this, rate, field] {
            if (m_doc)
                edited(int(editTaxFromGross(*m_doc, rate)), field);
        });
        connect(field, &QLineEdit::editingFinished, this, [this, rate, field] {
            if (m_doc && field->isModified())
                edited(int(editTaxValue(*m_doc, rate, field->text(), m_locale)), field);
        });
    }

    m_contact = new KVCompletingComboBox;
    m_contactRow = makeInfoRow(label("Contact"), m_contact, rows);
    connect(m_contact, &KVCompletingComboBox::titleChosen, this, [this](const QString &title) {
        if (m_doc)
            edited(int(editContact(*m_doc, title)), m_contact);
    });
    m_category = new KVCompletingComboBox;
    m_categoryRow = makeInfoRow(label("Category"), m_category, rows);
    connect(m_category, &KVCompletingComboBox::titleChosen, this, [this](const QString &title) {
        if (m_doc)
            edited(int(editCategory(*m_doc, title)), m_category);
    });

    m_tags = new KVInfoTagsTokenField;
    m_tags->lineEdit()->setPlaceholderText(label("Tags"));
    m_tagsRow = makeInfoRow(label("Tags"), m_tags, rows);
    // The signal carries the whole list, so adding and removing a tag are the same call. load()
    // fills the field with setTokens, which does not emit it, so no loop arises.
    connect(m_tags, &KVInfoTagsTokenField::tokensEdited, this, [this](const QStringList &titles) {
        if (m_doc)
            edited(int(editTags(*m_doc, titles)), m_tags);
    });

    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notesRow = makeInfoRow(label("Notes"), m_notes, rows);
    // The rows below move with the notes as they grow and shrink.
    new NotesHeight(m_notes, [this] {
        if (m_list)
            m_list->relayout();
    });
    // The notes are written with each change and without edited(), so typing does not reload the
    // rows. setPlainText in load() also emits textChanged; m_loading keeps that from being taken
    // as typing.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_doc || m_loading)
            return;
        // Notes that changed since the field took them (synced from another
        // installation, not yet shown) are newer than what the field holds:
        // they are shown instead of being written over.
        if (m_doc->notes() != m_notesShown) {
            load();
            return;
        }
        // m_notesShown follows what the document now holds. Without that, the next keystroke would
        // find a difference, take it for a change from elsewhere and reload.
        if (editText(*m_doc, TextField::notes, m_notes->toPlainText()) == EditResult::done)
            m_notesShown = m_doc->notes();
    });

    m_paymentDate = new KVDateField(nullptr, KVDateField::Opening::today);
    m_paymentDate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_paymentRow = makeInfoRow(label("Paid"), m_paymentDate, rows);
    connect(m_paymentDate, &KVDateField::textTyped, this, [this](const QString &text) {
        if (!m_doc)
            return;
        const std::optional<QDate> day = readTypedDay(text, m_locale);
        // An empty text passes this test and hands on no day, which is how the user takes a
        // payment date back. Any other text that gives no day is marked and stays in the field for
        // correction.
        if (!day && !text.trimmed().isEmpty()) {
            m_paymentDate->setMarked(true);
            return;
        }
        edited(int(editPaymentDay(*m_doc, day)), m_paymentDate);
    });
    connect(m_paymentDate, &KVDateField::dayPicked, this, [this](const QDate &day) {
        if (m_doc)
            edited(int(editPaymentDay(*m_doc, day)), m_paymentDate);
    });

    auto *payRow = new QWidget;
    auto *payLayout = new QVBoxLayout(payRow);
    payLayout->setContentsMargins(0, 0, 0, 0);
    // The IBAN takes a line of its own: beside the target and the button
    // the field of an inspector's width cannot show a whole one.
    m_iban = new QLineEdit(payRow);
    payLayout->addWidget(m_iban);
    auto *payLine = new QHBoxLayout;
    m_target = new QComboBox(payRow);
    m_pay = new QPushButton(label("Pay"), payRow);
    payLine->addStretch(1);
    payLine->addWidget(m_target);
    payLine->addWidget(m_pay);
    payLayout->addLayout(payLine);
    m_code = new QLabel(payRow);
    m_code->setAlignment(Qt::AlignCenter);
    // Hidden until pay() has drawn a code, and hidden again when other documents are shown.
    m_code->setVisible(false);
    payLayout->addWidget(m_code);
    payRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_bankRow = makeInfoRow(lc(QStringLiteral("IBAN")), payRow, rows);
    // Without scheme handlers no banking application can be looked for, so the transfer file and
    // the code are what remains.
    const QStringList targets = m_services.schemeHandlers ? paymentTargets(*m_services.schemeHandlers)
                                                          : QStringList{QStringLiteral("sepa"), QStringLiteral("sepa_qr")};
    for (const QString &target : targets) {
        const BankingApplication *app = supportedBankingApplication(target);
        // The entry shows a name but carries the target's id as its data; pay() and the stored
        // preference use the id, so a translated name does no harm.
        m_target->addItem(app ? app->name : lc(target == QLatin1String("sepa") ? QStringLiteral("SEPA") : QStringLiteral("SEPA QR Code")),
                          target);
    }
    auto &defaults = tavrel::foundation::QzUserDefaults::standard();
    const QString chosen = chosenPaymentTarget(defaults.stringForKey(kPayTarget), targets);
    // findData gives -1 for an id that is not in the list, and the first entry is then chosen.
    m_target->setCurrentIndex(std::max(0, m_target->findData(chosen)));
    // activated comes from the user's choice and not from the setCurrentIndex above, so a fallback
    // is not stored as a preference.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        tavrel::foundation::QzUserDefaults::standard().setValue(kPayTarget, m_target->itemData(index).toString());
    });
    connect(m_iban, &QLineEdit::editingFinished, this, [this] {
        if (m_doc && m_iban->isModified())
            edited(int(editText(*m_doc, TextField::iban, m_iban->text())), m_iban);
    });
    connect(m_pay, &QPushButton::clicked, this, [this] { pay(); });

    m_idRow = new KVInfoID(rows);

    // Outside debug mode both pointers stay null; load() and makeRows test them.
    if (tavrel::foundation::qzIsDebug()) {
        m_debug = new QPlainTextEdit;
        m_debug->setReadOnly(true);
        m_debugRow = makeInfoRow(label("Debug"), m_debug, rows);
    }
}

// The order of the list is the order on screen. Kind and date are always there; most of the others
// depend on a switch in the settings, and without settings those count as off. A receipt in USD in
// a EUR library gets the gross row and below it the converted one; a receipt in EUR gets the gross
// row alone.
QList<QWidget *> KVInspectorViewController::makeRows(const DocumentSchema &doc) const
{
    using tavrel::model::SettingsSchema;
    const SettingsSchema *settings = m_session ? m_session->settingsShare() : nullptr;
    // An empty doctype marks a receipt. Other documents have no amounts, so the gross, converted,
    // tax, payment and bank rows are kept from them.
    const bool receipt = doc.doctype().isEmpty();
    const auto shows = [settings](int attribute) { return settings && showsRow(*settings, attribute); };
    QList<QWidget *> rows{m_kindRow};
    if (shows(SettingsSchema::a_sShowTitle))
        rows << m_titleRow;
    if (shows(SettingsSchema::a_sShowReference))
        rows << m_referenceRow;
    rows << m_dateRow;
    if (receipt) {
        rows << m_grossRow;
        const QString currency = doc.currencyCode().isEmpty() ? libraryCurrency() : doc.currencyCode();
        if (currency != libraryCurrency())
            rows << m_convertedRow;
        if (shows(SettingsSchema::a_sShowTax) && !m_taxes.isEmpty())
            rows << m_taxRow;
    }
    if (shows(SettingsSchema::a_sShowContact))
        rows << m_contactRow;
    if (shows(SettingsSchema::a_sShowCategory))
        rows << m_categoryRow;
    if (shows(SettingsSchema::a_sShowTag))
        rows << m_tagsRow;
    if (shows(SettingsSchema::a_sShowNotes))
        rows << m_notesRow;
    if (receipt && shows(SettingsSchema::a_sShowPayment))
        rows << m_paymentRow;
    if (receipt && shows(SettingsSchema::a_sShowBank))
        rows << m_bankRow;
    if (shows(SettingsSchema::a_sShowID))
        rows << m_idRow;
    if (m_debugRow)
        rows << m_debugRow;
    return rows;
}

// Asks the list for the rows it holds now. A field may be given as the row itself or as something
// inside it, so m_pay is found through the bank row around it.
bool KVInspectorViewController::isRowShown(const QWidget *field) const
{
    for (const QWidget *row : m_list->viewControllers())
        if (row == field || row->isAncestorOf(field))
            return true;
    return false;
}

void KVInspectorViewController::alignLabels()
{
    // One column for all labels, as a form would have it.
    const QList<QLabel *> labels = m_list->findChildren<QLabel *>(QString::fromLatin1(kInfoRowLabelName));
    // The widest label sets the column: labels wanting 40, 75 and 60 all become 75 wide.
    int width = 0;
    for (const QLabel *label : labels)
        width = std::max(width, label->sizeHint().width());
    for (QLabel *label : labels) {
        label->setFixedWidth(width);
        // The rows were laid out with each label's own width: lay them out
        // again now, or their fields stay over the wider labels until some
        // later resize.
        if (QLayout *row = label->parentWidget()->layout()) {
            row->invalidate();
            row->activate();
        }
    }
}

// The first document is shown; the whole selection is kept because pay() writes one transfer file
// for all of it. An empty list leaves no document, and load() then disables the inspector.
void KVInspectorViewController::setDocuments(const QList<DocumentSchema *> &documents)
{
    m_doc = documents.value(0);
    m_documents = documents;
    // Kept apart from the document, so that shownDocumentIsLive can later ask the context without
    // reading a record that may be gone.
    m_docContext = m_doc ? m_doc->managedObjectContext() : nullptr;
    m_docId = m_doc ? m_doc->objectID() : tavrel::model::ObjectID();
    // Tells the next load() that text typed for the previous document must not be carried over to
    // this one.
    m_newDocument = true;
    // The code belongs to the document shown before; left in place, it would pay that one.
    m_code->clear();
    m_code->setVisible(false);
    m_date->closePopover();
    m_paymentDate->closePopover();
    load();
}

void KVInspectorViewController::refresh()
{
    load();
}

// Fills the fields from the document, then chooses the rows, then applies the lock and updates the
// footer. It can run at any time for the same document, so it has to spare text the user has not
// finished. m_loading is set throughout and reset on both ways out; left set, it would make
// edited() drop later results.
void KVInspectorViewController::load()
{
    m_loading = true;
    setEnabled(m_doc != nullptr);
    if (!m_doc) {
        m_loading = false;
        return;
    }
    DocumentSchema &doc = *m_doc;
    tavrel::model::ManagedObjectContext *moc = doc.managedObjectContext();
    // A change saved elsewhere reloads the shown document's rows while the
    // user may be typing in one of them, or have left a typo marked there:
    // that text stays until it is taken or the document changes.
    const bool sameDocument = !std::exchange(m_newDocument, false);
    // Collects the fields whose text must stay: those with typing not yet taken, and date fields
    // marked as unreadable. For a newly shown document the list stays empty, and each field takes
    // the new value.
    QList<const QLineEdit *> typed;
    for (const QLineEdit *field : m_list->findChildren<QLineEdit *>())
        if (sameDocument && field->isModified())
            typed << field;
    for (const KVDateField *field : {m_date, m_paymentDate})
        if (sameDocument && field->isMarked())
            typed << field->lineEdit();
    // A refused text that is not kept shows the document's value, which
    // nothing refused.
    for (const QPointer<QWidget> &field : QList<QPointer<QWidget>>(m_refused)) {
        const QLineEdit *line = qobject_cast<const QLineEdit *>(field.data());
        if (!line && field)
            line = field->findChild<QLineEdit *>();
        // The loop goes over a copy because markRefused removes entries from m_refused. A refused
        // field whose text is kept also keeps its mark.
        if (field && !(line && typed.contains(line)))
            markRefused(field, false);
    }
    const auto show = [&typed](QLineEdit *field, const QString &text) {
        if (!typed.contains(field))
            field->setText(text);
    };
    m_kindRow->setRepresentedObject(&doc);
    m_idRow->setRepresentedObject(&doc);
    show(m_title, doc.title());
    show(m_reference, doc.name());
    // What confirming now would give it.
    m_reference->setPlaceholderText(referencePlaceholder(m_session.get()));
    if (!typed.contains(m_date->lineEdit()))
        m_date->setDay(dayOf(doc.date()));
    show(m_gross, amountText(doc.gross(), m_locale));
    const QString currency = doc.currencyCode().isEmpty() ? libraryCurrency() : doc.currencyCode();
    // A code the list lacks is added, so the user can go to another currency and back:
    // commitCurrency accepts listed codes only.
    if (m_currency->findText(currency) < 0)
        m_currency->addItem(currency);
    m_currency->setCurrentText(currency);
    showConversion();
    followConversion(moc);
    for (const auto &[rate, field] : m_taxes)
        show(field, amountText(tavrel::model::taxForRate(doc, rate, false), m_locale));
    // The offered titles are renewed even when the typed text below is left alone, so a contact
    // added meanwhile can be completed.
    m_contact->setTitles(titlesOf<tavrel::model::ContactSchema>(moc));
    if (!typed.contains(m_contact->lineEdit()))
        m_contact->setTitle(tavrel::model::qzContactTitle(doc).value_or(QString()));
    m_category->setTitles(titlesOf<tavrel::model::CategorySchema>(moc));
    if (!typed.contains(m_category->lineEdit()))
        m_category->setTitle(tavrel::model::qzCategoryTitle(doc).value_or(QString()));
    m_tags->setCompletions(tagCompletions(moc));
    m_tags->setTokens(tagTitles(doc));
    // The same notes again leave the field, and its caret, as they are.
    if (m_notes->toPlainText() != doc.notes())
        m_notes->setPlainText(doc.notes());
    // Remembers the text the field took, for the handler in buildRows that looks for newer notes
    // before it writes.
    m_notesShown = doc.notes();
    if (!typed.contains(m_paymentDate->lineEdit()))
        m_paymentDate->setDay(dayOf(doc.paymentDate()));
    m_paymentDate->setDocumentDay(dayOf(doc.date()));
    if (!typed.contains(m_iban)) {
        m_iban->setText(doc.iban());
        // setText leaves the caret at the end, which would scroll a long IBAN so that its
        // beginning is out of sight.
        m_iban->setCursorPosition(0);
    }
    // An empty field shows as its placeholder the account a payment would go to, if one is found,
    // and otherwise the plain word.
    m_iban->setPlaceholderText(paymentIban(doc).isEmpty() ? lc(QStringLiteral("IBAN")) : paymentIban(doc));
    if (m_debug)
        m_debug->setPlainText(inspectorDebugText(doc));
    // Fields filled here count as untouched. Those with kept text stay modified, or their
    // editingFinished handlers would pass over the typing later.
    for (QLineEdit *field : m_list->findChildren<QLineEdit *>())
        if (!typed.contains(field))
            field->setModified(false);
    const QList<QWidget *> rows = makeRows(doc);
    // The list is rebuilt when the choice of rows changed and not on each load. The labels are
    // aligned after that, since alignLabels looks for them among the children of the list.
    if (rows != m_list->viewControllers()) {
        m_list->setViewControllers(rows);
        alignLabels();
    }
    applyLock();
    updateFooter();
    m_loading = false;
}

// Shows the converted amount and its rate, from load() and when the context reports new values. An
// amount being typed stays as long as its field has the focus. A rate of 1.0842 in a EUR library
// reads "EUR 1.0842" followed by its day, or by the word for typed if it has no date; without a
// rate the currency stands alone.
void KVInspectorViewController::showConversion()
{
    if (!m_doc)
        return;
    const DocumentSchema &doc = *m_doc;
    if (!m_converted->hasFocus() || !m_converted->isModified())
        m_converted->setText(amountText(doc.amount(), m_locale));
    m_converted->setPlaceholderText(libraryCurrency());
    m_rate->setText(doc.exchangeRate() ? QStringLiteral("%1 %2 · %3")
                                             .arg(libraryCurrency(), m_locale.toString(doc.exchangeRate()->toDouble(), 'f', 4),
                                                  doc.exchangeRateDate().isValid()
                                                      ? m_locale.toString(tavrel::foundation::qzCalendarDay(doc.exchangeRateDate()),
                                                                          QLocale::ShortFormat)
                                                      : lc(QStringLiteral("typed")))
                                       : libraryCurrency());
}

// Watches one context at a time: the observer is taken from the old context before the new one
// gets its own. The same context again keeps its observer, so repeated loads do not pile them up.
void KVInspectorViewController::followConversion(tavrel::model::ManagedObjectContext *moc)
{
    if (moc == m_followedContext)
        return;
    if (m_followedContext)
        m_followedContext->removeValueObserver(m_conversionObserver);
    m_followedContext = moc;
    if (!moc)
        return;
    // The rate service answers after the edit that asked: its converted
    // amount shows when it is written, without touching what is being typed
    // in the other rows.
    m_conversionObserver = moc->addValueObserver([self = QPointer<KVInspectorViewController>(this)](
                                                     tavrel::model::BaseSchema *record, const QString &key) {
        // The context reports changes of its other records and attributes too; what is neither
        // this document nor one of the three conversion values is passed over.
        if (!self || record != self->m_doc)
            return;
        if (key != QLatin1String("amount") && key != QLatin1String("exchangeRate") && key != QLatin1String("exchangeRateDate"))
            return;
        // Shown once control is back in the event loop, not in the middle of the write. The
        // pointer is tested again because the inspector may be gone by then.
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->showConversion();
        }, Qt::QueuedConnection);
    });
}

// Sets both states, locked and open, because the same fields serve one document after another. It
// runs at the end of each load() that has a document, so a confirmation or an unlock shows with
// the next reload.
void KVInspectorViewController::applyLock()
{
    const bool locked = m_doc && tavrel::model::qzIsLocked(*m_doc);
    // Read-only and drawn as locked, as the disabled pop-up buttons are: a
    // field that looked open would take the user's typing and drop it.
    for (QLineEdit *field : m_list->findChildren<QLineEdit *>())
        uikit::setFieldLocked(field, locked);
    // The line edit inside was handled by the loop above; this call also disables the buttons that
    // remove a tag.
    m_tags->setReadOnly(locked);
    // The rate buttons write the tax too.
    for (QToolButton *fromGross : m_taxRow->findChildren<QToolButton *>())
        fromGross->setEnabled(!locked);
    uikit::setFieldLocked(m_notes, locked);
    for (QComboBox *box : {m_currency, static_cast<QComboBox *>(m_contact), static_cast<QComboBox *>(m_category)})
        box->setEnabled(!locked);
    m_date->setReadOnly(locked);
    m_paymentDate->setReadOnly(locked);
}

// What the footer offers depends on the document, the settings, the option key and the history
// page. The key is read at the moment of the call; without a key service it counts as not pressed.
void KVInspectorViewController::updateFooter()
{
    if (!m_doc)
        return;
    const bool option = m_services.keys && m_services.keys->option();
    m_footer->setState(footerState(*m_doc, m_session ? m_session->settingsShare() : nullptr, option), m_showingHistory);
}

// The common end of nearly all edits: result is an EditResult passed as int, and field is the
// widget the edit came from. Results that arrive during load() are dropped, since no user made
// them.
void KVInspectorViewController::edited(int result, QWidget *field)
{
    if (m_loading)
        return;
    // Taken or refused, the field no longer holds typing of its own; an
    // unreadable text stays to be mended.
    QLineEdit *line = field ? qobject_cast<QLineEdit *>(field) : nullptr;
    if (!line && field)
        line = field->findChild<QLineEdit *>();  // a combo box's or a date field's
    // The modified flag has to go before load() is called, which would otherwise keep the typed
    // text instead of showing the value the document took.
    if (EditResult(result) != EditResult::unreadable) {
        if (line)
            line->setModified(false);
        if (auto *date = qobject_cast<KVDateField *>(field))
            date->setMarked(false);
        markRefused(field, false);
    }
    switch (EditResult(result)) {
    case EditResult::done:
        // The library saves with its next save; the kind, like the category,
        // is saved at once.
        if ((field == m_kindRow || field == m_category) && m_doc->managedObjectContext())
            m_doc->managedObjectContext()->qzSaveAndHandleError();
        // One edit can change other rows: a different kind, for instance, decides whether the
        // amount rows are there at all. So everything is read again, not just this field.
        load();
        break;
    case EditResult::unreadable:
        // No reload here: the typed text and the document's value both stay as they are.
        markRefused(field, true);
        break;
    case EditResult::locked:
    case EditResult::noLibrary:
        // Nothing was written, so the reload puts the document's own value back into the field.
        load();
        break;
    }
}

// Puts a red border round a field or takes it away, and keeps m_refused in step with it. Fields
// destroyed since then are dropped from the list first. If the field is already in the wanted
// state its style sheet is left alone.
void KVInspectorViewController::markRefused(QWidget *field, bool refused)
{
    if (!field)
        return;
    m_refused.removeAll(nullptr);
    if (refused == m_refused.contains(field))
        return;
    if (refused)
        m_refused << field;
    else
        m_refused.removeAll(field);
    field->setStyleSheet(refused ? QStringLiteral("border: 2px solid #d0342c;") : QString());
}

void KVInspectorViewController::performPayment(const QString &reason)
{
    // Only where the payment row is shown: a receipt in a library that pays.
    if (!m_doc || !isRowShown(m_pay))
        return;
    pay(reason);
}

// Pays by the target chosen in the box: a code shown in the row, a hand-over to a banking
// application, or a transfer file. A given reason replaces the one from the template for the shown
// document; the button gives none.
void KVInspectorViewController::pay(const std::optional<QString> &givenReason)
{
    if (!m_doc)
        return;
    const tavrel::model::SettingsSchema *settings = m_session ? m_session->settingsShare() : nullptr;
    const QString target = m_target->currentData().toString();
    // The library's "Bank Transfer Reason" template rendered for a document.
    const auto renderedReason = [settings](const DocumentSchema &doc) -> std::optional<QString> {
        // Without settings there is no template and so no reason, which is something other than an
        // empty one.
        if (!settings)
            return std::nullopt;
        return sepaCleanedText(
            tavrel::settings::qzStringForObject(tavrel::settings::DocumentTokenSubject(doc), settings->sTemplateBankReason()));
    };
    const std::optional<QString> reason = givenReason ? sepaCleanedText(*givenReason) : renderedReason(*m_doc);
    const auto tell = [this](const QString &title, const QString &text) {
        if (m_services.tell)
            m_services.tell(title, text);
    };
    if (target == QLatin1String("sepa_qr")) {
        // The code carries the template's reason, also for a selected purpose.
        const auto data = paymentCodeData(*m_doc, renderedReason(*m_doc), libraryCurrency());
        // The result is either the data for the code or a text saying why there can be none. The
        // text is told to the user, and a code already showing stays as it is.
        if (const auto *why = std::get_if<QString>(&data)) {
            tell(lc(QStringLiteral("SEPA QR Code")), *why);
            return;
        }
        const std::optional<QImage> code = renderPaymentCode(std::get<PaymentCodeData>(data));
        m_code->setPixmap(code ? QPixmap::fromImage(*code) : QPixmap());
        m_code->setVisible(true);
        return;
    }
    if (const BankingApplication *app = supportedBankingApplication(target)) {
        QString refusal;
        // Both services are needed for a hand-over. If one is missing the result is the same as
        // for a missing application, and the user is pointed to the transfer file.
        const HandOff handed = m_services.schemeHandlers && m_services.urlOpener
                                   ? handPaymentToBankingApp(*app, *m_doc, reason, libraryCurrency(), *m_services.schemeHandlers,
                                                             *m_services.urlOpener, &refusal)
                                   : HandOff::noApplication;
        if (handed == HandOff::noApplication)
            tell(app->name, lc(QStringLiteral("No banking application is set up for this payment. Choose SEPA to write a transfer file.")));
        else if (handed == HandOff::notPayable)
            tell(app->name, refusal);
        return;
    }
    // One file for every selected document: the shown one with the reason
    // asked for, the others with their own.
    QList<SepaPayment> payments{{m_doc, reason}};
    // The selection contains the shown document too; it is already first in the list and would be
    // paid twice if it were not skipped.
    for (const DocumentSchema *other : std::as_const(m_documents))
        if (other && other != m_doc)
            payments.append({other, renderedReason(*other)});
    const SepaMessage message = makeSepaCreditTransfer(payments, settings, libraryCurrency());
    QStringList refused;
    // The title is put before the reason as soon as more than one document is involved. With a
    // single one it is clear which is meant, and the reason stands alone.
    for (const SepaRefusal &refusal : message.refused)
        refused << (message.refused.size() > 1 || payments.size() > 1 ? refusal.title + QStringLiteral(": ") : QString()) + refusal.reason;
    // No file can be made: the failure comes first and below it, one to a line, the reasons of the
    // refused documents.
    if (!message.ok()) {
        const bool setup = message.failure == SepaMessage::Failure::debtorMissing;
        tell(lc(setup ? QStringLiteral("SEPA Setup") : QStringLiteral("SEPA")),
             message.failureText + (refused.isEmpty() ? QString() : QStringLiteral("\n") + refused.join(QLatin1Char('\n'))));
        // The library's own account is entered in its settings: they are
        // brought up once the alert is dismissed.
        if (setup)
            tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                           QStringLiteral("settings"));
        return;
    }
    // An empty path means that the user chose no file or that there is no chooser; nothing is
    // written and nothing is told.
    const QString path = m_services.chooseSepaFile ? m_services.chooseSepaFile(lc(QStringLiteral("sepa")) + QStringLiteral(".xml")) : QString();
    if (path.isEmpty())
        return;
    // A file can be written although some of the selected documents were refused. The user is then
    // told which ones are not in it, and a complete file is written without a message.
    if (const std::optional<QString> failed = writeSepaFile(message, path))
        tell(lc(QStringLiteral("SEPA")), *failed);
    else if (!refused.isEmpty())
        tell(lc(QStringLiteral("SEPA")), refused.join(QLatin1Char('\n')));
}

} // namespace tavrel::inspector::ui
