/*
 * Builds the form for a new or copied library and keeps its controls and the StateCreate model in
 * step in both directions. The constructor picks the rows once from the model's mode. A user's
 * edit goes from a control's signal to a model setter, while the model's change signals write back
 * into the controls. The signals that decide which rows show, or what the strength meter says,
 * also run refresh. The form keeps no values of its own, so the message functions read the model
 * at the moment they are called.
 */
#include "create/ui/qzlibrarycreateview.h"

#include "create/ui/createformrows.h"
#include "create/ui/passwordstrengthmeter.h"

#include "uikit/apphelplabel.h"
#include "uikit/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::create::ui {

namespace {

// The English text itself is what gets looked up, so rewording a literal in this form also changes
// its lookup.
QString lt(const char *text) { return tavrel::uikit::localizedText(QString::fromUtf8(text)); }

// The value is set before the caller connects to toggled, so building the form does not write the
// starting value back into the model.
QCheckBox *switchFor(QWidget *parent, bool value, const QString &name, const QString &text = QString())
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(value);
    return box;
}

} // namespace

// The model is held by reference and must outlive the form. Rows appear in the order they are
// added here, and controls are created before the connections further down that write into them.
QzLibraryCreateView::QzLibraryCreateView(StateCreate &state, const tavrel::foundation::QzURLOpener &links, QWidget *parent)
    : QWidget(parent), m_state(state), m_links(links)
{
    setObjectName(QStringLiteral("libraryCreateView"));
    auto *outer = new QVBoxLayout(this);
    auto *header = new QLabel(lt("New library"), this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    outer->addWidget(header);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    outer->addLayout(m_form);
    // The mode is read once: a later change of mode would not add or remove rows.
    const StateCreateMode mode = state.mode();
    const bool newLibrary = mode == StateCreateMode::create || mode == StateCreateMode::fake;

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("storageKind"));
    m_kind->addItem(lt("Library package"), true);
    m_kind->addItem(lt("Plain folder"), false);
    // Index 0 stands for a package and 1 for a folder, and the isPackageChanged handler below
    // relies on the same order. The other direction reads the item's data instead of its index.
    m_kind->setCurrentIndex(state.isPackage() ? 0 : 1);
    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_state.setIsPackage(m_kind->itemData(index).toBool()); });
    addRow(lt("Storage type"), "folder", m_kind);

    if (newLibrary) {
        m_currency = new QComboBox(this);
        m_currency->setObjectName(QStringLiteral("currency"));
        m_currency->addItems(qzCurrencyCodes());
        m_currency->setMaxVisibleItems(20);
        // A combo box that is not editable ignores setCurrentText for a text it does not hold, so
        // a currency outside the list is appended before it is selected.
        if (!qzCurrencyCodes().contains(state.currency()))
            m_currency->addItem(state.currency());
        m_currency->setCurrentText(state.currency());
        connect(m_currency, &QComboBox::currentTextChanged, this, [this](const QString &code) { m_state.setCurrency(code); });
        addRow(lt("Currency"), "setcurrency", m_currency);
        // The editor receives the model itself, so this form makes no connections for the tax
        // rates.
        m_taxRates = new TaxRateEditor(state, this);
        addRow(lt("Tax rates"), "settaxrates", m_taxRates);
    }
    if (mode == StateCreateMode::fake) {
        m_fakeCount = new QSpinBox(this);
        m_fakeCount->setObjectName(QStringLiteral("fakeCount"));
        // The range has to come before the value: a spin box starts with 0 to 99 and would clamp a
        // count of 5000 to 99.
        m_fakeCount->setRange(0, 100000);
        m_fakeCount->setGroupSeparatorShown(true);
        m_fakeCount->setAlignment(Qt::AlignRight);
        m_fakeCount->setFixedWidth(80);
        m_fakeCount->setValue(state.fakeCount());
        connect(m_fakeCount, &QSpinBox::valueChanged, this, [this](int value) { m_state.setFakeCount(value); });
        m_form->addRow(lt("Number of documents"), m_fakeCount);
    }
    if (mode == StateCreateMode::duplicate) {
        m_stripHistory = switchFor(this, state.stripHistory(), QStringLiteral("stripHistory"));
        connect(m_stripHistory, &QCheckBox::toggled, this, [this](bool on) { m_state.setStripHistory(on); });
        addRow(lt("Strip history"), "copy", m_stripHistory);
        m_stripOriginal = switchFor(this, state.stripOriginal(), QStringLiteral("stripOriginal"), lt("Leave out the original files"));
        connect(m_stripOriginal, &QCheckBox::toggled, this, [this](bool on) { m_state.setStripOriginal(on); });
        m_form->addRow(QString(), indented(m_stripOriginal));
        // This row and the repair row have opposite conditions, so one of the two shows at a time:
        // with the history stripped, leaving out originals is offered and repair is hidden. Hiding
        // a row here does not reset its value in the model.
        m_conditional.append({m_stripOriginal, [this] { return m_state.stripHistory(); }});
        m_repair = switchFor(this, state.repairMode(), QStringLiteral("repairMode"));
        connect(m_repair, &QCheckBox::toggled, this, [this](bool on) { m_state.setRepairMode(on); });
        // The last argument indents the label, not the check box, so the box stays a direct child
        // of the form. refresh depends on that difference.
        addRow(lt("Repair mode"), "repair", m_repair, true);
        m_conditional.append({m_repair, [this] { return !m_state.stripHistory(); }});
        m_openAfter = switchFor(this, state.openAfter(), QStringLiteral("openAfter"), lt("Open the copy afterwards"));
        connect(m_openAfter, &QCheckBox::toggled, this, [this](bool on) { m_state.setOpenAfter(on); });
        m_form->addRow(QString(), m_openAfter);
    }

    m_encryption = switchFor(this, state.useEncryption(), QStringLiteral("useEncryption"));
    connect(m_encryption, &QCheckBox::toggled, this, [this](bool on) { m_state.setUseEncryption(on); });
    addRow(lt("Seal with a password"), "encrypt", m_encryption);
    // The condition is evaluated anew at each refresh; it captures the form, not the current
    // setting.
    const auto sealed = [this] { return m_state.useEncryption(); };
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(lt("Password (at least 10 characters)"));
    m_password->setText(state.password());
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.setPassword(text); });
    m_form->addRow(QString(), indented(m_password));
    m_conditional.append({m_password, sealed});
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("passwordConfirm"));
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setPlaceholderText(lt("Repeat the password"));
    m_confirm->setText(state.passwordConfirm());
    connect(m_confirm, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.setPasswordConfirm(text); });
    m_form->addRow(QString(), indented(m_confirm));
    m_conditional.append({m_confirm, sealed});
    m_meter = new PasswordStrengthMeter(this);
    m_form->addRow(QString(), indented(m_meter));
    m_conditional.append({m_meter, sealed});
    m_warning = new PasswordWarningBox(m_links, this);
    // The warning spans both columns and has no holder, so refresh treats it as the row itself.
    m_form->addRow(m_warning);
    m_conditional.append({m_warning, sealed});
    outer->addStretch();

    // Choices made elsewhere (a rebuilt panel, a caller) show in the controls.
    connect(&m_state, &StateCreate::isPackageChanged, m_kind, [this](bool on) { m_kind->setCurrentIndex(on ? 0 : 1); });
    // setChecked with an unchanged value emits no toggled, which ends the round trip from control
    // to model and back.
    connect(&m_state, &StateCreate::useEncryptionChanged, m_encryption, &QCheckBox::setChecked);
    // Typing also arrives here by way of the model. Setting the same text again would move the
    // cursor to the end, so an edit in the middle of the password would lose its place; hence the
    // comparison.
    connect(&m_state, &StateCreate::passwordChanged, m_password, [this](const QString &text) {
        if (m_password->text() != text)
            m_password->setText(text);
    });
    connect(&m_state, &StateCreate::passwordConfirmChanged, m_confirm, [this](const QString &text) {
        if (m_confirm->text() != text)
            m_confirm->setText(text);
    });
    // The four copy switches are created together in duplicate mode, so testing one pointer covers
    // them all.
    if (m_stripHistory) {
        connect(&m_state, &StateCreate::stripHistoryChanged, m_stripHistory, &QCheckBox::setChecked);
        connect(&m_state, &StateCreate::stripOriginalChanged, m_stripOriginal, &QCheckBox::setChecked);
        connect(&m_state, &StateCreate::repairModeChanged, m_repair, &QCheckBox::setChecked);
        connect(&m_state, &StateCreate::openAfterChanged, m_openAfter, &QCheckBox::setChecked);
    }
    if (m_currency)
        connect(&m_state, &StateCreate::currencyChanged, m_currency, [this](const QString &code) {
            // The same rule as at construction: an unknown code must be added before it can be
            // selected.
            if (m_currency->findText(code) < 0)
                m_currency->addItem(code);
            m_currency->setCurrentText(code);
        });
    if (m_fakeCount)
        connect(&m_state, &StateCreate::fakeCountChanged, m_fakeCount, &QSpinBox::setValue);
    // These are the signals that the row conditions and the meter depend on. A new conditional row
    // that reads another value needs that value's signal connected to refresh as well.
    connect(&m_state, &StateCreate::stripHistoryChanged, this, &QzLibraryCreateView::refresh);
    connect(&m_state, &StateCreate::passwordChanged, this, &QzLibraryCreateView::refresh);
    connect(&m_state, &StateCreate::passwordConfirmChanged, this, &QzLibraryCreateView::refresh);
    // refresh runs first so that the password row is visible before it is given the focus. The
    // focus waits for the event loop, and with the field as the timer's context nothing runs if
    // the field is gone by then.
    connect(&m_state, &StateCreate::useEncryptionChanged, this, [this](bool on) {
        refresh();
        // Switching encryption on puts the cursor into the password field.
        if (on)
            QTimer::singleShot(0, m_password, [field = m_password] { field->setFocus(Qt::OtherFocusReason); });
    });
    // No signal has fired yet, so the starting visibility and the meter are set by hand. A model
    // that already has encryption on will not announce it either, which is why the focus is
    // requested again below.
    refresh();
    if (state.useEncryption())
        QTimer::singleShot(0, m_password, [field = m_password] { field->setFocus(Qt::OtherFocusReason); });
}

