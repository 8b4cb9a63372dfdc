/*
 * Moves values between a getter and setter pair and editable text, and styles the related fields.
 * In a bound field, refresh brings the value in, and commitEditing takes it out when the focus
 * leaves, on Tab or on Return. Two flags steer this: m_dirty tells whether there is anything to
 * commit, and m_refused keeps a rejected text open for another try. The IBAN field hooks into
 * focus-in and the end of editing to protect its placeholder. The rest are small widgets and
 * helpers for placeholders and locked fields.
 */
#include "uikit/textfields.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QTimer>

#include <exception>

#include "foundation/log.h"
#include "uikit/tabulardigits.h"
#include "uikit/transformers.h"

namespace tavrel::uikit {

KVTextField::KVTextField(QWidget *parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // textChanged also fires when code sets the text, so refresh and commitEditing clear the flag
    // after their own setText.
    connect(this, &QLineEdit::textChanged, this, [this] { m_dirty = true; });
}

void KVTextField::bind(ValueBinding binding)
{
    m_binding = std::move(binding);
    m_bound = true;
    // Amounts, rates and percentages line up digit for digit.
    if (dynamic_cast<const KVDecimalTransformer *>(m_binding.transformer.get()))
        setFont(tabularDigitsFont(font()));
    refresh();
}

void KVTextField::bind(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
                       const QString &transformerName, const KitServices &services)
{
    std::shared_ptr<ValueTransformer> transformer;
    if (!transformerName.isEmpty()) {
        // If neither lookup yields a transformer, the field is bound to plain text: the value is
        // shown as text and the typed text is stored unchanged.
        transformer = ValueTransformer::make(transformerName, services);
        if (!transformer)
            transformer = ValueTransformer::named(transformerName);
    }
    bind(ValueBinding{std::move(get), std::move(set), std::move(transformer)});
}

void KVTextField::unbind()
{
    // Drops the callbacks and whatever they captured. The text stays, and later commits store
    // nothing.
    m_binding = ValueBinding();
    m_bound = false;
}

void KVTextField::refresh()
{
    if (!m_bound || !m_binding.get)
        return;
    const QVariant value = m_binding.get();
    // Replaces the text even if the user has typed something not yet committed, and a refusal is
    // cleared with it.
    setText(m_binding.transformer ? textOf(m_binding.transformer->transformedValue(value)) : textOf(value));
    setRefused(false, QString());
    m_dirty = false;
}

void KVTextField::setRefused(bool refused, const QString &why)
{
    if (refused == m_refused && why == m_refusalText)
        return;
    // The plain tooltip is saved only on the way into refusal. A second refusal for another reason
    // would otherwise save the first reason as the plain tooltip.
    if (refused && !m_refused)
        m_plainToolTip = toolTip();
    m_refused = refused;
    m_refusalText = why;
    setProperty("qzRefused", refused);
    // The frame turns red and the reason is told to the eye and to screen readers.
    setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 2px solid #d0342c; border-radius: 3px; }") : QString());
    setToolTip(refused ? why : m_plainToolTip);
    setAccessibleDescription(refused ? why : QString());
    emit refusalChanged(refused);
}

bool KVTextField::commitEditing()
{
    // A setter or a slot can move the focus and so lead back here; the inner call only reports the
    // current state.
    if (m_committing)
        return !m_refused;
    // An unchanged text is not stored again, but a refused one is judged anew even if untouched.
    // editingDidEnd runs in either case, since subclasses tidy up there.
    if (!m_dirty && !m_refused) {
        editingDidEnd();
        return true;  // nothing typed since the last commit
    }
    m_committing = true;
    bool accepted = true;
    try {
        if (m_bound) {
            const QVariant typed = text();
            if (m_binding.transformer && m_binding.transformer->allowsReverseTransformation()) {
                const std::optional<QVariant> value = m_binding.transformer->reverseTransformedValue(typed);
                if (!value) {
                    accepted = false;
                    setRefused(true, m_binding.transformer->refusalText());
                } else {
                    // The canonical text goes in before the setter runs. If the setter refreshes
                    // the field, the text from the getter is the one that stays.
                    setText(textOf(m_binding.transformer->transformedValue(*value)));
                    if (m_binding.set)
                        m_binding.set(*value);
                    setRefused(false, QString());
                    emit committed(*value);
                }
            } else {
                // Without a transformer, or with one that works in one direction only, the typed
                // text itself is stored.
                if (m_binding.set)
                    m_binding.set(typed);
                emit committed(typed);
            }
        }
    } catch (const std::exception &e) {
        QZ_LOG_ERROR(QStringLiteral("KVTextField commitEditing: %1").arg(QString::fromUtf8(e.what())));
    }
    m_committing = false;
    // A refused text stays marked as changed.
    if (accepted)
        m_dirty = false;
    editingDidEnd();
    return accepted;
}

void KVTextField::focusInEvent(QFocusEvent *event)
{
    emit willBecomeFirstResponder(this);
    QLineEdit::focusInEvent(event);
    emit didBecomeFirstResponder(this);
}

void KVTextField::focusOutEvent(QFocusEvent *event)
{
    // Commits before the signals, so that their receivers find the final text and stored value.
    // For a refused value the focus is taken back in a later turn of the event loop, once the
    // present focus change is complete, and only if the field is still visible.
    const bool accepted = commitEditing();
    emit willResignFirstResponder(this);
    QLineEdit::focusOutEvent(event);
    emit didResignFirstResponder(this);
    // A refused value keeps the focus, unless the window itself went away.
    if (!accepted && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        QTimer::singleShot(0, this, [this] { if (isVisible()) setFocus(Qt::OtherFocusReason); });
}

bool KVTextField::focusNextPrevChild(bool next)
{
    // Returning true tells Qt that the key was dealt with. After an accepted commit the focus
    // moves on and focusOutEvent commits again, which stores nothing because the text is no longer
    // marked as changed.
    if (!commitEditing())
        return true;  // Tab stays in a refused field
    return QLineEdit::focusNextPrevChild(next);
}

void KVTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Comes before the base class, which emits returnPressed, so that its receivers see the
        // committed text.
        commitEditing();
        selectAll();
    }
    QLineEdit::keyPressEvent(event);
}

