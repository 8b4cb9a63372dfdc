/*
 * Edits the library's text templates, one row per setting, with a field, a reset button and a
 * preview rendered from a sample. Each edit, whether typed, made on the tokens, picked from the
 * palette or reset, first updates m_templates for its row and then calls store, which writes the
 * serialized template to the shared settings, saves, and redraws the preview. m_templates,
 * m_fields and m_previews are parallel lists indexed by the row in settings(). m_current is the
 * row that palette clicks go to.
 */
#include "settings/ui/templatepane.h"

#include "settings/templatetokens.h"
#include "settings/ui/kvtokensettingsfield.h"

#include "foundation/qzstrings.h"
#include "library/librarysession.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"
#include "uikit/apphelplabel.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavrel::settings::ui {

using tavrel::uikit::localizedText;

namespace {

QzTemplateToken paletteToken(const char *cls, const char *title, const char *key)
{
    return QzTemplateToken{QString::fromLatin1(cls), tavrel::foundation::qzLocalized(QString::fromLatin1(title)),
                           QString::fromLatin1(key), std::nullopt};
}

// One editable row: its label key, the schema's getter and setter for the stored text, and the
// function that supplies the default for a reset.
struct Setting
{
    const char *label;
    QString (tavrel::model::SettingsSchema::*get)() const;
    void (tavrel::model::SettingsSchema::*set)(const QString &);
    QString (*fallback)();
};

// The position in this list is the row number used throughout the pane. The export name has to
// stay first, because refresh renders row 0 as a file path, and settingKeys repeats the same
// order.
const QList<Setting> &settings()
{
    using S = tavrel::model::SettingsSchema;
    static const QList<Setting> all{
        {"Export File Name", &S::sTemplateExport, &S::setSTemplateExport, &qzDefaultTemplateExport},
        {"PDF Top Left", &S::sTemplatePDFTopLeft, &S::setSTemplatePDFTopLeft, &qzDefaultTemplatePDFTopLeft},
        {"PDF Top Right", &S::sTemplatePDFTopRight, &S::setSTemplatePDFTopRight, &qzDefaultTemplatePDFTopRight},
        {"PDF Bottom Left", &S::sTemplatePDFBottomLeft, &S::setSTemplatePDFBottomLeft, &qzDefaultTemplatePDFBottomLeft},
        {"PDF Bottom Right", &S::sTemplatePDFBottomRight, &S::setSTemplatePDFBottomRight, &qzDefaultTemplatePDFBottomRight},
        {"Bank Transfer Reason", &S::sTemplateBankReason, &S::setSTemplateBankReason, &qzDefaultTemplateBankReason},
    };
    return all;
}

} // namespace

// Single spaces separate the tokens, so the 13 tokens make a list of 25 items; callers that want
// only the tokens skip the strings.
QzTemplate templatePalette()
{
    QzTemplate palette;
    for (const QzTemplateToken &token :
         {paletteToken("KVToken", "Reference", "name"), paletteToken("KVToken", "Title", "title"),
          paletteToken("KVTokenDate", "Date", "date"), paletteToken("KVTokenAmount", "Amount", "gross"),
          paletteToken("KVTokenNet", "Net", "qzNet"), paletteToken("KVTokenTax", "Tax", "tax"),
          paletteToken("KVTokenCurrency", "Currency", "currencyCode"), paletteToken("KVToken", "Contact", "contact"),
          paletteToken("KVToken", "Category", "category"), paletteToken("KVTokenTags", "Tags", "tags"),
          paletteToken("KVToken", "Notes", "notes"), paletteToken("KVTokenDate", "Payment Date", "paymentDate"),
          paletteToken("KVTokenUID", "Unique ID", "uid")}) {
        if (!palette.isEmpty())
            palette << QStringLiteral(" ");
        palette << token;
    }
    return palette;
}

// Tokens appear by their display name in braces: the text "Invoice " followed by a token displayed
// as Date gives "Invoice {Date}".
QString templateText(const QzTemplate &items)
{
    QString text;
    for (const QzTemplateItem &item : items) {
        if (const QString *literal = std::get_if<QString>(&item))
            text += *literal;
        else
            text += QLatin1Char('{') + qzTokenDisplayString(std::get<QzTemplateToken>(item)) + QLatin1Char('}');
    }
    return text;
}

