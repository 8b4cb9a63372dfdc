#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

#include "uikit/valuetransformer.h"

namespace tavrel::uikit {

// The "value" binding of a field: where the stored value comes from and goes
// to, and the transformer between it and the text.
struct ValueBinding
{
    std::function<QVariant()> get;
    std::function<void(const QVariant &)> set;
    std::shared_ptr<ValueTransformer> transformer;
};

// The editable text field. When editing ends the typed text goes back and
// forth through the binding's transformer, so the field shows the stored
// value in its canonical form ("1.234,5" becomes "1.234,50"). A transformer
// that refuses the typed text leaves the stored value as it was, keeps the
// focus in the field and shows why.
class KVTextField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool refused READ isRefused NOTIFY refusalChanged)

public:
    explicit KVTextField(QWidget *parent = nullptr);

    void bind(ValueBinding binding);
    // A kit transformer by that name is made with the services; a name the
    // application registered keeps its own.
    void bind(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
              const QString &transformerName, const KitServices &services = {});
    void unbind();
    const ValueBinding *binding() const { return m_bound ? &m_binding : nullptr; }
    // Shows the bound value again (after it changed elsewhere).
    void refresh();

    // Ends editing: canonical form, then the stored value. false when the
    // typed text was refused (the stored value is unchanged).
    bool commitEditing();
    bool isRefused() const { return m_refused; }
    QString refusalText() const { return m_refusalText; }

signals:
    void willBecomeFirstResponder(KVTextField *field);
    void didBecomeFirstResponder(KVTextField *field);
    void willResignFirstResponder(KVTextField *field);
    void didResignFirstResponder(KVTextField *field);
    void refusalChanged(bool refused);
    void committed(const QVariant &value);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    virtual void editingDidEnd() {}

private:
    void setRefused(bool refused, const QString &why);

    ValueBinding m_binding;
    bool m_bound = false;
    bool m_refused = false;
    bool m_committing = false;
    bool m_dirty = false;  // text changed since it was shown or committed
    QString m_refusalText;
    QString m_plainToolTip;
};

// A field whose bound value is an IBAN checked by the installed check. It
// restores, after editing, the placeholder it had when it gained the focus
// (the inspector suggests an IBAN in it meanwhile).
class KVIBANTextField : public KVTextField
{
    Q_OBJECT

public:
    explicit KVIBANTextField(QWidget *parent = nullptr);
    // Binds with the IBAN transformer.
    // The services' IBAN check judges typed IBANs; without one every IBAN is
    // refused as unchecked.
    void bindIban(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
                  const KitServices &services);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void editingDidEnd() override;

private:
    QString m_oldPlaceholder;
    bool m_havePlaceholder = false;
};

// An editable combo box over an IBAN field.
class KVIBANComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KVIBANComboBox(QWidget *parent = nullptr);
    KVIBANTextField *ibanField() const;
};

// Multi-line field: Return inserts a line break, Tab ends editing.
class KVTextEditorField : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit KVTextEditorField(QWidget *parent = nullptr);

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// A static label that clicks pass through. The dynamic property "shadow"
// (or "raised") set to true gives it a raised frame.
class KVLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KVLabel(QWidget *parent = nullptr);
    explicit KVLabel(const QString &text, QWidget *parent = nullptr);
    void setStringValue(const QString &text) { setText(text.isNull() ? QString() : text); }

protected:
    bool event(QEvent *event) override;
};

// A field of a locked record: it takes no typing and is drawn in the colours
// of a disabled control, as the locked pop-up buttons beside it are, while
// its text can still be selected and copied. Unlocked it is a plain field
// again, in the colours around it.
void setFieldLocked(QLineEdit *field, bool locked);
void setFieldLocked(QPlainTextEdit *field, bool locked);

// The placeholder the inspector uses to suggest a value; null shows nothing.
void setDynamicPlaceholderString(QLineEdit *field, const QString &text);
void setDynamicPlaceholderString(QComboBox *box, const QString &text);

} // namespace tavrel::uikit
