/*
 * Holds the create panel's choices and judges the password typed there. Setters store a value
 * between two signals, aboutToChange() before and the property's own after, so a listener can
 * still read the old value at the first. Acceptance depends on length and a matching confirmation,
 * while the strength estimate is a separate figure that does not enter into it.
 */
#include "create/statecreate.h"

#include "settings/taxratedefaults.h"

#include <zxcvbn.h>

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrel::create {

namespace {

// Estimated bits at which the meter is full. A sealed library's files can be
// attacked offline for as long as copies exist, so "strong" (three quarters
// of the bar) asks for about 60 bits: several unrelated words, or a long
// random text; a dictionary word with digits and a mark stays "fair".
constexpr double kFullStrengthBits = 80.0;

// There is no comparison with the old value: setting the same value again emits both signals
// again. This form serves signals that take their argument by value, assignRef those that take a
// const reference.
template<typename T>
void assign(StateCreate &model, T &field, const T &value, void (StateCreate::*changed)(T))
{
    emit model.aboutToChange();
    field = value;
    emit(model.*changed)(value);
}

template<typename T>
void assignRef(StateCreate &model, T &field, const T &value, void (StateCreate::*changed)(const T &))
{
    emit model.aboutToChange();
    field = value;
    emit(model.*changed)(value);
}

} // namespace

StateCreate::StateCreate(QObject *parent)
    : QObject(parent), m_currency(localeCurrency()),
      m_taxRates(tavrel::settings::qzDefaultTaxRatesForCurrentRegion())
{
}

QString StateCreate::localeCurrency()
{
    // A locale without a country, such as the C locale, has no currency code, hence the fallback.
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

void StateCreate::setMode(StateCreateMode value) { assign(*this, m_mode, value, &StateCreate::modeChanged); }
void StateCreate::setCurrency(const QString &value)
{
    assignRef(*this, m_currency, value, &StateCreate::currencyChanged);
}
void StateCreate::setTaxRates(const tavrel::model::TaxRateTable &value)
{
    // Written out because taxRatesChanged carries no value and so fits neither helper; listeners
    // read taxRates() instead.
    emit aboutToChange();
    m_taxRates = value;
    emit taxRatesChanged();
}
void StateCreate::setIsPackage(bool value) { assign(*this, m_isPackage, value, &StateCreate::isPackageChanged); }
void StateCreate::setOpenAfter(bool value) { assign(*this, m_openAfter, value, &StateCreate::openAfterChanged); }
void StateCreate::setStripOriginal(bool value)
{
    assign(*this, m_stripOriginal, value, &StateCreate::stripOriginalChanged);
}
void StateCreate::setStripHistory(bool value)
{
    assign(*this, m_stripHistory, value, &StateCreate::stripHistoryChanged);
}
void StateCreate::setRepairMode(bool value) { assign(*this, m_repairMode, value, &StateCreate::repairModeChanged); }
void StateCreate::setUseEncryption(bool value)
{
    assign(*this, m_useEncryption, value, &StateCreate::useEncryptionChanged);
}
void StateCreate::setPassword(const QString &value)
{
    assignRef(*this, m_password, value, &StateCreate::passwordChanged);
}
void StateCreate::setPasswordConfirm(const QString &value)
{
    assignRef(*this, m_passwordConfirm, value, &StateCreate::passwordConfirmChanged);
}
void StateCreate::setFakeCount(int value) { assign(*this, m_fakeCount, value, &StateCreate::fakeCountChanged); }

bool StateCreate::isPasswordValid() const
{
    if (!m_useEncryption)
        return true;
    // The empty password needs its own test, since isPasswordTooShort() answers false for it to
    // keep an untouched field free of a complaint.
    if (m_password.isEmpty() || isPasswordTooShort())
        return false;
    return m_password == m_passwordConfirm;
}

bool StateCreate::isPasswordTooShort() const
{
    return !m_password.isEmpty() && qzPerceivedLength(m_password) < kMinimumPasswordLength;
}

double StateCreate::passwordStrength() const { return qzPasswordStrength(m_password); }

int qzPerceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end. "abc" stops at 1, 2 and 3, giving 3; an
    // "e" followed by a combining accent is one stop, giving 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

double qzPasswordStrength(const QString &password)
{
    if (password.isEmpty())
        return 0.0;
    const QByteArray utf8 = password.toUtf8();
    const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
    // An estimate of 40 bits gives 0.5 and 100 bits are cut to 1.0, so the meter cannot overrun.
    return std::clamp(bits / kFullStrengthBits, 0.0, 1.0);
}

} // namespace tavrel::create