// Splits the text at names in braces; a name that no known token displays stays as literal text.
// If Date is known and foo is not, "A {Date} {foo}" becomes three items: "A ", the Date token and
// " {foo}".
QzTemplate templateFromText(const QString &text, const QzTemplate &previous)
{
    // Names are looked up in the old template first, so a token keeps the
    // option the user chose for it.
    QList<QzTemplateToken> known;
    for (const QzTemplate *source : {&previous}) {
        for (const QzTemplateItem &item : *source)
            if (const auto *token = std::get_if<QzTemplateToken>(&item))
                known << *token;
    }
    for (const QzTemplateItem &item : templatePalette())
        if (const auto *token = std::get_if<QzTemplateToken>(&item))
            known << *token;
    // A name may not contain braces itself, so in "{a{Date}" only "{Date}" matches and "{a"
    // remains literal.
    static const QRegularExpression braced(QStringLiteral("\\{([^{}]*)\\}"));
    QzTemplate items;
    qsizetype at = 0;
    const auto literal = [&](const QString &piece) {
        if (piece.isEmpty())
            return;
        // Adjacent literals are joined, so an unknown name does not split the text around it into
        // several items.
        if (!items.isEmpty())
            if (QString *last = std::get_if<QString>(&items.last())) {
                *last += piece;
                return;
            }
        items << piece;
    };
    for (auto it = braced.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        literal(text.mid(at, match.capturedStart() - at));
        const QString name = match.captured(1);
        // The first token with that display name wins, which is why the tokens of previous are
        // listed ahead of the palette's.
        const auto token = std::find_if(known.begin(), known.end(),
                                        [&](const QzTemplateToken &t) { return qzTokenDisplayString(t) == name; });
        if (token != known.end())
            items << *token;
        else
            literal(match.captured(0));
        // Moves past the match whether or not its name was known, since an unknown one has already
        // been added as literal text.
        at = match.capturedEnd();
    }
    literal(text.mid(at));
    return items;
}

QStringList TemplatePane::settingKeys()
{
    return {QStringLiteral("sTemplateExport"),        QStringLiteral("sTemplatePDFTopLeft"),
            QStringLiteral("sTemplatePDFTopRight"),   QStringLiteral("sTemplatePDFBottomLeft"),
            QStringLiteral("sTemplatePDFBottomRight"), QStringLiteral("sTemplateBankReason")};
}

