/*
 * Binds the controls of three settings panes to the library's settings records. The constructors
 * lay out the rows, connect the controls to record setters and end with refresh(), which copies
 * the records back into the controls. A save of the library's context raises didSave and runs
 * refresh() again, so showing a stored value must not pass for a user's edit: hence the blocked
 * signals and the use of activated and textEdited, which changes made by code do not raise. The
 * session is held weakly and locked anew for each use, and without a settings record the controls
 * change nothing in it.
 */
#include "settings/ui/librarysettingspanes.h"

#include "settings/librarysettingsedits.h"
#include "settings/ui/generalsections.h"

#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "foundation/qzalert.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "uikit/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace tavrel::settings::ui {

using tavrel::model::SettingsSchema;
using tavrel::uikit::localizedText;

namespace {

QString text(const char *key) { return localizedText(QString::fromLatin1(key)); }

} // namespace

void SettingsPaneBase::showStored(QLineEdit *field, const QString &stored)
{
    // Equal text is left alone because setText() moves the cursor to the end and clears the undo
    // history. setText() raises textChanged but not textEdited, so showing a value here does not
    // reach the handler storeTyped() installs.
    if (!field->hasFocus() && field->text() != stored)
        field->setText(stored);
}

void SettingsPaneBase::selectData(QComboBox *picker, const QVariant &value)
{
    // Keeps currentIndexChanged from going out for a change that no user made.
    const QSignalBlocker quiet(picker);
    // findData() gives -1 for a value no row carries, and the picker then shows no choice: a page
    // count of 7, say, against rows for 1 to 5.
    picker->setCurrentIndex(picker->findData(value));
}

// The pane starts with an empty column that addSection() fills from the top. refresh() is pure
// virtual here and so cannot be called from this constructor; each derived constructor calls its
// own once its controls exist.
SettingsPaneBase::SettingsPaneBase(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    auto *root = new QVBoxLayout(this);
    root->setAlignment(Qt::AlignTop);
    // A pane without a library or context is still built but follows no saves. Passing this as the
    // context object ends the connection with the pane, and the lambda captures no session, so the
    // pane does not keep the library alive.
    if (session && session->storeContext())
        connect(session->storeContext().get(), &tavrel::model::ManagedObjectContext::didSave, this, [this] { refresh(); });
}

// Null when the library is gone or has no shared record. The pointer is borrowed: callers fetch it
// for the work at hand and do not store it in a member.
SettingsSchema *SettingsPaneBase::settings() const
{
    const auto held = session();
    return held ? held->settingsShare() : nullptr;
}

// Without a record, change is not run at all, so a caller that takes a result out of it by
// reference must set a default first, as the IBAN handler does with taken.
void SettingsPaneBase::write(const std::function<void(SettingsSchema &)> &change)
{
    // The locked pointer keeps the session alive through both the change and the save; settings()
    // alone would let go of it on return.
    const auto held = session();
    SettingsSchema *record = held ? held->settingsShare() : nullptr;
    if (!record)
        return;
    change(*record);
    // The save comes after the change is complete, since the didSave it leads to makes the pane
    // read the record again.
    held->storeContext()->qzSaveAndHandleError();
}

void SettingsPaneBase::storeTyped(QLineEdit *field, const std::function<bool(const QString &)> &store)
{
    // Shared by the two lambdas below, which outlive this call; a local bool would be gone by the
    // time the user types. Each field gets a flag of its own.
    auto unsaved = std::make_shared<bool>(false);
    // Typing "Lab" calls store three times and sets the flag, but saves nothing yet. A store that
    // found no record leaves the flag as it was.
    connect(field, &QLineEdit::textEdited, this, [store, unsaved](const QString &typed) {
        if (store(typed))
            *unsaved = true;
    });
    connect(field, &QLineEdit::editingFinished, this, [this, unsaved] {
        // editingFinished comes on Return and again when the field loses focus. Taking the flag
        // and clearing it in one step makes the second signal, or a visit without typing, end here
        // without a save.
        if (!std::exchange(*unsaved, false))
            return;
        if (const auto held = session(); held && held->storeContext())
            held->storeContext()->qzSaveAndHandleError();
    });
}

QFormLayout *SettingsPaneBase::addSection(const QString &titleKey)
{
    auto *box = new QGroupBox(localizedText(titleKey));
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // The cast holds because the constructor installed a QVBoxLayout; a pane that replaced its
    // layout would break it. Adding the box to the layout also makes it a child of the pane, which
    // then owns it.
    static_cast<QVBoxLayout *>(layout())->addWidget(box);
    return form;
}