// --- IBAN ---

KVIBANTextField::KVIBANTextField(QWidget *parent) : KVTextField(parent)
{
    setAccessibleName(tr("IBAN"));
}

void KVIBANTextField::bindIban(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
                               const KitServices &services)
{
    auto transformer = std::make_shared<KVIBANTransformer>();
    transformer->setServices(services);
    bind(ValueBinding{std::move(get), std::move(set), std::move(transformer)});
}

void KVIBANTextField::focusInEvent(QFocusEvent *event)
{
    // Noted before the base class emits willBecomeFirstResponder, as a receiver may put a
    // suggestion in the placeholder.
    m_oldPlaceholder = placeholderText();
    m_havePlaceholder = true;
    KVTextField::focusInEvent(event);
}

void KVIBANTextField::editingDidEnd()
{
    // Return ends up here too, while the field still has the focus. The flag keeps a commit before
    // the first focus from wiping the placeholder.
    if (m_havePlaceholder)
        setPlaceholderText(m_oldPlaceholder);
}

KVIBANComboBox::KVIBANComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setLineEdit(new KVIBANTextField(this));
    // Return would otherwise add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setAccessibleName(tr("IBAN"));
}

KVIBANTextField *KVIBANComboBox::ibanField() const
{
    // Gives null if the box is no longer editable or has been given another kind of line edit.
    return qobject_cast<KVIBANTextField *>(lineEdit());
}

// --- editor and label ---

KVTextEditorField::KVTextEditorField(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
}

void KVTextEditorField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Emitted at each loss of focus, whether or not the text changed, including when the window is
    // deactivated.
    emit editingFinished();
}

KVLabel::KVLabel(QWidget *parent) : KVLabel(QString(), parent) {}

KVLabel::KVLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool KVLabel::event(QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if ((name == "shadow" || name == "raised") && truthOf(property(name.constData())))
            setFrameStyle(QFrame::Panel | QFrame::Raised);
    }
    return QLabel::event(event);
}

void setDynamicPlaceholderString(QLineEdit *field, const QString &text)
{
    if (field)
        field->setPlaceholderText(text.isNull() ? QString() : text);
}

void setDynamicPlaceholderString(QComboBox *box, const QString &text)
{
    if (box)
        box->setPlaceholderText(text.isNull() ? QString() : text);
    // An editable box shows its line edit's placeholder, so both are set.
    if (box && box->lineEdit())
        setDynamicPlaceholderString(box->lineEdit(), text);
}

namespace {

void showLocked(QWidget &field, bool locked)
{
    if (!locked) {
        // Back to the colours it inherits, whatever the appearance now is.
        field.setPalette(QPalette());
        return;
    }
    // Starts from the parent's palette because the field's own may already hold locked colours.
    // The disabled colours are copied into the active and inactive groups, as the field itself
    // stays enabled.
    QPalette palette = field.parentWidget() ? field.parentWidget()->palette() : QApplication::palette(&field);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
            palette.setColor(group, role, palette.color(QPalette::Disabled, role));
    field.setPalette(palette);
}

} // namespace

void setFieldLocked(QLineEdit *field, bool locked)
{
    if (!field)
        return;
    field->setReadOnly(locked);
    showLocked(*field, locked);
}

void setFieldLocked(QPlainTextEdit *field, bool locked)
{
    if (!field)
        return;
    field->setReadOnly(locked);
    showLocked(*field, locked);
}

} // namespace tavrel::uikit
