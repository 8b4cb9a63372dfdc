#pragma once

#include "detail/foundvalues.h"

#include "recognition/javascriptfeaturesapi.h"
#include "storage/qzassetloadingstate.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}
namespace tavrel::pdf {
class SmartPDFDocument;
}

namespace tavrel::detail {
class FoundValueWorker;
}

namespace tavrel::detail::ui {

class AssetLoadingOverlay;
class KVPDFButton;
class KVPDFView;
class PDFControlsOverlay;

// The PDF pane of the detail: the PDF view with the loading or failure
// overlay while the file arrives, the floating controls, and one button over
// every value found on the first pages. The values are looked for off the
// main thread; the buttons keep their place on the page at any zoom, scroll
// and rotation. Every request for a new render goes through one 0.2 s
// debouncer.
class KVPDFController : public QWidget
{
    Q_OBJECT

public:
    // What a render compares the found values with and hands the script.
    struct RenderInput
    {
        FoundComparison document;
        tavrel::recognition::FeatureLibrary library;
        bool taxKeyHeld = false;
        bool locked = false;
    };

    explicit KVPDFController(tavrel::foundation::QzUserDefaults *defaults, QWidget *parent = nullptr);
    ~KVPDFController() override;

    KVPDFView *pdfView() const { return m_view; }
    AssetLoadingOverlay *loadingOverlay() const { return m_overlay; }
    PDFControlsOverlay *controls() const { return m_controls; }

    // The shown PDF; null clears the view, the buttons and a pending render.
    void setPdf(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf);
    const std::shared_ptr<tavrel::pdf::SmartPDFDocument> &pdf() const { return m_pdf; }
    void setAssetLoadingState(tavrel::storage::QzAssetLoadingState state, std::function<void()> onRetry = {});
    tavrel::storage::QzAssetLoadingState assetLoadingState() const;

    // Asks for the found-value buttons to be made again, 0.2 s after the
    // last ask.
    void debounceRender();
    // The shown PDF's pages changed places: the buttons laid over them, and
    // those being found for them, belong to pages that now stand elsewhere.
    // They go at once, and are made again for the pages as they now stand.
    void pagesMoved();
    void renderFoundOverlays();
    void removeAllOverlays();
    QList<KVPDFButton *> buttons() const;
    // Renders finished since the PDF was set (tests wait on it).
    int renderCount() const { return m_renders; }

    // Where the detail reads the document from; no render without it.
    std::function<std::optional<RenderInput>()> renderInput;
    // The floating controls are switched on ("PDFControlsHUDEnabled").
    bool pdfControlsEnabled() const;
    void setPdfControlsEnabled(bool on);
    bool isPointerInside() const { return m_pointerInside; }

    // The application menu's commands for the PDF view, each enabled (and
    // checked) as the view stands: the display modes, the automatic scaling
    // and the actual size want a shown PDF; the floating controls' switch is
    // always there.
    enum class ViewCommand { singlePage, singlePageContinuous, twoUp, twoUpContinuous, autoScales, actualSize, pdfControls };
    struct CommandState
    {
        bool enabled = false;
        std::optional<bool> checked; // nothing: the entry bears no check mark
    };
    CommandState validateViewCommand(ViewCommand command) const;
    void performViewCommand(ViewCommand command);

signals:
    void buttonEntered(const std::shared_ptr<const tavrel::detail::KVFoundElement> &element);
    void buttonExited(const std::shared_ptr<const tavrel::detail::KVFoundElement> &element);
    void buttonActivated(const std::shared_ptr<const tavrel::detail::KVFoundElement> &element);
    void buttonMenuRequested(const QPoint &globalPoint);
    void overlaysRendered();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutOverlays();
    void placeButtons();
    void showControls();

    tavrel::foundation::QzUserDefaults *m_defaults;
    KVPDFView *m_view = nullptr;
    AssetLoadingOverlay *m_overlay = nullptr;
    PDFControlsOverlay *m_controls = nullptr;
    std::unique_ptr<tavrel::detail::FoundValueWorker> m_worker;
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> m_pdf;
    QTimer m_debounce;
    QList<QPointer<KVPDFButton>> m_buttons;
    bool m_pointerInside = false;
    bool m_locked = false;
    int m_renders = 0;
};

} // namespace tavrel::detail::ui
