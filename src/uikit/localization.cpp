/*
 * Loads the application's string tables, looks texts up in them and rewrites the texts of live
 * widgets, menus and actions. installStringTables() puts one TsTranslator behind both Qt's own
 * translation calls and the lookups here; before it runs, localizedString() finds nothing, and
 * localizedText() and localizedMessage() return their input. localize() usually takes the current
 * text as the key and stores the answer in its place, so a text without an entry stays as it was.
 * It walks down the widget tree, and a Localizable object on the way takes over its own part.
 */
#include "uikit/localization.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDynamicPropertyChangeEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

#include <algorithm>

#include "foundation/log.h"
#include "uikit/tableview.h"

namespace tavrel::uikit {

namespace {

const char *const kInterfaceContext = "Tavrel";

QPointer<TsTranslator> &installedTable()
{
    static QPointer<TsTranslator> table;
    return table;
}

QPointer<QTranslator> &installedQtTable()
{
    static QPointer<QTranslator> table;
    return table;
}

} // namespace

TsTranslator::TsTranslator(QObject *parent) : QTranslator(parent) {}

bool TsTranslator::loadTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"TS") {
            m_language = xml.attributes().value(QStringLiteral("language")).toString();
        } else if (name == u"context") {
            context.clear();
        } else if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
        } else if (name == u"source") {
            source = xml.readElementText();
        } else if (name == u"translation") {
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            if (numerus) {
                // One form per plural class of the language, in the order
                // of its rule (see pluralForm()).
                QStringList forms;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"numerusform")
                        forms << xml.readElementText();
                    else
                        xml.skipCurrentElement();
                }
                // Empty forms go, so fewer than the usual number may be stored; translate() limits
                // its index for that.
                forms.removeAll(QString());
                if (!unfinished && !forms.isEmpty())
                    m_plurals[context].insert(source, forms);
                continue;
            }
            const QString text = xml.readElementText();
            // Unfinished and empty translations are left out, so a lookup can go on to the
            // interface context or end at the source text.
            if (!unfinished && !text.isEmpty())
                m_table[context].insert(source, text);
        }
    }
    if (xml.hasError()) {
        QZ_LOG_WARNING(QStringLiteral("#uikit String table %1 unreadable: %2").arg(path, xml.errorString()));
        return false;
    }
    return true;
}

int TsTranslator::pluralForm(int n) const
{
    // The two classes of English and German (and of the other Germanic
    // languages): one, and everything else, zero included.
    return n == 1 ? 0 : 1;
}

// Counted texts are tried first, in the caller's context and then the interface one; a negative n
// means no count. Plain texts follow in the same order. A null string at the end tells Qt to ask
// the next translator and finally use the source text.
QString TsTranslator::translate(const char *context, const char *sourceText, const char *, int n) const
{
    const QString source = QString::fromUtf8(sourceText);
    const QString ctx = QString::fromUtf8(context);
    if (n >= 0) {
        for (const QString &where : {ctx, QString::fromLatin1(kInterfaceContext)}) {
            const auto forms = m_plurals.value(where).value(source);
            if (!forms.isEmpty())
                return forms.value(std::min<qsizetype>(pluralForm(n), forms.size() - 1));
        }
    }
    auto it = m_table.constFind(ctx);
    if (it != m_table.cend()) {
        auto t = it->constFind(source);
        if (t != it->cend())
            return *t;
    }
    if (ctx != QLatin1String(kInterfaceContext)) {
        auto fallback = m_table.constFind(QString::fromLatin1(kInterfaceContext));
        if (fallback != m_table.cend())
            return fallback->value(source);
    }
    return QString();
}

