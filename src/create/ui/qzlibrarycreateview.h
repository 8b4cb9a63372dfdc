#pragma once

#include "create/statecreate.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::create::ui {

class PasswordStrengthMeter;
class PasswordWarningBox;
class TaxRateEditor;

// The create form: the rows of the model's mode, each editing the model in
// place; rows come and go with the mode, the copy switches and encryption.
class QzLibraryCreateView : public QWidget
{
    Q_OBJECT

public:
    // Its help links open through links, which outlives the form.
    QzLibraryCreateView(StateCreate &state, const tavrel::foundation::QzURLOpener &links, QWidget *parent = nullptr);

    StateCreate &state() const { return m_state; }
    // The mismatch text the meter shows: both fields filled in and different.
    std::optional<QString> mismatchText() const;
    // Why the panel may not finish, for its message; nothing when it may.
    std::optional<QString> passwordProblem() const;

    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmField() const { return m_confirm; }
    PasswordStrengthMeter *meter() const { return m_meter; }
    TaxRateEditor *taxRateEditor() const { return m_taxRates; }

private:
    void refresh();
    void addRow(const QString &label, const char *anchor, QWidget *control, bool indent = false);
    QWidget *indented(QWidget *widget);

    StateCreate &m_state;
    const tavrel::foundation::QzURLOpener &m_links;
    QFormLayout *m_form = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_currency = nullptr;
    TaxRateEditor *m_taxRates = nullptr;
    QSpinBox *m_fakeCount = nullptr;
    QCheckBox *m_stripHistory = nullptr;
    QCheckBox *m_stripOriginal = nullptr;
    QCheckBox *m_repair = nullptr;
    QCheckBox *m_openAfter = nullptr;
    QCheckBox *m_encryption = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    PasswordStrengthMeter *m_meter = nullptr;
    PasswordWarningBox *m_warning = nullptr;
    QList<std::pair<QWidget *, std::function<bool()>>> m_conditional;
};

} // namespace tavrel::create::ui
