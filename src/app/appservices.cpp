#include "app/appservices.h"

#include "model/context/librarycontext.h"
#include "pdf/smartpdfdocument.h"

namespace tavrel::app {

namespace {

class PdfLayerTextReader final : public tavrel::model::PdfTextReader
{
public:
    QString text(const QByteArray &pdf) const override
    {
        const auto document = tavrel::pdf::SmartPDFDocument::fromData(pdf);
        return document ? document->string() : QString();
    }
};

} // namespace

AppServices makeAppServices()
{
    AppServices services;
    services.pdfText = std::make_shared<PdfLayerTextReader>();
    return services;
}

} // namespace tavrel::app
