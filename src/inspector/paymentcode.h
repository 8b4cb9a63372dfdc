#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <future>
#include <mutex>
#include <optional>
#include <variant>

namespace tavrel::foundation {
class QzURLOpener;
}
namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::inspector {

// The payment data of the SEPA payment code (an EPC QR code): euro only, as
// the code carries nothing else; the amount a plain decimal in cents, the
// IBAN checked and without blanks, the reason cut to 69 characters.
struct PaymentCodeData
{
    QString currency;
    QString amount;  // "1234.50"
    QString recipient;
    QString bic;
    QString iban;
    QString reason;
    QVariantMap toVariant() const;
};

// The data of a payable document, or why it cannot be paid.
std::variant<PaymentCodeData, QString> paymentCodeData(const tavrel::model::DocumentSchema &doc,
                                                       const std::optional<QString> &reason,
                                                       const QString &libraryCurrency);

// Draws the code with the script resource "qrcode": the data reach the
// script as a value the engine makes, and only a data: URL of an image is
// taken back. Nothing when the script is missing or answers anything else.
std::optional<QImage> renderPaymentCode(const PaymentCodeData &data);

// The supported banking applications, found through the desktop's handlers
// of their URL schemes.
struct BankingApplication
{
    QString id;      // "com.moneymoney-app.retail", "com.syniumsoftware.ifinance4"
    QString name;    // "MoneyMoney", "iFinance"
    QString scheme;  // "bank", "ifinance"
};
const QList<BankingApplication> &supportedBankingApplications();
const BankingApplication *supportedBankingApplication(const QString &id);

// Which desktop application opens links of a scheme ("" when none).
class SchemeHandlers
{
public:
    virtual ~SchemeHandlers() = default;
    virtual QString defaultHandler(const QString &scheme) const = 0;
};

// The desktop's MIME database, asked through xdg-mime.
class XdgSchemeHandlers final : public SchemeHandlers
{
public:
    ~XdgSchemeHandlers() override;
    // Asks for the supported banking applications' schemes in the
    // background; the first question for each is answered from there. Each
    // runs a shell script (0.1 s and more on a busy machine), and the
    // inspector's first document, often one an import just brought, waited
    // for them on the main thread.
    void askAhead();
    QString defaultHandler(const QString &scheme) const override;

private:
    mutable std::mutex m_lock;
    std::shared_future<QHash<QString, QString>> m_ahead;
    mutable QHash<QString, bool> m_answered;
};

// The supported applications with a handler on this desktop, in table order.
QStringList installedBankingApps(const SchemeHandlers &handlers);

// The payment targets the row offers: the installed banking applications,
// "sepa" and "sepa_qr". A stored target is taken only when it is one of them
// (anything else reads as the first).
QStringList paymentTargets(const SchemeHandlers &handlers);
QString chosenPaymentTarget(const std::optional<QString> &stored, const QStringList &targets);

// The reason in the four lines of 35 characters "bank://singlepayment" takes.
QStringList reasonLines(const std::optional<QString> &reason);

// The link that hands the payment of a document to a banking application,
// amounts as plain decimals with a point; nothing when the document cannot
// be paid (why in *refusal).
std::optional<QUrl> bankingPaymentUrl(const BankingApplication &app, const tavrel::model::DocumentSchema &doc,
                                      const std::optional<QString> &reason, const QString &libraryCurrency,
                                      QString *refusal = nullptr);

enum class HandOff { opened, noApplication, notPayable, failed };
// Opens the link with the desktop; only the application's scheme and the
// number of fields are logged, never the payment data.
HandOff handPaymentToBankingApp(const BankingApplication &app, const tavrel::model::DocumentSchema &doc,
                                const std::optional<QString> &reason, const QString &libraryCurrency,
                                const SchemeHandlers &handlers, const tavrel::foundation::QzURLOpener &opener,
                                QString *refusal = nullptr);

} // namespace tavrel::inspector
