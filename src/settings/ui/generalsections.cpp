/*
 * Builds the panes for a library's currency, default document kind, tax rates and reference
 * numbers. Each constructor lays out its widgets and ends with refresh(), which copies the
 * settings into them. Changes go the other way: the document kind and the reference numbers are
 * stored through write(), the tax rates through a TaxRatesModel followed by a save. The tax and
 * reference panes then refresh again, so that they show what was really stored. The reference pane
 * also keeps the parsed template in m_items, against which typed text is matched to find its
 * tokens.
 */
#include "settings/ui/generalsections.h"

#include "settings/librarysettingsedits.h"
#include "settings/taxratesmodel.h"
#include "settings/ui/templatepane.h"

#include "foundation/qzstrings.h"
#include "library/librarysession.h"
#include "library/sessionviews.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "uikit/localization.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::settings::ui {

using tavrel::model::SettingsSchema;
using tavrel::uikit::localizedText;

namespace {

QString text(const char *key) { return localizedText(QString::fromLatin1(key)); }

// The stored values of the default document kind: expense, income, plain
// document, as the record model knows them.
const char *const kDoctypes[] = {"10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5", "00c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5",
                                 "d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"};

// Turns a stored kind back into the picker's index. A value that matches neither of the two
// strings tested gives 0, the expense, so a record with no kind or an unknown one still shows a
// valid entry.
int doctypeIndex(const QString &stored)
{
    if (stored == QLatin1String(kDoctypes[2]))
        return 2;
    if (stored == QLatin1String(kDoctypes[1]))
        return 1;
    return 0;
}

QHBoxLayout *row(QWidget *owner)
{
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    // The cast is unchecked: the owner must already have a QVBoxLayout. Adding the line to that
    // layout means that widgets put into it later become children of the owner and are deleted
    // with it.
    static_cast<QVBoxLayout *>(owner->layout())->addLayout(line);
    return line;
}

QzTemplateToken sampleToken(const char *cls, const char *title, const char *key)
{
    // The title is localized once, here, and becomes the button's label; class and key are the
    // same in every language.
    return QzTemplateToken{QString::fromLatin1(cls), tavrel::foundation::qzLocalized(QString::fromLatin1(title)),
                           QString::fromLatin1(key), std::nullopt};
}

} // namespace

CurrencySettingsView::CurrencySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_code(new QLabel)
{
    setObjectName(QStringLiteral("currencySettings"));
    layout()->setContentsMargins(0, 0, 0, 0);
    m_code->setObjectName(QStringLiteral("currencyCode"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout()->addWidget(m_code);
    // A virtual function called from a constructor runs this class's own version, so the label it
    // fills has to exist by now.
    refresh();
}

QString CurrencySettingsView::shownCurrency() const { return m_code->text(); }

void CurrencySettingsView::refresh()
{
    m_code->setText(tavrel::model::qzLibraryDefaultCurrency(settings()));
}

DoctypeViewSettingsView::DoctypeViewSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_picker(new QComboBox)
{
    setObjectName(QStringLiteral("doctypeSettings"));
    layout()->setContentsMargins(0, 0, 0, 0);
    m_picker->setObjectName(QStringLiteral("defaultDoctype"));
    // The entries must keep the order of kDoctypes, because the handler uses the picker's index
    // directly as an array index. Choosing the second entry stores kDoctypes[1], for which
    // doctypeIndex() gives 1 again.
    for (const char *key : {"s.doctype.expense", "s.doctype.income", "s.doctype.document"})
        m_picker->addItem(text(key));
    layout()->addWidget(m_picker);
    layout()->setAlignment(m_picker, Qt::AlignLeft);
    // The expense is written as such, not as no choice.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        write([&](SettingsSchema &s) { s.setSDefaultDoctype(QString::fromLatin1(kDoctypes[index])); });
    });
    refresh();
}

void DoctypeViewSettingsView::refresh()
{
    if (const SettingsSchema *s = settings()) {
        // Setting the index does not emit activated, so nothing is written back from here. The
        // blocker also keeps currentIndexChanged from reaching anyone connected through the public
        // picker().
        const QSignalBlocker quiet(m_picker);
        m_picker->setCurrentIndex(doctypeIndex(s->sDefaultDoctype()));
    }
}

