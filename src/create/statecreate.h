#pragma once

#include "model/records/taxrate.h"

#include <QObject>
#include <QString>

namespace tavrel::create {

// What the create panel was opened for; picks the form's rows and the
// creator that receives the model.
enum class StateCreateMode { create, fake, migrate, duplicate };

// Shortest password a sealed library may be made with. The key of a sealed
// library guards every file for as long as the library is copied around, so
// short passwords are refused outright rather than only shown as weak.
inline constexpr int kMinimumPasswordLength = 10;

// The choices of one opening of the create panel besides place and name.
// Made afresh for every opening (currency and tax rates come from the locale
// each time) and owned by the main thread. Every setter announces
// aboutToChange() before it stores, then the property's own signal.
class StateCreate : public QObject
{
    Q_OBJECT

public:
    explicit StateCreate(QObject *parent = nullptr);

    StateCreateMode mode() const { return m_mode; }
    QString currency() const { return m_currency; }
    tavrel::model::TaxRateTable taxRates() const { return m_taxRates; }
    bool isPackage() const { return m_isPackage; }
    bool openAfter() const { return m_openAfter; }
    bool stripOriginal() const { return m_stripOriginal; }
    bool stripHistory() const { return m_stripHistory; }
    bool repairMode() const { return m_repairMode; }
    bool useEncryption() const { return m_useEncryption; }
    QString password() const { return m_password; }
    QString passwordConfirm() const { return m_passwordConfirm; }
    int fakeCount() const { return m_fakeCount; }

    void setMode(StateCreateMode value);
    void setCurrency(const QString &value);
    void setTaxRates(const tavrel::model::TaxRateTable &value);
    void setIsPackage(bool value);
    void setOpenAfter(bool value);
    void setStripOriginal(bool value);
    void setStripHistory(bool value);
    void setRepairMode(bool value);
    void setUseEncryption(bool value);
    void setPassword(const QString &value);
    void setPasswordConfirm(const QString &value);
    void setFakeCount(int value);

    // Whether the panel may finish: always without encryption; with it, a
    // password of at least kMinimumPasswordLength characters (as the user
    // counts them) that the confirmation repeats exactly.
    bool isPasswordValid() const;
    // True while a password is typed that is too short to be accepted.
    bool isPasswordTooShort() const;
    // 0.0 … 1.0 from an entropy estimate of the password alone (the meter's
    // bar and word); 0.0 for an empty password.
    double passwordStrength() const;

    // The initial values, taken from the current locale.
    static QString localeCurrency();

signals:
    void aboutToChange();
    void modeChanged(tavrel::create::StateCreateMode mode);
    void currencyChanged(const QString &currency);
    void taxRatesChanged();
    void isPackageChanged(bool isPackage);
    void openAfterChanged(bool openAfter);
    void stripOriginalChanged(bool stripOriginal);
    void stripHistoryChanged(bool stripHistory);
    void repairModeChanged(bool repairMode);
    void useEncryptionChanged(bool useEncryption);
    void passwordChanged(const QString &password);
    void passwordConfirmChanged(const QString &passwordConfirm);
    void fakeCountChanged(int fakeCount);

private:
    StateCreateMode m_mode = StateCreateMode::create;
    QString m_currency;
    tavrel::model::TaxRateTable m_taxRates;
    bool m_isPackage = true;
    bool m_openAfter = false;
    bool m_stripOriginal = false;
    bool m_stripHistory = false;
    bool m_repairMode = false;
    bool m_useEncryption = false;
    QString m_password;
    QString m_passwordConfirm;
    int m_fakeCount = 250;
};

// Strength of a password on the meter's scale (see passwordStrength()).
double qzPasswordStrength(const QString &password);
// Characters as the user sees them (a letter with its accents counts once).
int qzPerceivedLength(const QString &text);

} // namespace tavrel::create