TemplatePane::TemplatePane(std::shared_ptr<tavrel::library::LibrarySession> session,
                           std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent)
    : QWidget(parent), m_session(session), m_links(std::move(links))
{
    setObjectName(QStringLiteral("templatePane"));
    auto *outer = new QVBoxLayout(this);
    auto *body = new QWidget;
    auto *root = new QVBoxLayout(body);
    root->setContentsMargins(0, 0, 0, 0);
    if (m_links) {
        auto *section = new tavrel::uikit::AppHelpSection(localizedText(QStringLiteral("s.tab.templates")),
                                                          QStringLiteral("template"), *m_links);
        section->setObjectName(QStringLiteral("help-template"));
        section->form()->addRow(body);
        outer->addWidget(section);
    } else {
        outer->addWidget(body);
    }
    outer->addStretch(1);
    auto *intro = new QLabel(localizedText(QStringLiteral("s.templateTooltip")));
    intro->setWordWrap(true);
    root->addWidget(intro);

    auto *palette = new QGridLayout;
    int slot = 0;
    for (const QzTemplateItem &item : templatePalette()) {
        const auto *token = std::get_if<QzTemplateToken>(&item);
        if (!token)
            continue;
        auto *button = new KVTokenPaletteButton(*token);
        button->setObjectName(QStringLiteral("token-%1").arg(token->key.value_or(QString())));
        // The lambda needs its own copy, because token points into the temporary palette, which is
        // gone after the loop.
        const QzTemplateToken chosen = *token;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            // The palette takes no focus, so the field was not left: what
            // is typed there has not been taken yet and stays before the token.
            m_templates[m_current] = templateFromText(m_fields[m_current]->text(), m_fields[m_current]->items());
            // The token goes to the end of the template after a space, wherever the cursor stands.
            m_templates[m_current] << QStringLiteral(" ") << chosen;
            m_fields[m_current]->setItems(m_templates[m_current]);
            store(m_current);
        });
        // Five buttons to a line: slot 7 lands in row 1, column 2.
        palette->addWidget(button, slot / 5, slot % 5);
        ++slot;
    }
    root->addLayout(palette);

    auto *grid = new QGridLayout;
    // Without a session or its settings the pane still builds, with every template empty.
    const tavrel::model::SettingsSchema *shared = session ? session->settingsShare() : nullptr;
    for (int row = 0; row < settings().size(); ++row) {
        const Setting &setting = settings()[row];
        // Each setting takes two grid rows, the field above and its preview below: row 2 uses grid
        // rows 4 and 5.
        grid->addWidget(new QLabel(localizedText(QString::fromLatin1(setting.label))), row * 2, 0);
        const QString stored = shared ? (shared->*setting.get)() : QString();
        // Stored text that cannot be unserialized shows as an empty template; the stored value
        // stays untouched until the row is next stored.
        m_templates << qzTemplateUnserialize(stored).value_or(QzTemplate());
        auto *field = new KVTokenSettingsField;
        field->setItems(m_templates.last());
        field->setObjectName(QStringLiteral("template-%1").arg(row));
        connect(field, &QLineEdit::editingFinished, this, [this, row] {
            // Names in braces are read against the field's own tokens first,
            // so a dropped token keeps its option.
            m_templates[row] = templateFromText(m_fields[row]->text(), m_fields[row]->items());
            store(row);
        });
        connect(field, &KVTokenSettingsField::itemsEdited, this, [this, row] {
            m_current = row;
            // The field's items are already tokens here, so they are taken directly instead of
            // being parsed from the text.
            m_templates[row] = m_fields[row]->items();
            store(row);
        });
        connect(field, &QLineEdit::cursorPositionChanged, this, [this, row] { m_current = row; });
        // A click into an empty field leaves its cursor where it was, so
        // the field being edited is also the one that takes the focus.
        connect(qApp, &QApplication::focusChanged, field, [this, field, row](QWidget *, QWidget *now) {
            if (now == field)
                m_current = row;
        });
        m_fields << field;
        grid->addWidget(field, row * 2, 1);
        auto *resetButton = new QPushButton(localizedText(QStringLiteral("Reset")));
        connect(resetButton, &QPushButton::clicked, this, [this, row] { reset(row); });
        grid->addWidget(resetButton, row * 2, 2);
        auto *preview = new QLabel;
        preview->setObjectName(QStringLiteral("preview-%1").arg(row));
        QFont small = preview->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        preview->setFont(small);
        preview->setForegroundRole(QPalette::PlaceholderText);
        m_previews << preview;
        grid->addWidget(preview, row * 2 + 1, 1);
        // Needs this row's entries in m_templates and m_previews, so it comes after both were
        // appended.
        refresh(row);
    }
    root->addLayout(grid);
}

TemplatePane::~TemplatePane()
{
    // The fields are deleted after this pane's lists; a focus change on the
    // way must not reach them.
    for (KVTokenSettingsField *field : m_fields)
        field->disconnect(this);
}

QLineEdit *TemplatePane::field(int row) const
{
    // A row out of range gives null.
    return m_fields.value(row);
}

// Renders the row's template in memory, not the stored one, so m_templates has to be updated
// first. If rendering gives no text, the preview is cleared.
void TemplatePane::refresh(int row)
{
    const MapTokenSubject sample(qzTokenSample());
    const auto text = row == 0 ? qzFilePathForObject(sample, m_templates[row]) : qzStringForObject(sample, m_templates[row]);
    m_previews[row]->setText(text.value_or(QString()));
}

// Expects m_templates[row] to hold the new template already. When the session or its settings are
// gone nothing is saved, but the preview still follows the edit.
void TemplatePane::store(int row)
{
    const auto session = m_session.lock();
    tavrel::model::SettingsSchema *shared = session ? session->settingsShare() : nullptr;
    if (shared) {
        (shared->*settings()[row].set)(qzTemplateSerialize(m_templates[row]));
        session->storeContext()->qzSaveAndHandleError();
    }
    refresh(row);
}

void TemplatePane::reset(int row)
{
    // The default is written out as the setting's new value by store below, rather than the
    // setting being cleared.
    m_templates[row] = qzTemplateUnserialize(settings()[row].fallback()).value_or(QzTemplate());
    // store does not touch the field, so the field has to be given the default here.
    m_fields[row]->setItems(m_templates[row]);
    store(row);
}

} // namespace tavrel::settings::ui
