#pragma once

#include <QApplication>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/testsupport.h"
#include "recognition/kvreceiptparserbank.h"
#include "recognition/kvreceiptparsercurrency.h"
#include "recognition/kvreceiptparserdate.h"
#include "uikit/kitenvironment.h"
#include "uikit/localization.h"

namespace kittest {

// The recognition library's IBAN check, as the application installs it.
class RecognitionIbanValidator : public tavrel::uikit::IbanValidator
{
public:
    tavrel::uikit::IbanCheck check(const QString &iban) const override
    {
        return tavrel::recognition::KVReceiptParserBank::validateIBAN(iban) ? tavrel::uikit::IbanCheck::valid
                                                                    : tavrel::uikit::IbanCheck::invalid;
    }
};

// A check that breaks down, as a check may.
class BrokenIbanValidator : public tavrel::uikit::IbanValidator
{
public:
    tavrel::uikit::IbanCheck check(const QString &) const override { throw std::runtime_error("table missing"); }
};

// The services the application hands the kit: recognition's finders and IBAN
// check.
inline tavrel::uikit::KitServices recognitionServices()
{
    tavrel::uikit::KitServices s;
    s.ibanValidator = std::make_shared<RecognitionIbanValidator>();
    s.findCurrency = [](const QString &text, const std::optional<QString> &fallback) -> std::optional<QString> {
        tavrel::recognition::KVReceiptParserCurrency finder;
        const QList<QVariantMap> hits = finder.findInText(text, false, fallback);
        if (hits.isEmpty() || hits.front().value(QStringLiteral("currencyCode")).isNull())
            return std::nullopt;
        return hits.front().value(QStringLiteral("currencyCode")).toString();
    };
    s.findDates = [](const QString &text, bool monthFirst) {
        return tavrel::recognition::KVReceiptParserDate().findDatesInText(text, monthFirst);
    };
    return s;
}

// Shows a window and waits until it is the active one, so focus moves work.
inline bool showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    return testsupport::spinUntil([&] { return window.isActiveWindow(); }, 3000);
}

class KitTest : public ::testing::Test
{
protected:
    // Handed to the objects a test makes.
    tavrel::uikit::KitServices kit = recognitionServices();

    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

} // namespace kittest

using KitTest = kittest::KitTest;
