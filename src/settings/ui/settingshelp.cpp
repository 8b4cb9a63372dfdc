#include "settings/ui/settingshelp.h"

#include "uikit/apphelplabel.h"
#include "uikit/localization.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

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
};

// The sections', by the title's text key.
const std::pair<const char *, const char *> kSectionAnchors[] = {
    {"s.props", "setview"},
    {"s.banking", "setbanking"},
};

template <std::size_t N>
const char *anchorFor(const std::pair<const char *, const char *> (&table)[N], const QString &shown)
{
    for (const auto &[key, anchor] : table)
        if (shown == tavrel::uikit::localizedText(QString::fromLatin1(key)))
            return anchor;
    return nullptr;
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
    const tavrel::foundation::QzURLOpener &opener = *(new LinksHolder(std::move(links), &pane))->links;
    for (QFormLayout *form : pane.findChildren<QFormLayout *>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            const char *anchor = label ? anchorFor(kRowAnchors, label->text()) : nullptr;
            if (!anchor)
                continue;
            auto *help = new tavrel::uikit::AppHelpLabel(label->text(), QString::fromLatin1(anchor), opener);
            help->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
            form->removeWidget(label);
            delete label;
            form->setWidget(row, QFormLayout::LabelRole, help);
        }
    }
    for (QGroupBox *box : pane.findChildren<QGroupBox *>()) {
        const char *anchor = anchorFor(kSectionAnchors, box->title());
        auto *form = qobject_cast<QFormLayout *>(box->layout());
        if (!anchor || !form)
            continue;
        auto *section = new tavrel::uikit::AppHelpSection(box->title(), QString::fromLatin1(anchor), opener);
        section->setObjectName(QStringLiteral("help-") + QString::fromLatin1(anchor));
        box->setTitle(QString());
        form->insertRow(0, section);
    }
}

} // namespace tavrel::settings::ui
