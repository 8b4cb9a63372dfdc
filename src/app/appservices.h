#pragma once

#include "library/librarywindow.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
class QzModifierKeySource;
class QzURLOpener;
}

namespace tavrel::import {
class WebContentRenderer;
}

namespace tavrel::inspector {
class SchemeHandlers;
}

namespace tavrel::model {
class ExchangeRateUpdater;
class ExportNameRenderer;
class PdfTextReader;
}

namespace tavrel::app {

// The services the application builds once, in main, and hands to the
// objects it composes; each object takes the ones it needs when it is made,
// so none exists without them.
struct AppServices
{
    // The text of a PDF's pages, read through the PDF layer.
    std::shared_ptr<const tavrel::model::PdfTextReader> pdfText;
    // The documents' export file names (their stems).
    std::shared_ptr<const tavrel::model::ExportNameRenderer> exportNames;
    // Every library's next reference number, from its reference template.
    tavrel::library::ReferenceRenderer referenceNumbers;
    // Web pages, HTML files and mail bodies to PDF, for every library's
    // import (the browser engine's page).
    std::shared_ptr<const tavrel::import::WebContentRenderer> webContent;
    // Web and file links, opened in the user's default programs; the
    // desktop provides it (see the shell's makeDesktopAppServices).
    std::shared_ptr<const tavrel::foundation::QzURLOpener> urlOpener;
    // The modifier keys held now, as the window system tells (the desktop
    // provides it too).
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource> modifierKeys;
    // Who answers the modal questions and shows the alerts: message boxes
    // on a screen, the log without one (the desktop provides it as well).
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
    // Converts every library's foreign-currency documents (the exchange-rate
    // service over the address in the user defaults).
    std::shared_ptr<tavrel::model::ExchangeRateUpdater> exchangeRates;
    // Which banking applications the desktop registered for payment links
    // (the desktop provides it; without it the inspector offers the SEPA
    // file only).
    std::shared_ptr<const tavrel::inspector::SchemeHandlers> schemeHandlers;
    // Opens a new message in the user's mail program, given xdg-email's
    // arguments; false when none could be started (the desktop provides it;
    // without it nothing is mailed).
    std::function<bool(const QStringList &xdgEmailArguments)> mailProgram;
};

// ratesCaFile: a certificate the rates service trusts besides the
// desktop's (the program's own tests answer from a service of theirs).
AppServices makeAppServices(const QString &ratesCaFile = QString());

} // namespace tavrel::app
