/*
 * Replaces plain labels and group box titles of a finished settings pane with help links, and puts
 * single widgets under a titled section. Widgets are recognized by the text they show, which is
 * compared with the translations of the text keys in two tables. So addHelpLinks has to run after
 * the pane's rows, boxes and titles exist. The help widgets are handed the opener itself rather
 * than its shared pointer, and a LinksHolder in the same object tree keeps that opener alive.
 */
#include "settings/ui/settingshelp.h"

#include "uikit/apphelplabel.h"
#include "uikit/localization.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace tavrel::settings::ui {

namespace {

// The help's anchors of the rows, by the label's text key.
const std::pair<const char *, const char *> kRowAnchors[] = {
    {"s.deviceTitle", "deviceid"},
    {"s.revisionSafetyMode", "revsafe"},
    {"s.duplicateDetectionLabel", "duplicate"},
    {"s.exchangeRateLabel", "setcurrency"},
    {"s.featureClassificationLabel", "classification"},
    {"s.featureIdentifierLabel", "title"},
    {"s.featureCurrencyLabel", "amount"},
    {"s.featurePagesLabel", "setfeaturerecognition"},
    {"s.featureDateFormatMDYLabel", "setfeaturerecognition"},
    {"s.currencyLabel", "setcurrency"},
    {"s.taxRatesLabel", "settaxrates"},
    {"s.defaultDocType", "setdocument"},
    {"s.dateSignificant", "setsigdate"},
    {"s.journalLabel", "setjournal"},
    {"s.financialYearLabel", "setfiscalyear"},
    {"s.referenceCountLabel", "setreference"},
};

// The sections', by the title's text key; those without a page of their own
// link to the help as a whole.
const std::pair<const char *, const char *> kSectionAnchors[] = {
    {"s.props", "setview"},
    {"s.banking", "setbanking"},
    {"s.general", nullptr},
    {"s.documentSection", nullptr},
    {"s.featureSection", nullptr},
    {"s.referenceSection", nullptr},
    {"s.journalSection", nullptr},
};

template <std::size_t N>
const std::pair<const char *, const char *> *entryFor(const std::pair<const char *, const char *> (&table)[N], const QString &shown)
{
    // The key is translated again on each lookup, so a label matches only while it shows the
    // current translation of its key. If two keys translate alike, the earlier table row wins.
    for (const auto &entry : table)
        if (shown == tavrel::uikit::localizedText(QString::fromLatin1(entry.first)))
            return &entry;
    return nullptr;
}

template <std::size_t N>
const char *anchorFor(const std::pair<const char *, const char *> (&table)[N], const QString &shown)
{
    // Null means either that the text is not in the table or that its entry has no anchor. A
    // caller that must tell the two apart uses entryFor, as the group box pass does.
    const auto *entry = entryFor(table, shown);
    return entry ? entry->second : nullptr;
}

tavrel::uikit::AppHelpSection *helpSection(const QString &title, const char *anchor, const tavrel::foundation::QzURLOpener &opener)
{
    auto *section = new tavrel::uikit::AppHelpSection(
        title, anchor ? std::optional<QString>(QString::fromLatin1(anchor)) : std::nullopt, opener);
    // Without an anchor the section stays unnamed here; addHelpLinks then names it by its text
    // key.
    if (anchor)
        section->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
    return section;
}

// Holds the opener the pane's links open through for the pane's life.
class LinksHolder final : public QObject
{
public:
    LinksHolder(std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QObject *parent)
        : QObject(parent), links(std::move(links))
    {
    }
    const std::shared_ptr<const tavrel::foundation::QzURLOpener> links;
};

} // namespace

void addHelpLinks(QWidget &pane, std::shared_ptr<const tavrel::foundation::QzURLOpener> links)
{
    if (!links)
        return;
    // The holder is a child of the pane, so the reference taken here stays valid after this call
    // returns.
    const tavrel::foundation::QzURLOpener &opener = *(new LinksHolder(std::move(links), &pane))->links;
    for (QFormLayout *form : pane.findChildren<QFormLayout *>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
            // A row without a label item, or with some other widget in the label cell, is left as
            // it is.
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            const char *anchor = label ? anchorFor(kRowAnchors, label->text()) : nullptr;
            if (!anchor)
                continue;
            auto *help = new tavrel::uikit::AppHelpLabel(label->text(), QString::fromLatin1(anchor), opener);
            help->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
            // QFormLayout::setWidget refuses an occupied cell, so the old label has to leave
            // before the help label goes in.
            form->removeWidget(label);
            delete label;
            form->setWidget(row, QFormLayout::LabelRole, help);
        }
    }
    // Rows laid out in a line of their own rather than in a form.
    for (QLabel *label : pane.findChildren<QLabel *>()) {
        QWidget *holder = label->parentWidget();
        // findChildren also returns subclasses of QLabel; comparing the meta-object exactly leaves
        // out those that declare their own.
        if (label->metaObject() != &QLabel::staticMetaObject || !holder)
            continue;
        const char *anchor = anchorFor(kRowAnchors, label->text());
        for (QBoxLayout *line : holder->findChildren<QBoxLayout *>()) {
            // Without an anchor the index stays -1, so no layout matches and the label is kept.
            const int at = anchor ? line->indexOf(label) : -1;
            if (at < 0)
                continue;
            auto *help = new tavrel::uikit::AppHelpLabel(label->text(), QString::fromLatin1(anchor), opener);
            help->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
            line->insertWidget(at, help);
            // The help label already sits at the old position, and deleting the old label also
            // takes it out of the layout. The loop must stop here, since label is dangling from
            // now on.
            delete label;
            break;
        }
    }
    for (QGroupBox *box : pane.findChildren<QGroupBox *>()) {
        const auto *entry = entryFor(kSectionAnchors, box->title());
        // Only boxes laid out as a form can take the section as an inserted row; others keep their
        // plain title.
        auto *form = qobject_cast<QFormLayout *>(box->layout());
        if (!entry || !form)
            continue;
        auto *section = helpSection(box->title(), entry->second, opener);
        if (!entry->second)
            section->setObjectName(QStringLiteral("helpSection-") + QString::fromLatin1(entry->first));
        // The section now shows the title, so the box gives up its own, or it would appear twice.
        box->setTitle(QString());
        form->insertRow(0, section);
    }
}

QWidget *titledSection(const QString &titleKey, const char *anchor, QWidget *content,
                       std::shared_ptr<const tavrel::foundation::QzURLOpener> links)
{
    const QString title = tavrel::uikit::localizedText(titleKey);
    if (links) {
        // The section needs the opener in its constructor but is also to own the holder, so the
        // holder starts without a parent and is attached once the section exists.
        auto *keeper = new LinksHolder(std::move(links), nullptr);
        tavrel::uikit::AppHelpSection *section = helpSection(title, anchor, *keeper->links);
        keeper->setParent(section);
        section->form()->addRow(content);
        return section;
    }
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    column->addWidget(label);
    column->addWidget(content);
    return frame;
}

} // namespace tavrel::settings::ui
