/*
 * Builds two parts of the create form, an editor for tax rates and a password warning, and
 * supplies the currency codes and the rate parser. The editor holds no rates itself: adding or
 * removing one changes a copy of the table and sets it on the StateCreate. The taxRatesChanged
 * signal then runs rebuild, which makes the chips anew and hands them to a FlowRow for wrapping.
 * One input field lives through the rebuilds and moves from chip to chip.
 */
#include "create/ui/createformrows.h"

#include "foundation/helplink.h"
#include "foundation/qzbundle.h"
#include "model/records/taxrate.h"
#include "uikit/localization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel::create::ui {

namespace {

QString lt(const char *text) { return tavrel::uikit::localizedText(QString::fromUtf8(text)); }

// A row of chips that continues on a new line once the width is used up.
class FlowRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Takes over items as children and schedules for deletion the former ones missing from the new
    // list; a widget in both lists is kept. Anything inside a dropped chip is deleted with it, so
    // a widget that is to survive must be given another parent before this call.
    void setItems(const QList<QWidget *> &items)
    {
        for (QWidget *old : std::as_const(m_items))
            if (!items.contains(old)) {
                // Later: the remove button of this very chip may be what asked.
                old->hide();
                old->setParent(nullptr);
                old->deleteLater();
            }
        m_items = items;
        for (QWidget *item : items) {
            item->setParent(this);
            item->show();
        }
        relayout(width());
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(320, place(320, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(width()); }

private:
    void relayout(int width) { place(width, true); }
    // Walks the chips from left to right and returns the height they need, moving them only when
    // move is set; no chips give 0. With a width of 320 and four chips of 100 by 24, three start
    // at x 0, 106 and 212. The fourth would end at 418, so it starts a line at y 30 and the result
    // is 54.
    int place(int width, bool move) const
    {
        const int spacing = 6;
        int x = 0, y = 0, line = 0;
        for (QWidget *item : m_items) {
            const QSize size = item->sizeHint();
            // A chip wider than the row stays where it is when it is the first of its line;
            // without the test for x > 0 it would push itself down by another gap.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + spacing;
                line = 0;
            }
            if (move)
                item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + spacing;
            line = std::max(line, size.height());
        }
        return y + line;
    }
    QList<QWidget *> m_items;
};

// A capsule of grey behind a chip's content.
class Chip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor grey(Qt::gray);
        grey.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        // Half a pixel is taken off each side so that the smoothed edge is not cut at the widget's
        // border. The radius is half the height, which makes the ends round: a chip of 100 by 24
        // gives a box of 99 by 23 with radius 11.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// The rate field: Return adds the typed rate and goes no further. A line
// edit passes Return on to its window, where the panel's default button
// would create the library with the form half filled in.
class RateField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The base class goes first: it emits returnPressed, which runs addTypedRate, and leaves
        // the event ignored. Accepting before this call would be undone by it.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

QToolButton *chipButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

const QStringList &qzCurrencyCodes()
{
    static const QStringList codes = {"ADP", "AED", "AFA", "AFN", "ALK", "ALL", "AMD", "ANG", "AOA", "AOK", "AON", "AOR", "ARA", "ARL", "ARM", "ARP", "ARS", "ATS", "AUD", "AWG", "AZM", "AZN", "BAD", "BAM", "BAN", "BBD", "BDT", "BEC", "BEF", "BEL", "BGL", "BGM", "BGN", "BGO", "BHD", "BIF", "BMD", "BND", "BOB", "BOL", "BOP", "BOV", "BRB", "BRC", "BRE", "BRL", "BRN", "BRR", "BRZ", "BSD", "BTC", "BTN", "BTS", "BUK", "BWP", "BYB", "BYN", "BYR", "BZD", "CAD", "CDF", "CHF", "CHW", "CLE", "CLF", "CLP", "CNH", "CNX", "CNY", "COP", "COU", "CRC", "CSD", "CSK", "CUC", "CUP", "CVE", "CYP", "CZK", "DASH", "DDM", "DEM", "DJF", "DKK", "DOGE", "DOP", "DZD", "EAC", "ECS", "ECV", "EEK", "EGP", "EMC", "EQE", "ERN", "ESA", "ESB", "ESP", "ETB", "ETH", "EUR", "FCT", "FIM", "FJD", "FKP", "FRF", "FTC", "GBP", "GEK", "GEL", "GHC", "GHS", "GIP", "GMD", "GNF", "GNS", "GQE", "GRD", "GTQ", "GWE", "GWP", "GYD", "HKD", "HNL", "HRD", "HRK", "HTG", "HUF", "IDR", "IEP", "ILP", "ILR", "ILS", "INR", "IQD", "IRR", "ISJ", "ISK", "ITL", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRH", "KRO", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LSM", "LTC", "LTL", "LTT", "LUC", "LUF", "LUL", "LVL", "LVR", "LYD", "MAD", "MAF", "MCF", "MDC", "MDL", "MGA", "MGF", "MKD", "MKN", "MLF", "MMK", "MNT", "MOP", "MRO", "MRU", "MTL", "MTP", "MUR", "MVP", "MVR", "MWK", "MXN", "MXP", "MXV", "MYR", "MZE", "MZM", "MZN", "NAD", "NGN", "NIC", "NIO", "NLG", "NMC", "NOK", "NPR", "NVC", "NXT", "NZD", "OMR", "PAB", "PEI", "PEN", "PES", "PGK", "PHP", "PKR", "PLN", "PLZ", "PPC", "PTE", "PYG", "QAR", "RHD", "ROL", "RON", "RSD", "RUB", "RUR", "RWF", "SAR", "SBD", "SCR", "SDD", "SDG", "SDP", "SEK", "SGD", "SHP", "SIT", "SKK", "SLL", "SOS", "SRD", "SRG", "SSP", "STD", "STN", "STR", "SUR", "SVC", "SYP", "SZL", "THB", "TJR", "TJS", "TMM", "TMT", "TND", "TOP", "TPE", "TRL", "TRY", "TTD", "TWD", "TZS", "UAH", "UAK", "UGS", "UGX", "USD", "USN", "USS", "UYI", "UYP", "UYU", "UZS", "VEB", "VEF", "VND", "VNN", "VTC", "VUV", "WST", "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD", "XCD", "XDR", "XEU", "XFO", "XFU", "XMR", "XOF", "XPD", "XPF", "XPM", "XPT", "XRE", "XRP", "XSU", "XTS", "XUA", "XXX", "YDD", "YER", "YUD", "YUM", "YUN", "YUR", "ZAL", "ZAR", "ZMK", "ZMW", "ZRN", "ZRZ", "ZWD", "ZWL", "ZWR"};
    return codes;
}

// Reads the text with a point as decimal mark whatever the user's locale: "19,5" becomes "19.5"
// and "7%" becomes "7". As commas are replaced first, none is taken as a thousands separator:
// "1,000" is read as 1.
std::optional<std::pair<QString, double>> qzParseTaxRateInput(const QString &typed)
{
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = QLocale(QLocale::English, QLocale::UnitedStates).toDouble(text, &ok);
    // Written as a negated range so that a value that is not a number, for which both comparisons
    // are false, is refused too.
    if (!ok || !(value > 0 && value <= 100))
        return std::nullopt;
    // The key comes from the number, not from the typed text, so "7", "7,0" and "7%" end up under
    // one key and cannot make duplicate chips.
    return std::make_pair(tavrel::model::qzTaxPercentText(value), value);
}

TaxRateEditor::TaxRateEditor(StateCreate &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("taxRateEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chips = new FlowRow(this);
    layout->addWidget(m_chips);
    // Made without a parent here; the first rebuild puts it into the chip with the add button.
    m_input = new RateField;
    m_input->setObjectName(QStringLiteral("taxRateInput"));
    m_input->setFrame(false);
    m_input->setPlaceholderText(lt("Add rate"));
    m_input->setFixedWidth(110);
    m_input->setAttribute(Qt::WA_TranslucentBackground);
    m_input->setStyleSheet(QStringLiteral("background: transparent;"));
    connect(m_input, &QLineEdit::returnPressed, this, &TaxRateEditor::addTypedRate);
    connect(&m_state, &StateCreate::taxRatesChanged, this, &TaxRateEditor::rebuild);
    rebuild();
}

void TaxRateEditor::addTypedRate()
{
    const auto parsed = qzParseTaxRateInput(m_input->text());
    // Text that is refused stays in the field so that it can be corrected.
    if (!parsed)
        return;
    tavrel::model::TaxRateTable rates = m_state.taxRates();
    rates[parsed->first] = tavrel::model::TaxRate(parsed->second);
    m_state.setTaxRates(rates);
    m_input->clear();
}

void TaxRateEditor::rebuild()
{
    std::vector<std::pair<QString, double>> entries;
    for (const auto &[key, rate] : m_state.taxRates())
        entries.emplace_back(key, rate.rate);
    // By number, since the keys are text and "10" sorts before "7" there.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    // The field moves into the new row below; the keys typed next (another
    // rate, its Return) go on into it, not to the panel's default button.
    const bool typing = m_input->hasFocus();
    QList<QWidget *> items;
    for (const auto &[key, rate] : entries) {
        auto *chip = new Chip;
        chip->setObjectName(QStringLiteral("taxRateChip"));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(2);
        auto *label = new QLabel(tavrel::model::qzTaxPercentText(rate) + QChar(0x2009) + QLatin1Char('%'), chip);
        row->addWidget(label);
        QToolButton *remove = chipButton(QStringLiteral("\u2715"), chip);
        remove->setObjectName(QStringLiteral("removeTaxRate"));
        remove->setToolTip(lt("Remove rate"));
        row->addWidget(remove);
        // The key is copied into the handler because entries is gone when the button is clicked.
        // The table is read again at that moment, so changes made since the chip was built are
        // kept, and a key already gone changes nothing.
        connect(remove, &QToolButton::clicked, this, [this, key = key] {
            tavrel::model::TaxRateTable rates = m_state.taxRates();
            if (rates.erase(key))
                m_state.setTaxRates(rates);
        });
        items << chip;
    }
    auto *addChip = new Chip;
    auto *row = new QHBoxLayout(addChip);
    row->setContentsMargins(8, 0, 8, 4);
    row->setSpacing(2);
    // Takes the field out of the previous add chip before setItems schedules that chip for
    // deletion; otherwise the field would be deleted along with it and m_input would dangle.
    m_input->setParent(addChip);
    row->addWidget(m_input);
    QToolButton *add = chipButton(QStringLiteral("+"), addChip);
    add->setObjectName(QStringLiteral("addTaxRate"));
    add->setToolTip(lt("Add rate"));
    connect(add, &QToolButton::clicked, this, &TaxRateEditor::addTypedRate);
    row->addWidget(add);
    items << addChip;
    static_cast<FlowRow *>(m_chips)->setItems(items);
    if (typing)
        m_input->setFocus(Qt::OtherFocusReason);
}

// The link handler keeps a reference to links, so links must outlive the box.
PasswordWarningBox::PasswordWarningBox(const tavrel::foundation::QzURLOpener &links, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordWarning"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(22, 22));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *text = new QLabel(lt("Keep your password safe. Without it nobody, not even we, can open the library "
                               "or recover its documents."),
                            this);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    column->addWidget(text);
    // More only where the product's site is named.
    if (const std::optional<QString> site = tavrel::foundation::qzHelpSite()) {
        auto *more = new QLabel(this);
        more->setObjectName(QStringLiteral("passwordLearnMore"));
        // Both texts go in with a single arg call, so a percent sign followed by a digit inside
        // the address is not taken for a place marker.
        more->setText(QStringLiteral("<a href=\"%1/updates-22#encrypt\">%2 \u2197</a>").arg(*site, lt("Learn more")));
        more->setTextFormat(Qt::RichText);
        connect(more, &QLabel::linkActivated, this,
                [&links](const QString &link) { tavrel::foundation::qzOpenURLString(links, link); });
        column->addWidget(more);
    }
    layout->addLayout(column, 1);
}

void PasswordWarningBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(orange);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace tavrel::create::ui
