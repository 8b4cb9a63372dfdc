#pragma once

#include "create/statecreate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

// Every currency code the form offers, in alphabetical order (retired codes
// included: a library may have been kept in one for years).
const QStringList &qzCurrencyCodes();

// The key a typed tax rate is stored under and the rate, or nothing for text
// that is no rate above 0 and at most 100 ("19,5" and "7%" are taken).
std::optional<std::pair<QString, double>> qzParseTaxRateInput(const QString &typed);

// The rates of the table as chips, lowest rate first, each with a remove
// button, then a field and button to add a rate.
class TaxRateEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TaxRateEditor(StateCreate &state, QWidget *parent = nullptr);
    QLineEdit *input() const { return m_input; }
    // Runs the add action on the typed text.
    void addTypedRate();

private:
    void rebuild();
    StateCreate &m_state;
    QWidget *m_chips = nullptr;
    QLineEdit *m_input = nullptr;
};

// Orange box below the password fields: a lost password cannot be recovered.
class PasswordWarningBox : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordWarningBox(const tavrel::foundation::QzURLOpener &links, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrel::create::ui
