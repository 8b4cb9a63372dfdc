#pragma once

#include "settings/defaulttemplates.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::settings::ui {

// The palette a template is made from: 13 tokens without options.
QzTemplate templatePalette();

// A template as one editable text: literal text as it is, each token as
// its display string in braces ("{Date} - {Contact}"); and back, where a
// braced name that is no token of the palette or of the old template stays
// literal text.
QString templateText(const QzTemplate &items);
QzTemplate templateFromText(const QString &text, const QzTemplate &previous);

class KVTokenSettingsField;

// The templates of a library's export names, PDF corner stamps and bank
// transfer reason: one row each with its token field, a preview for sample
// values and a reset to the default; a palette of tokens that a click adds
// to the row being edited and a drag places anywhere. Edits are stored in
// the library's shared settings record at once. With links, the pane is a
// section whose title opens its page of the help.
class TemplatePane : public QWidget
{
    Q_OBJECT

public:
    explicit TemplatePane(std::shared_ptr<tavrel::library::LibrarySession> session,
                          std::shared_ptr<const tavrel::foundation::QzURLOpener> links = {}, QWidget *parent = nullptr);
    ~TemplatePane() override;

    QLineEdit *field(int row) const;
    KVTokenSettingsField *tokenField(int row) const { return m_fields.value(row); }
    // The six templates in the order of the rows.
    static QStringList settingKeys();

private:
    void store(int row);
    void reset(int row);
    void refresh(int row);

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_links;
    QList<KVTokenSettingsField *> m_fields;
    QList<QLabel *> m_previews;
    QList<QzTemplate> m_templates;
    int m_current = 0;
};

} // namespace tavrel::settings::ui