QCheckBox *SettingsPaneBase::addSwitch(QFormLayout *section, const QString &labelKey, bool (SettingsSchema::*get)() const,
                                       void (SettingsSchema::*set)(const bool &))
{
    auto *box = new QCheckBox;
    // The object name is built from the untranslated key, so it stays the same in every language.
    box->setObjectName(QStringLiteral("switch-") + labelKey);
    section->addRow(localizedText(labelKey), box);
    // toggled is also raised by setChecked(), not just by a click, so whoever shows a value in
    // this box has to block its signals first.
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) { write([&](SettingsSchema &s) { (s.*set)(on); }); });
    if (!get)
        return box;
    // Runs when the derived class's refresh() walks m_refreshers. Without a settings record the
    // box keeps its last state.
    m_refreshers.append([this, box, get] {
        if (const SettingsSchema *s = settings()) {
            // Without the blocker, showing a changed value would raise toggled, write the value
            // back and save from inside a refresh.
            const QSignalBlocker quiet(box);
            box->setChecked((s->*get)());
        }
    });
    return box;
}

GeneralSettingsPane::GeneralSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_deviceTitle(new QLineEdit), m_revisionSafety(new QComboBox),
      m_currency(new CurrencySettingsView(session)), m_taxRates(new TaxRatesSettingsView(session)),
      m_doctype(new DoctypeViewSettingsView(session)), m_pages(new QComboBox), m_dateFormat(new QComboBox),
      m_reference(new ReferenceSettingsView(session))
{
    // The device title belongs to the local record, while the switches and pickers below work on
    // the shared one. The currency, tax rate, document kind and reference rows are views of their
    // own that get the session directly.
    setObjectName(QStringLiteral("generalSettings"));
    QFormLayout *general = addSection(QStringLiteral("s.general"));
    m_deviceTitle->setObjectName(QStringLiteral("deviceTitle"));
    general->addRow(text("s.deviceTitle"), m_deviceTitle);
    storeTyped(m_deviceTitle, [this](const QString &typed) {
        // The explicit this-> is needed: a plain session would name the constructor's parameter, a
        // shared pointer that would hold the library open if it were captured.
        const auto held = this->session();
        tavrel::model::LocalSchema *local = held ? held->settingsLocal() : nullptr;
        if (local)
            local->setTitle(typed);
        return local != nullptr;
    });
    // Position and data of these two rows must agree: the handler below compares the row index
    // with 1, while refresh() looks the row up by the data 0 or 1.
    m_revisionSafety->addItem(text("s.revisionSafetyModeOff"), 0);
    m_revisionSafety->addItem(text("s.revisionSafetyModeOn"), 1);
    m_revisionSafety->setObjectName(QStringLiteral("revisionSafety"));
    general->addRow(text("s.revisionSafetyMode"), m_revisionSafety);
    // By the time activated arrives the picker already shows the new choice, so
    // switchRevisionSafety() has to put it back if the change does not happen.
    connect(m_revisionSafety, &QComboBox::activated, this, [this](int index) { switchRevisionSafety(index == 1); });
    addSwitch(general, QStringLiteral("s.duplicateDetectionLabel"), &SettingsSchema::sDuplicateDetection,
              &SettingsSchema::setSDuplicateDetection);
    addSwitch(general, QStringLiteral("s.exchangeRateLabel"), &SettingsSchema::sExchangeRate, &SettingsSchema::setSExchangeRate);

    QFormLayout *documents = addSection(QStringLiteral("s.documentSection"));
    documents->addRow(text("s.currencyLabel"), m_currency);
    documents->addRow(text("s.taxRatesLabel"), m_taxRates);
    documents->addRow(text("s.defaultDocType"), m_doctype);

    QFormLayout *features = addSection(QStringLiteral("s.featureSection"));
    addSwitch(features, QStringLiteral("s.featureClassificationLabel"), &SettingsSchema::sFeatureClassification,
              &SettingsSchema::setSFeatureClassification);
    addSwitch(features, QStringLiteral("s.featureIdentifierLabel"), &SettingsSchema::sFeatureIdentifier,
              &SettingsSchema::setSFeatureIdentifier);
    addSwitch(features, QStringLiteral("s.featureCurrencyLabel"), &SettingsSchema::sFeatureCurrency,
              &SettingsSchema::setSFeatureCurrency);
    // The number is both the label and the data; the handler reads the data, so labels could
    // change without touching what is stored.
    for (int pages = 1; pages <= 5; ++pages)
        m_pages->addItem(QString::number(pages), pages);
    m_pages->setObjectName(QStringLiteral("featurePages"));
    features->addRow(text("s.featurePagesLabel"), m_pages);
    connect(m_pages, &QComboBox::activated, this, [this](int index) {
        if (SettingsSchema *s = settings())
            tavrel::model::qzSetFeaturePages(*s, m_pages->itemData(index).toInt());
    });
    // The data is the stored flag itself: true for the month-first row and false for the other.
    m_dateFormat->addItem(text("s.featureDateFormatMDYOption"), true);
    m_dateFormat->addItem(text("s.featureDateFormatDMYOption"), false);
    m_dateFormat->setObjectName(QStringLiteral("featureDateFormat"));
    features->addRow(text("s.featureDateFormatMDYLabel"), m_dateFormat);
    connect(m_dateFormat, &QComboBox::activated, this, [this](int index) {
        const bool mdy = m_dateFormat->itemData(index).toBool();
        write([&](SettingsSchema &s) { s.setSFeatureDateFormatMDY(mdy); });
    });

    QFormLayout *reference = addSection(QStringLiteral("s.referenceSection"));
    reference->addRow(m_reference);
    // didSave reports later saves only, so the first values are fetched here. It has to come last,
    // after the pickers have their rows and the switches their refreshers.
    refresh();
}

