#pragma once

#include "settings/defaulttemplates.h"
#include "settings/ui/librarysettingspanes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrel::settings::ui {

// The library's currency, shown as its code; it is chosen when the library
// is made and not changed here.
class CurrencySettingsView : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit CurrencySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    QString shownCurrency() const;

protected:
    void refresh() override;

private:
    QLabel *m_code;
};

// The kind new documents start as: expense, income or plain document.
class DoctypeViewSettingsView : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit DoctypeViewSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    QComboBox *picker() const { return m_picker; }

protected:
    void refresh() override;

private:
    QComboBox *m_picker;
};

// The library's tax rates as chips, ascending, each with its remove button,
// and the field a new rate is typed into.
class TaxRatesSettingsView : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit TaxRatesSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    QLineEdit *newTaxRateField() const { return m_newTaxRate; }
    void addTaxRate();

protected:
    void refresh() override;

private:
    QWidget *m_chips;
    QLineEdit *m_newTaxRate;
};

// The reference numbers: the counter, the template with its palette of a
// counter and today's date, its reset, and the number the next confirmed
// document gets.
class ReferenceSettingsView : public SettingsPaneBase
{
    Q_OBJECT

public:
    explicit ReferenceSettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    ~ReferenceSettingsView() override;

    // Counter first, then today's date.
    static QzTemplate referenceSamples();
    QLineEdit *counterField() const { return m_counter; }
    QLineEdit *templateField() const { return m_template; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *nextNumber() const { return m_next; }
    QList<QPushButton *> sampleButtons() const { return m_samples; }
    void doReset();

protected:
    void refresh() override;

private:
    void storeTemplate(const QzTemplate &items);

    QLineEdit *m_counter;
    QLineEdit *m_template;
    QPushButton *m_reset;
    QLabel *m_next;
    QList<QPushButton *> m_samples;
    QzTemplate m_items;
};

} // namespace tavrel::settings::ui
