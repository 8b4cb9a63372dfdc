#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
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
    // The translation of a text made from an interface text with its
    // placeholders (%1 … %9) filled in: the table's text whose fixed parts
    // frame it, filled with the same values; empty when none fits.
    QString translateFilled(const QString &text) const;

private:
    // The position of the form for n among a message's plural forms.
    int pluralForm(int n) const;

    QHash<QString, QHash<QString, QString>> m_table;  // context → source → translation
    QHash<QString, QHash<QString, QStringList>> m_plurals;  // context → source → plural forms
    struct Filled
    {
        QRegularExpression pattern;
        QString lead;       // the text before the first placeholder
        QList<int> places;  // the placeholder of each captured part
        QString translation;
    };
    mutable std::optional<QList<Filled>> m_filled;  // made at the first use
    QString m_language;
};

// Installs the string table for the locale's language (English when there is
// none for it), and Qt's own translations of that language for the texts of
// its dialogs (from the system's Qt translations), replacing those installed
// before. Returns the table's language.
QString installStringTables(const QLocale &locale = QLocale());

// The translation of an interface text, nullopt when the table has none.
std::optional<QString> localizedString(const QString &key);
// The translation with "..." made "…"; the text itself (its "..." kept) when
// there is none; the empty text stays empty.
QString localizedText(const QString &text);
// The translation, or the key itself.
QString localizedStringOrKey(const QString &key);
// The translation of a message that may hold values in the places of an
// interface text's placeholders ("Synced 3 changes" from "Synced %1
// changes"); the message itself when the table has none.
QString localizedMessage(const QString &message);
// The form of a counted text (a message with plural forms, its "%n" the
// count) that fits n in the table's language; the key with its "%n" filled
// in when the table has none.
QString localizedCount(const QString &key, int n);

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