// Switching off unlocks every confirmed document on every installation of
// the library; switching on locks them. Neither happens without a yes.
void GeneralSettingsPane::switchRevisionSafety(bool on)
{
    const auto held = session();
    SettingsSchema *s = held ? held->settingsShare() : nullptr;
    // With no record to change or no presenter to ask through, the switch is not made; refresh()
    // returns the picker to the stored mode where there is one.
    if (!s || !held->alerts())
        return refresh();
    // Choosing the row that is already selected raises activated too; no question is asked when
    // the mode would stay the same.
    if (!qzRevisionSafetyChanges(*s, on))
        return;
    const bool agreed = held->alerts()->confirm(text(on ? "s.revisionSafetyAskOn" : "s.revisionSafetyAskOff"),
                                                text(on ? "s.revisionSafetyAskOnInfo" : "s.revisionSafetyAskOffInfo"));
    if (agreed) {
        const tavrel::model::LocalSchema *local = held->settingsLocal();
        // The switch is passed this installation's title, its device id and the time in UTC. A
        // missing local record only leaves the title blank and does not stop the switch.
        qzSwitchRevisionSafety(*s, on, local ? local->title() : QString(), held->deviceId(),
                               QDateTime::currentDateTimeUtc());
        held->storeContext()->qzSaveAndHandleError();
    }
    // Needed above all after a no: nothing was saved, so no didSave would come to move the picker
    // back.
    refresh();
}

QLineEdit *GeneralSettingsPane::newTaxRateField() const { return m_taxRates->newTaxRateField(); }

QLineEdit *GeneralSettingsPane::referenceCounterField() const { return m_reference->counterField(); }

void GeneralSettingsPane::refresh()
{
    const auto held = session();
    const SettingsSchema *s = held ? held->settingsShare() : nullptr;
    // With the record gone the controls keep what they last showed.
    if (!s)
        return;
    const tavrel::model::LocalSchema *local = held->settingsLocal();
    showStored(m_deviceTitle, local ? local->title() : QString());
    // The mode is cast to int because the rows carry int data and findData() compares with that.
    selectData(m_revisionSafety, int(s->sRevisionSafetyMode()));
    selectData(m_pages, tavrel::model::qzFeaturePages(*s));
    selectData(m_dateFormat, s->sFeatureDateFormatMDY());
    // as_const keeps the range loop from detaching the list, which would copy it if it were
    // shared.
    for (const auto &refresher : std::as_const(m_refreshers))
        refresher();
}