TaxRatesSettingsView::TaxRatesSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_chips(new QWidget), m_newTaxRate(new QLineEdit)
{
    setObjectName(QStringLiteral("taxRatesSettings"));
    layout()->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *line = row(this);
    m_chips->setLayout(new QHBoxLayout);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_chips);
    m_newTaxRate->setObjectName(QStringLiteral("newTaxRate"));
    m_newTaxRate->setPlaceholderText(text("s.taxRatesPlaceholder"));
    m_newTaxRate->setMaximumWidth(120);
    line->addWidget(m_newTaxRate);
    auto *add = new QToolButton;
    add->setText(QStringLiteral("+"));
    line->addWidget(add);
    line->addStretch();
    connect(add, &QToolButton::clicked, this, &TaxRatesSettingsView::addTaxRate);
    connect(m_newTaxRate, &QLineEdit::returnPressed, this, &TaxRatesSettingsView::addTaxRate);
    refresh();
}

// Reached from the + button and from Return alike. If the model refuses the text, nothing is saved
// and the text stays in the field to be corrected. Otherwise the chips are rebuilt as a whole,
// which puts the new rate in its place among them.
void TaxRatesSettingsView::addTaxRate()
{
    TaxRatesModel model(settings());
    model.newTaxRate = m_newTaxRate->text();
    if (!model.addTaxRate())
        return;
    m_newTaxRate->clear();
    this->session()->storeContext()->qzSaveAndHandleError();
    refresh();
}

void TaxRatesSettingsView::refresh()
{
    QLayout *chips = m_chips->layout();
    // Later, not now: the chip whose button removed its rate is still
    // delivering that click.
    while (QLayoutItem *item = chips->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Hidden at once, because deleteLater() acts only when control is back in the event
            // loop; until then the old chips would stand beside the new ones.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that item does not delete the widget
        // it refers to, so the two are disposed of separately.
        delete item;
    }
    for (const auto &[key, rate] : TaxRatesModel(settings()).rates()) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("taxRate-") + key);
        chip->setText(qzTaxRateChipText(rate.rate) + QStringLiteral("  ×"));
        chip->setToolTip(text("s.taxRateRemove"));
        // The key is captured by copy, since the click comes long after this loop has ended, and a
        // new model is made from the settings of that moment. The refresh comes last because it
        // discards the chip being clicked.
        connect(chip, &QToolButton::clicked, this, [this, key] {
            TaxRatesModel(settings()).removeTaxRate(key);
            this->session()->storeContext()->qzSaveAndHandleError();
            refresh();
        });
        chips->addWidget(chip);
        // A child added to a parent that is already on screen does not appear at once by itself;
        // while the parent is hidden, this only lets the chip appear together with it.
        chip->setVisible(true);
    }
}

QzTemplate ReferenceSettingsView::referenceSamples()
{
    return {sampleToken("KVTokenCounter", "Counter", "counter"), sampleToken("KVTokenDate", "Current Date", "today")};
}

