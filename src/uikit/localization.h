#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

#include <optional>

namespace tavrel::uikit {

// A string table in Qt's translation source format (.ts), read from the
// library's resources. Keys without a translation give an empty text, as
// QTranslator does, so that a missing entry can be told from one equal to
// its key. A key missing in the asked context is looked up in "Tavrel",
// the context of the interface texts.
class TsTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit TsTranslator(QObject *parent = nullptr);
    bool loadTable(const QString &path);
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_table.isEmpty(); }
    QString tableLanguage() const { return m_language; }

private:
    QHash<QString, QHash<QString, QString>> m_table;  // context → source → translation
    QString m_language;
};

// Installs the string table for the locale's language (English when there is
// none for it), replacing one installed before. Returns the table's language.
QString installStringTables(const QLocale &locale = QLocale());

// The translation of an interface text, nullopt when the table has none.
std::optional<QString> localizedString(const QString &key);
// The translation with "..." made "…"; the text itself (its "..." kept) when
// there is none; the empty text stays empty.
QString localizedText(const QString &text);
// The translation, or the key itself.
QString localizedStringOrKey(const QString &key);

// Widgets of the kit with texts of their own implement this; the walker
// calls it in place of its generic rules.
class Localizable
{
public:
    virtual ~Localizable() = default;
    virtual void localize() = 0;
};

// Replaces the visible texts of a loaded interface by their translations:
// window titles, tool tips, labels, button titles (not of icon-only buttons),
// placeholders, group box and tab titles, menus, toolbars, combo box items,
// header menus, and so on down the tree.
void localize(QObject *object);

// Setting the dynamic property "localizeName" on any widget or menu (to any
// value) localises it; reading it back gives nothing. Installed once.
void installLocalizeNameHandler();

} // namespace tavrel::uikit