// Translates a message whose placeholders were already filled in. A key with placeholders becomes
// a pattern: "Read %1 of %2" turns in effect into "^Read (.*?) of (.*?)$", and "Read 3 of 8" then
// gives 3 and 8 for the translation. The patterns are built on the first call and kept;
// loadTable() does not reset them, so load before calling.
QString TsTranslator::translateFilled(const QString &text) const
{
    if (!m_filled) {
        static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
        QList<Filled> filled;
        const QHash<QString, QString> interface = m_table.value(QString::fromLatin1(kInterfaceContext));
        for (auto it = interface.cbegin(); it != interface.cend(); ++it) {
            if (!it.key().contains(placeholder))
                continue;
            Filled entry;
            QString pattern = QStringLiteral("^");
            qsizetype at = 0;
            for (auto match = placeholder.globalMatch(it.key()); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                if (entry.places.isEmpty())
                    entry.lead = it.key().left(found.capturedStart());
                pattern += QRegularExpression::escape(it.key().mid(at, found.capturedStart() - at)) + QStringLiteral("(.*?)");
                entry.places << found.captured(1).toInt();
                at = found.capturedEnd();
            }
            pattern += QRegularExpression::escape(it.key().mid(at)) + QStringLiteral("$");
            // A filled-in value may contain line breaks, which a dot would not match otherwise.
            entry.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
            entry.translation = it.value();
            filled << entry;
        }
        // The text with the most fixed words first: "… = none" before "… = %4".
        std::sort(filled.begin(), filled.end(), [](const Filled &a, const Filled &b) {
            // Each placeholder put the five characters of "(.*?)" into the pattern; without them
            // the size roughly measures the fixed text.
            return a.pattern.pattern().size() - a.places.size() * 5 > b.pattern.pattern().size() - b.places.size() * 5;
        });
        m_filled = filled;
    }
    for (const Filled &entry : *m_filled) {
        // Each line of the user's log is tried against every text: most
        // are told apart by their first words without a match.
        if (!text.startsWith(entry.lead))
            continue;
        const QRegularExpressionMatch match = entry.pattern.match(text);
        if (!match.hasMatch())
            continue;
        // The places hold the placeholder numbers in the key's order, and capture i + 1 belongs to
        // place i, so the translation may use them in another order.
        QString out = entry.translation;
        for (qsizetype i = entry.places.size(); i-- > 0;)
            out.replace(QLatin1Char('%') + QString::number(entry.places[i]), match.captured(int(i) + 1));
        return out;
    }
    return {};
}

