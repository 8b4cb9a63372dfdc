/*
 * Builds a centred headline, an explanatory line and a flat help button, shown where there are no
 * documents to display. A click on the button works out the help address at that moment and hands
 * it to the link opener given at construction. When no valid address results, the click does
 * nothing.
 */
#include "sidebar/ui/placeholderviewcontroller.h"

#include "foundation/helplink.h"
#include "foundation/qzbundle.h"
#include "uikit/localization.h"

#include <QUrlQuery>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

KVPlaceholderViewController::KVPlaceholderViewController(const foundation::QzURLOpener &links, QWidget *parent)
    : uikit::QzViewController(parent), m_links(links)
{
    setObjectName(QStringLiteral("placeholder"));
    auto *layout = new QVBoxLayout(this);
    // The spare height is split 2 to 3 with the stretch at the end: of 100 spare pixels 40 go
    // above the texts and 60 below, which puts the block slightly above the middle.
    layout->addStretch(2);
    m_textField = new QLabel(uikit::localizedText(QStringLiteral("No Documents")), this);
    m_textField->setObjectName(QStringLiteral("placeholderTitle"));
    m_textField->setAlignment(Qt::AlignCenter);
    QFont headline = m_textField->font();
    // Scaled from the label's own font, so the headline follows the application's font size: 10
    // points become 16.
    headline.setPointSizeF(headline.pointSizeF() * 1.6);
    headline.setBold(true);
    m_textField->setFont(headline);
    m_textField->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_textField);

    m_sublineTextField = new QLabel(
        uikit::localizedText(QStringLiteral("Drop PDF files, pictures or mail messages onto this window, or paste them, to add them to the library.")),
        this);
    m_sublineTextField->setObjectName(QStringLiteral("placeholderSubline"));
    m_sublineTextField->setAlignment(Qt::AlignCenter);
    // Without wrapping, the long sentence would force its full width on the window as a minimum.
    m_sublineTextField->setWordWrap(true);
    m_sublineTextField->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_sublineTextField);

    m_help = new QPushButton(uikit::localizedText(QStringLiteral("How to import documents")), this);
    m_help->setObjectName(QStringLiteral("placeholderHelp"));
    m_help->setFlat(true);
    m_help->setCursor(Qt::PointingHandCursor);
    m_help->setAccessibleName(m_help->text());
    connect(m_help, &QPushButton::clicked, this, &KVPlaceholderViewController::doOpenHelpPage);
    // The alignment keeps the button at its preferred width; otherwise the flat button would take
    // clicks across the whole row.
    layout->addWidget(m_help, 0, Qt::AlignHCenter);
    layout->addStretch(3);
    layout->setContentsMargins(40, 20, 40, 20);
}

// Reads the site anew on every call, so nothing is cached here. The result is the site followed by
// /help?ref=tavrelhub#import, or nothing when there is no site or the joined text is not a valid
// URL.
std::optional<QUrl> KVPlaceholderViewController::helpPageUrl()
{
    const std::optional<QString> site = foundation::qzHelpSite();
    if (!site)
        return std::nullopt;
    QUrl url(*site + QStringLiteral("/help"));
    if (!url.isValid())
        return std::nullopt;
    // Query and fragment are set as parts of the URL rather than joined as text, so QUrl places
    // and encodes them.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("tavrelhub"));
    url.setQuery(query);
    url.setFragment(QStringLiteral("import"));
    return url;
}

void KVPlaceholderViewController::doOpenHelpPage()
{
    if (const std::optional<QUrl> url = helpPageUrl())
        foundation::qzOpenURLString(m_links, url->toString());
}

} // namespace tavrel::sidebar::ui