PropertiesSettingsPane::PropertiesSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_significant(new QComboBox), m_journal(new QComboBox), m_day(new QComboBox),
      m_month(new QComboBox)
{
    setObjectName(QStringLiteral("propertiesSettings"));
    QFormLayout *journal = addSection(QStringLiteral("s.journalSection"));
    // As with the date format, the data is the flag to store: picking the second row sets
    // sPaymentDateSignificant to true.
    m_significant->addItem(text("s.dateDocument"), false);
    m_significant->addItem(text("s.datePayment"), true);
    m_significant->setObjectName(QStringLiteral("significantDate"));
    journal->addRow(text("s.dateSignificant"), m_significant);
    connect(m_significant, &QComboBox::activated, this, [this](int index) {
        const bool payment = m_significant->itemData(index).toBool();
        write([&](SettingsSchema &s) { s.setSPaymentDateSignificant(payment); });
    });
    // Each number is the value handed to qzSetJournal(), and refresh() finds the row by comparing
    // qzJournal() with it. Picking the second row passes 3, not its index 1.
    const std::pair<const char *, int> periods[] = {
        {"Month", 1}, {"Quarter", 3}, {"Trimester", 4}, {"Semester", 6}, {"s.journalPerWeek", 52}};
    for (const auto &[key, value] : periods)
        m_journal->addItem(text(key), value);
    m_journal->setObjectName(QStringLiteral("journalPeriod"));
    journal->addRow(text("s.journalLabel"), m_journal);
    connect(m_journal, &QComboBox::activated, this, [this](int index) {
        if (SettingsSchema *s = settings())
            tavrel::model::qzSetJournal(*s, m_journal->itemData(index).toInt());
    });
    // All 31 days are offered whatever the month, so a pair such as 31 and February can be picked;
    // qzSetFinancialYearStart() receives it as it stands.
    for (int day = 1; day <= 31; ++day)
        m_day->addItem(QString::number(day), day);
    // Standalone names are the form a month has outside a full date, which differs in some
    // languages. The data is the month number from 1 to 12.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(QLocale().standaloneMonthName(month), month);
    m_day->setObjectName(QStringLiteral("financialYearDay"));
    m_month->setObjectName(QStringLiteral("financialYearMonth"));
    auto *yearStart = new QWidget;
    auto *yearRow = new QHBoxLayout(yearStart);
    yearRow->setContentsMargins(0, 0, 0, 0);
    yearRow->addWidget(new QLabel(text("s.financialYearDay")));
    yearRow->addWidget(m_day);
    yearRow->addWidget(new QLabel(text("s.financialYearMonth")));
    yearRow->addWidget(m_month);
    yearRow->addStretch();
    journal->addRow(text("s.financialYearLabel"), yearStart);
    // Both pickers share this handler because day and month are stored as a pair: changing one
    // passes the other's current value along. The refresh afterwards shows the start as the record
    // gives it back, which need not be the pair picked.
    const auto storeYearStart = [this] {
        if (SettingsSchema *s = settings())
            qzSetFinancialYearStart(*s, m_day->currentData().toInt(), m_month->currentData().toInt());
        refresh();
    };
    connect(m_day, &QComboBox::activated, this, storeYearStart);
    connect(m_month, &QComboBox::activated, this, storeYearStart);

    QFormLayout *rows = addSection(QStringLiteral("s.props"));
    using Set = void (SettingsSchema::*)(const bool &);
    // Each row pairs the attribute a switch is read by with the setter it stores through. The two
    // must name the same inspector row, or a click would change one row and show another.
    const std::tuple<const char *, int, Set> shown[] = {
        {"Reference", SettingsSchema::a_sShowReference, &SettingsSchema::setSShowReference},
        {"Title", SettingsSchema::a_sShowTitle, &SettingsSchema::setSShowTitle},
        {"Tax", SettingsSchema::a_sShowTax, &SettingsSchema::setSShowTax},
        {"Contact", SettingsSchema::a_sShowContact, &SettingsSchema::setSShowContact},
        {"Category", SettingsSchema::a_sShowCategory, &SettingsSchema::setSShowCategory},
        {"Tags", SettingsSchema::a_sShowTag, &SettingsSchema::setSShowTag},
        {"Notes", SettingsSchema::a_sShowNotes, &SettingsSchema::setSShowNotes},
        {"Payment", SettingsSchema::a_sShowPayment, &SettingsSchema::setSShowPayment},
        {"Banking", SettingsSchema::a_sShowBank, &SettingsSchema::setSShowBank},
        {"ID", SettingsSchema::a_sShowID, &SettingsSchema::setSShowID}};
    // Each switch shows what the inspector does for it, also one never stored.
    for (const auto &[key, attribute, set] : shown) {
        // The null getter keeps addSwitch() from adding its own refresher, which would show the
        // raw stored flag beside the one added below.
        QCheckBox *box = addSwitch(rows, QString::fromLatin1(key), nullptr, set);
        m_refreshers.append([this, box, attribute] {
            if (const SettingsSchema *s = settings()) {
                // A blocked signal matters doubly here: showing the value of a switch that was
                // never stored would otherwise store it.
                const QSignalBlocker quiet(box);
                box->setChecked(tavrel::model::qzShowsInspectorRow(*s, attribute));
            }
        });
    }
    refresh();
}