QString installStringTables(const QLocale &locale)
{
    auto *table = new TsTranslator(QCoreApplication::instance());
    // The language part alone: "de_DE" gives "de".
    QString language = locale.name().section(u'_', 0, 0);
    if (!table->loadTable(QStringLiteral(":/translations/tavrel_%1.ts").arg(language))) {
        language = QStringLiteral("en");
        table->loadTable(QStringLiteral(":/translations/tavrel_en.ts"));
    }
    if (QPointer<TsTranslator> &old = installedTable()) {
        QCoreApplication::removeTranslator(old);
        old->deleteLater();
    }
    // Done before the test for English, so a change from German to English also removes Qt's
    // German texts.
    if (QPointer<QTranslator> &old = installedQtTable()) {
        QCoreApplication::removeTranslator(old);
        old->deleteLater();
    }
    // Qt's dialogs (file dialogs, message box buttons, the text fields'
    // menus) speak the same language; English needs no table.
    if (language != QLatin1String("en")) {
        auto *qt = new QTranslator(QCoreApplication::instance());
        if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            installedQtTable() = qt;
            QCoreApplication::installTranslator(qt);
        } else {
            QZ_LOG_WARNING(QStringLiteral("#uikit No Qt translations for %1 in %2")
                               .arg(language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
            delete qt;
        }
    }
    // Recorded before installing, since installTranslator() can send a language change whose
    // handlers look strings up. Installed last, because Qt asks the newest translator first.
    installedTable() = table;
    QCoreApplication::installTranslator(table);
    return language;
}

// nullopt stands for no table, no entry or an empty one, so callers can choose their own fallback.
std::optional<QString> localizedString(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const TsTranslator *table = installedTable();
    if (!table)
        return std::nullopt;
    const QString t = table->translate(kInterfaceContext, key.toUtf8().constData());
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString localizedText(const QString &text)
{
    if (text.isEmpty())
        return text;
    if (const std::optional<QString> t = localizedString(text)) {
        // Three dots become one ellipsis character only in a translation found; other text comes
        // back unchanged.
        QString out = *t;
        return out.replace(QStringLiteral("..."), QString(QChar(0x2026)));
    }
    return text;
}

QString localizedStringOrKey(const QString &key)
{
    return localizedString(key).value_or(key);
}

QString localizedMessage(const QString &message)
{
    if (const std::optional<QString> t = localizedString(message))
        return *t;
    const TsTranslator *table = installedTable();
    const QString filled = table ? table->translateFilled(message) : QString();
    return filled.isEmpty() ? message : filled;
}

QString localizedCount(const QString &key, int n)
{
    const QByteArray source = key.toUtf8();
    // Goes through Qt rather than the table directly because Qt puts n in place of %n. Without an
    // entry the key itself comes back with its count filled in.
    return QCoreApplication::translate(kInterfaceContext, source.constData(), nullptr, n)
        .replace(QStringLiteral("..."), QString(QChar(0x2026)));
}

namespace {

void localizeAction(QAction *action);

void localizeMenu(QMenu *menu)
{
    if (!menu)
        return;
    menu->setTitle(localizedText(menu->title()));
    for (QAction *action : menu->actions())
        localizeAction(action);
}

void localizeAction(QAction *action)
{
    if (!action || action->isSeparator())
        return;
    action->setText(localizedText(action->text()));
    // QAction answers with its text when no tool tip was set; storing that would stop the tip from
    // following later text changes.
    if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
        action->setToolTip(localizedText(action->toolTip()));
    if (QMenu *sub = action->menu())
        localizeMenu(sub);
}

void localizeToolTip(QWidget *w)
{
    if (!w->toolTip().isEmpty())
        w->setToolTip(localizedText(w->toolTip()));
}

void localizeChildren(QWidget *w)
{
    for (QObject *child : w->children())
        if (child->isWidgetType() || qobject_cast<QMenu *>(child))
            localize(child);
}

} // namespace

// The first branch that returns decides, so the order matters: a Localizable object does its whole
// part itself, and menus are taken before the general widget code because QMenu is a widget too. A
// branch that returns skips the general descent at the end, so it must itself reach any children
// it needs.
void localize(QObject *object)
{
    if (!object)
        return;
    if (auto *own = dynamic_cast<Localizable *>(object)) {
        own->localize();
        return;
    }
    if (auto *action = qobject_cast<QAction *>(object)) {
        localizeAction(action);
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(object)) {
        localizeMenu(menu);
        return;
    }
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return;
    if (w->isWindow() && !w->windowTitle().isEmpty())
        w->setWindowTitle(localizedText(w->windowTitle()));
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // A button's menu is handled here because this branch returns before the children are
        // visited.
        if (auto *push = qobject_cast<QPushButton *>(w); push && push->menu())
            localizeMenu(push->menu());
        auto *tool = qobject_cast<QToolButton *>(w);
        if (tool && tool->menu())
            localizeMenu(tool->menu());
        // The text of an icon-only button is not shown and stays as it is.
        const bool imageOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly;
        if (!imageOnly)
            button->setText(localizedText(button->text()));
        localizeToolTip(w);
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, localizedText(combo->itemText(i)));
        localizeToolTip(w);
        if (combo->lineEdit() && !combo->lineEdit()->placeholderText().isEmpty())
            combo->lineEdit()->setPlaceholderText(localizedText(combo->lineEdit()->placeholderText()));
        return;
    }
    if (auto *table = qobject_cast<KVTableView *>(w)) {
        localizeMenu(table->columnsMenu());
        localizeToolTip(w);
        return;
    }
    if (auto *field = qobject_cast<QLineEdit *>(w)) {
        // Only the placeholder is translated; what the user typed is left alone.
        if (!field->placeholderText().isEmpty())
            field->setPlaceholderText(localizedText(field->placeholderText()));
        localizeToolTip(w);
        return;
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        localizeToolTip(w);
        // The object name is tried as a key first, then the current text. An entry equal to its
        // own key counts as none, and a label set to rich text then keeps its text.
        const QString identifier = label->objectName();
        const std::optional<QString> byIdentifier = localizedString(identifier);
        if (byIdentifier && *byIdentifier != identifier)
            label->setText(localizedText(identifier));
        else if (label->textFormat() != Qt::RichText)
            label->setText(localizedText(label->text()));
        return;
    }
    if (auto *box = qobject_cast<QGroupBox *>(w)) {
        box->setTitle(localizedText(box->title()));
        localizeToolTip(w);
        localizeChildren(w);
        return;
    }
    // No return here or for the tool bar: their pages and embedded widgets are reached by the
    // general code at the end.
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, localizedText(tabs->tabText(i)));
    }
    if (auto *bar = qobject_cast<QToolBar *>(w)) {
        for (QAction *action : bar->actions())
            localizeAction(action);
    }
    if (auto *menuBar = qobject_cast<QMenuBar *>(w)) {
        for (QAction *action : menuBar->actions())
            localizeAction(action);
        return;
    }
    localizeToolTip(w);
    localizeChildren(w);
}

namespace {

class LocalizeNameFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Setting the property on an object asks for that object to be localized. Removing it
        // sends a change event too, and the isValid() test keeps that one from starting over.
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "localizeName" &&
            watched->property("localizeName").isValid()) {
            // Cleared so that setting the same value again counts as a change.
            watched->setProperty("localizeName", QVariant());
            localize(watched);
        }
        return false;
    }
};

} // namespace

void installLocalizeNameHandler()
{
    static QPointer<LocalizeNameFilter> filter;
    // Needs an application object, so a call before one exists does nothing. The filter belongs to
    // it and is installed once.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new LocalizeNameFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace tavrel::uikit
