#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::model {
class SettingsSchema;
}

namespace tavrel::settings::ui {

// What the three panes share: the library held weakly, a redraw whenever the
// library's records were saved (by this screen or by sync), and a write into
// the shared settings record that is saved at once.
class SettingsPaneBase : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPaneBase(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);

protected:
    tavrel::model::SettingsSchema *settings() const;
    std::shared_ptr<tavrel::library::LibrarySession> session() const { return m_session.lock(); }
    void write(const std::function<void(tavrel::model::SettingsSchema &)> &change);
    // A text typed into the field goes into its record key by key, as typed,
    // and is saved when the field is left: each save is a transaction file
    // every other installation reads, one for the text and not one per key.
    // The store answers whether it had a record to change.
    void storeTyped(QLineEdit *field, const std::function<bool(const QString &)> &store);
    // A titled group of labelled rows, added to this pane.
    QFormLayout *addSection(const QString &titleKey);
    // A switch storing through set; without get, showing what the caller's
    // own refresher gives it.
    QCheckBox *addSwitch(QFormLayout *section, const QString &labelKey, bool (tavrel::model::SettingsSchema::*get)() const,
                         void (tavrel::model::SettingsSchema::*set)(const bool &));
    virtual void refresh() = 0;
    // Shows the stored text unless the user is typing in the field.
    static void showStored(QLineEdit *field, const QString &stored);
    static void selectData(QComboBox *picker, const QVariant &value);
    QList<std::function<void()>> m_refreshers;

private:
    std::weak_ptr<tavrel::library::LibrarySession> m_session;
};

// The general tab: this installation's name, the library's switches, its
// currency, tax rates and default document kind, the recognition switches
// and the reference counter.
class GeneralSettingsPane : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit GeneralSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);

    QLineEdit *deviceTitleField() const { return m_deviceTitle; }
    QLineEdit *newTaxRateField() const;
    QLineEdit *referenceCounterField() const;
    QComboBox *revisionSafetyPicker() const { return m_revisionSafety; }
    class CurrencySettingsView *currencyView() const { return m_currency; }
    class TaxRatesSettingsView *taxRatesView() const { return m_taxRates; }
    class DoctypeViewSettingsView *doctypeView() const { return m_doctype; }
    class ReferenceSettingsView *referenceView() const { return m_reference; }
    // Asks the person through the library's presenter first.
    void switchRevisionSafety(bool on);

protected:
    void refresh() override;

private:
    QLineEdit *m_deviceTitle;
    QComboBox *m_revisionSafety;
    class CurrencySettingsView *m_currency;
    class TaxRatesSettingsView *m_taxRates;
    class DoctypeViewSettingsView *m_doctype;
    QComboBox *m_pages;
    QComboBox *m_dateFormat;
    class ReferenceSettingsView *m_reference;
};

// The properties tab: the journal, the first day of the financial year and
// the inspector's rows.
class PropertiesSettingsPane : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit PropertiesSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);

    QComboBox *dayPicker() const { return m_day; }
    QComboBox *monthPicker() const { return m_month; }

protected:
    void refresh() override;

private:
    QComboBox *m_significant;
    QComboBox *m_journal;
    QComboBox *m_day;
    QComboBox *m_month;
};

// The banking tab: the debtor of credit transfers. A typed IBAN that is none
// is refused with a note and the stored one shown again.
class SepaSettingsPane : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit SepaSettingsPane(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *ibanField() const { return m_iban; }
    QLineEdit *bicField() const { return m_bic; }
    QLabel *ibanNote() const { return m_ibanNote; }

protected:
    void refresh() override;

private:
    QLineEdit *m_name;
    QLineEdit *m_iban;
    QLineEdit *m_bic;
    QLabel *m_ibanNote;
};

} // namespace tavrel::settings::ui