void PropertiesSettingsPane::refresh()
{
    const SettingsSchema *s = settings();
    if (!s)
        return;
    selectData(m_significant, s->sPaymentDateSignificant());
    selectData(m_journal, tavrel::model::qzJournal(*s));
    selectData(m_day, tavrel::model::qzFinancialYearDay(*s));
    selectData(m_month, tavrel::model::qzFinancialYearMonth(*s));
    for (const auto &refresher : std::as_const(m_refreshers))
        refresher();
}

SepaSettingsPane::SepaSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_name(new QLineEdit), m_iban(new QLineEdit), m_bic(new QLineEdit),
      m_ibanNote(new QLabel)
{
    setObjectName(QStringLiteral("sepaSettings"));
    QFormLayout *banking = addSection(QStringLiteral("s.banking"));
    auto *description = new QLabel(text("s.banking.description"));
    description->setWordWrap(true);
    description->setForegroundRole(QPalette::PlaceholderText);
    banking->addRow(description);
    m_name->setPlaceholderText(text("s.banking.namePlaceholder"));
    m_iban->setPlaceholderText(text("s.banking.ibanPlaceholder"));
    m_bic->setPlaceholderText(text("s.banking.bicPlaceholder"));
    m_name->setObjectName(QStringLiteral("sepaName"));
    m_iban->setObjectName(QStringLiteral("sepaIban"));
    m_bic->setObjectName(QStringLiteral("sepaBic"));
    banking->addRow(text("s.banking.name"), m_name);
    banking->addRow(text("IBAN"), m_iban);
    m_ibanNote->setObjectName(QStringLiteral("sepaIbanNote"));
    m_ibanNote->setWordWrap(true);
    // Shown only after a refusal; the handler of the IBAN field sets both its text and its
    // visibility.
    m_ibanNote->hide();
    banking->addRow(QString(), m_ibanNote);
    banking->addRow(text("BIC"), m_bic);
    storeTyped(m_name, [this](const QString &typed) {
        SettingsSchema *s = settings();
        if (s)
            s->setSSepaDebitorName(typed);
        return s != nullptr;
    });
    storeTyped(m_bic, [this](const QString &typed) {
        SettingsSchema *s = settings();
        if (s)
            s->setSSepaDebitorBIC(typed);
        return s != nullptr;
    });
    // The IBAN is taken when the field is left: while typing, every shorter
    // text would be refused.
    connect(m_iban, &QLineEdit::editingFinished, this, [this] {
        const SettingsSchema *stored = settings();
        // Leaving the field with the stored IBAN unchanged does nothing, and neither does the
        // second editingFinished that follows Return once the field loses focus.
        if (!stored || m_iban->text() == stored->sSepaDebitorIBAN())
            return;
        // Stays false if write() finds no record, which then counts as a refusal.
        bool taken = false;
        write([&](SettingsSchema &s) { taken = qzSetTypedDebtorIban(s, m_iban->text()); });
        m_ibanNote->setText(taken ? QString() : text("s.banking.ibanRefused").arg(m_iban->text()));
        m_ibanNote->setVisible(!taken);
        // Set directly and not through showStored(), because after Return the field still has the
        // focus and would be skipped. It then equals the stored IBAN, so leaving the field returns
        // early above and a refusal note stays readable.
        if (const SettingsSchema *s = settings())
            m_iban->setText(s->sSepaDebitorIBAN());
    });
    refresh();
}

// The note is left out on purpose of the values copied here: it belongs to the last entry typed,
// not to the record.
void SepaSettingsPane::refresh()
{
    const SettingsSchema *s = settings();
    if (!s)
        return;
    showStored(m_name, s->sSepaDebitorName());
    showStored(m_iban, s->sSepaDebitorIBAN());
    showStored(m_bic, s->sSepaDebitorBIC());
}

} // namespace tavrel::settings::ui