// The anchor is both the help target and part of the label's object name: "copy" gives
// "help-copy". Two rows with the same anchor would share that name.
void QzLibraryCreateView::addRow(const QString &label, const char *anchor, QWidget *control, bool indent)
{
    auto *help = new tavrel::uikit::AppHelpLabel(label, QString::fromLatin1(anchor), m_links, this);
    help->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
    m_form->addRow(indent ? indented(help) : help, control);
}

// Adding the widget to the holder's layout makes the holder its parent. refresh uses this to find
// the row, so the result must go into the form in place of the widget.
QWidget *QzLibraryCreateView::indented(QWidget *widget)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(widget);
    return holder;
}

// An empty repeat field is not a mismatch, so the meter stays quiet until the user starts
// repeating the password.
std::optional<QString> QzLibraryCreateView::mismatchText() const
{
    if (!m_state.password().isEmpty() && !m_state.passwordConfirm().isEmpty() &&
        m_state.password() != m_state.passwordConfirm())
        return lt("The passwords do not match.");
    return std::nullopt;
}

// The model alone decides whether the password is valid; the tests after that only choose the
// wording. The last text covers whatever the earlier tests leave over.
std::optional<QString> QzLibraryCreateView::passwordProblem() const
{
    if (m_state.isPasswordValid())
        return std::nullopt;
    if (m_state.isPasswordTooShort())
        return lt("The password must have at least 10 characters.");
    if (m_state.password().isEmpty())
        return lt("Enter a password to seal the library.");
    return lt("The passwords do not match.");
}

void QzLibraryCreateView::refresh()
{
    // The password field's parent is its holder, so the holder is the row; the repair box's parent
    // is the form, so the box is the row. Passing the inner field to the layout would not find its
    // row.
    for (const auto &[widget, shown] : std::as_const(m_conditional)) {
        // Fields sit in an indenting holder: the holder is the form's row.
        QWidget *row = widget->parentWidget() != this ? widget->parentWidget() : widget;
        const bool visible = shown();
        m_form->setRowVisible(row, visible);
        widget->setVisible(visible);
    }
    // The meter is updated even while hidden, so it is current when encryption is switched on.
    m_meter->setStrength(m_state.passwordStrength());
    m_meter->setErrorText(mismatchText());
    // Rows that appear make the panel taller rather than squeezing the others.
    if (QWidget *top = window(); top != this && top->isVisible())
        top->adjustSize();
}

} // namespace tavrel::create::ui