ReferenceSettingsView::ReferenceSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : SettingsPaneBase(session, parent), m_counter(new QLineEdit), m_template(new QLineEdit),
      m_reset(new QPushButton(text("Reset"))), m_next(new QLabel)
{
    setObjectName(QStringLiteral("referenceSettings"));
    layout()->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *counterRow = row(this);
    counterRow->addWidget(new QLabel(text("s.referenceCountLabel")));
    m_counter->setObjectName(QStringLiteral("referenceCounter"));
    m_counter->setMaximumWidth(160);
    counterRow->addWidget(m_counter);
    counterRow->addStretch();
    // The counter is taken when the field is left, as a whole: stored key by
    // key, a slip after the first digit ("1.500") would leave a counter of 1.
    // A text that is no number is not stored, so that reference numbers
    // already given are not given again.
    connect(m_counter, &QLineEdit::editingFinished, this, [this] {
        // The signal comes on Return and on loss of focus, even when nothing was typed. Comparing
        // with the stored number keeps a mere visit to the field from writing the record.
        SettingsSchema *s = settings();
        if (!s || m_counter->text() == QString::number(s->sReferenceCounter()))
            return;
        // Stays false unless the write runs and the setter accepts the text, so both failures end
        // in the refusal tooltip.
        bool taken = false;
        write([&](SettingsSchema &record) { taken = qzSetTypedReferenceCounter(record, m_counter->text()); });
        m_counter->setToolTip(taken ? QString() : text("s.referenceCountRefused"));
        // Set directly because after Return the field still has the focus, and a refresh leaves
        // the text of a focused field alone. With 41 stored, typing "abc" is refused and the field
        // goes back to 41.
        m_counter->setText(QString::number(s->sReferenceCounter()));
        refresh();
    });

    QHBoxLayout *templateRow = row(this);
    m_template->setObjectName(QStringLiteral("referenceTemplate"));
    m_template->setToolTip(text("s.templateTooltip"));
    templateRow->addWidget(m_template, 1);
    m_reset->setObjectName(QStringLiteral("referenceReset"));
    templateRow->addWidget(m_reset);
    connect(m_reset, &QPushButton::clicked, this, &ReferenceSettingsView::doReset);
    connect(m_template, &QLineEdit::editingFinished, this, [this] {
        // The template's own tokens come first, then the palette's, so a token's name typed by
        // hand can be recognised even if the template does not hold that token yet.
        QzTemplate known = m_items;
        known << referenceSamples();
        storeTemplate(templateFromText(m_template->text(), known));
    });

    QHBoxLayout *samplesRow = row(this);
    for (const QzTemplateItem &item : referenceSamples()) {
        const QzTemplateToken token = std::get<QzTemplateToken>(item);
        auto *button = new QPushButton(token.title.value_or(QString()));
        button->setObjectName(QStringLiteral("sample-") + token.key.value_or(QString()));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, token] {
            // The sample takes no focus, so the field was not left: what is
            // typed there has not been taken yet and stays before the token.
            QzTemplate known = m_items;
            known << referenceSamples();
            QzTemplate items = templateFromText(m_template->text(), known);
            // With "INV" in the field, a click on the counter gives "INV", a space and the counter
            // token; in an empty field the token stands alone.
            if (!items.isEmpty())
                items << QStringLiteral(" ");
            items << token;
            storeTemplate(items);
            // The field still has the focus, so the refresh left its text:
            // leaving it would store that text without the token.
            m_template->setText(templateText(m_items));
        });
        samplesRow->addWidget(button);
        m_samples << button;
    }
    samplesRow->addStretch();
    m_next->setObjectName(QStringLiteral("nextReferenceNumber"));
    m_next->setForegroundRole(QPalette::PlaceholderText);
    layout()->addWidget(m_next);
    // The next number can change without any edit in this pane, so the session's views announce
    // it. Using this as the context ends the connection together with the view.
    if (session)
        connect(&session->views(), &tavrel::library::SessionViews::nextReferenceNumberChanged, this, [this] { refresh(); });
    refresh();
}

ReferenceSettingsView::~ReferenceSettingsView()
{
    // The fields are deleted after this view's members; a focused field
    // losing its focus on the way must not reach them.
    m_counter->disconnect(this);
    // Disconnecting by receiver removes the lambdas too, because this is their context object.
    // Otherwise they would stay connected until the QObject destructor, when m_items is already
    // gone.
    m_template->disconnect(this);
}

// Typed templates and sample clicks both end here. The refresh reads the record back, so
// afterwards m_items holds the stored template, not simply the list passed in.
void ReferenceSettingsView::storeTemplate(const QzTemplate &items)
{
    write([&](SettingsSchema &s) { s.setSTemplateReference(qzTemplateSerialize(items)); });
    refresh();
}

// Writes the default template as an explicit value and leaves the counter alone. Without a
// session, its store context or a settings record nothing is written.
void ReferenceSettingsView::doReset()
{
    const auto held = session();
    if (!held || !held->storeContext() || !settings())
        return;
    write([](SettingsSchema &s) { s.setSTemplateReference(qzDefaultTemplateReference()); });
    refresh();
}

void ReferenceSettingsView::refresh()
{
    const auto held = session();
    const SettingsSchema *s = settings();
    if (!s)
        return;
    showStored(m_counter, QString::number(s->sReferenceCounter()));
    // Replaced before the field is filled, since the field's text is later parsed against these
    // items. A stored template that cannot be read counts as empty here, but the record itself is
    // not changed by that.
    m_items = qzTemplateUnserialize(s->sTemplateReference()).value_or(QzTemplate());
    showStored(m_template, templateText(m_items));
    // Asked of the session, not put together here from counter and template. An empty answer is
    // shown as a text of its own, so the label is not left blank.
    const QString next = held->nextReferenceNumber();
    m_next->setText(next.isEmpty() ? text("s.referenceNextNone") : text("s.referenceNext").arg(next));
}

} // namespace tavrel::settings::ui
