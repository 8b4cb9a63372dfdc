/*
 * Shows a PDF and lays a button over each value the worker finds in it. Asks for a new render
 * restart one timer; when it fires, renderFoundOverlays() reads renderInput, hands the pages to
 * the worker, and the reply replaces the buttons. Between renders placeButtons() only moves them,
 * as the view reports a changed layout. m_pdf decides whether a late reply still counts, and
 * m_pointerInside how strongly the buttons are drawn.
 */
#include "detail/ui/kvpdfcontroller.h"

#include "detail/ui/assetloadingoverlay.h"
#include "detail/ui/kvpdfbutton.h"
#include "detail/ui/kvpdfview.h"
#include "detail/ui/pdfcontrolsoverlay.h"

#include "detail/foundvalueworker.h"
#include "foundation/userdefaults.h"
#include "pdf/smartpdfdocument.h"

#include <QLocale>
#include <QResizeEvent>
#include <QStyle>

namespace tavrel::detail::ui {

namespace {
const QString kControlsKey = QStringLiteral("PDFControlsHUDEnabled");

// The amount is written in the user's locale with two decimals, so 1234.5 reads 1,234.50 in an
// English one. Whatever matches none of the tested kinds gets the title text.
QString tooltipOf(const KVFoundElement &element)
{
    if (const auto *number = dynamic_cast<const KVFoundNumber *>(&element))
        return KVPDFController::tr("Click to set value '%1'")
            .arg(QLocale().toString(number->decimalNumber().value_or(tavrel::foundation::Decimal()).toDouble(), 'f', 2));
    if (const auto *date = dynamic_cast<const KVFoundDate *>(&element))
        return KVPDFController::tr("Click to set date '%1'").arg(QLocale().toString(*date->date(), QLocale::ShortFormat));
    const QString text = element.string().value_or(QString());
    if (dynamic_cast<const KVFoundIBAN *>(&element))
        return KVPDFController::tr("Click to set IBAN '%1'").arg(text);
    if (dynamic_cast<const KVFoundVatId *>(&element))
        return KVPDFController::tr("Click to set VAT ID '%1' to contact").arg(text);
    return KVPDFController::tr("Click to set title '%1'").arg(text);
}
} // namespace

KVPDFController::KVPDFController(tavrel::foundation::QzUserDefaults *defaults, QWidget *parent)
    : QWidget(parent), m_defaults(defaults), m_worker(std::make_unique<tavrel::detail::FoundValueWorker>())
{
    setObjectName(QStringLiteral("KVPDFController"));
    m_view = new KVPDFView(defaults, this);
    // A child of the view, not of this pane, so layoutOverlays() places it in the view's
    // coordinates.
    m_controls = new PDFControlsOverlay(m_view);
    // No narrower than the floating bar at its closest, beside a scroll bar:
    // the pane holding the page keeps that room when its divider is pushed.
    m_view->setMinimumWidth(m_controls->minimumFitWidth() + m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                            + 2 * m_view->frameWidth());
    setMinimumWidth(m_view->minimumWidth());
    m_overlay = new AssetLoadingOverlay(this);
    m_overlay->hide();
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(200);
    connect(&m_debounce, &QTimer::timeout, this, &KVPDFController::renderFoundOverlays);
    connect(m_view, &KVPDFView::layoutChanged, this, [this] {
        placeButtons();
        layoutOverlays();
        // The modes of one page at a time show other pages after a turn.
        if (m_view->displayMode() == KVPDFView::singlePage || m_view->displayMode() == KVPDFView::twoUp)
            debounceRender();
    });
    connect(m_view, &KVPDFView::displayChanged, this, &KVPDFController::debounceRender);
    connect(m_view, &KVPDFView::pointerEntered, this, [this] {
        m_pointerInside = true;
        for (KVPDFButton *b : buttons())
            b->setFaint(true);
    });
    connect(m_view, &KVPDFView::pointerExited, this, [this] {
        // The viewport is left for one of its own buttons too: that button's
        // entry comes right after, so the leaving is judged a turn later.
        QTimer::singleShot(0, this, [this] {
            const QList<KVPDFButton *> all = buttons();
            // Moving onto a button or the floating controls still counts as being inside; without
            // this test the controls would vanish under the pointer reaching for them.
            if (std::any_of(all.begin(), all.end(), [](KVPDFButton *b) { return b->isHovered(); }) ||
                m_controls->underMouse())
                return;
            m_pointerInside = false;
            for (KVPDFButton *b : all)
                b->setFaint(false);
            m_controls->hideNow();
        });
    });
    connect(m_view, &KVPDFView::pointerMoved, this, [this] { showControls(); });
}

KVPDFController::~KVPDFController() = default;

bool KVPDFController::pdfControlsEnabled() const
{
    // With no defaults, or no choice stored yet, the controls count as switched on.
    return !m_defaults || !m_defaults->contains(kControlsKey) || m_defaults->boolForKey(kControlsKey);
}

void KVPDFController::setPdfControlsEnabled(bool on)
{
    if (m_defaults)
        m_defaults->setValue(kControlsKey, on);
    if (!on)
        m_controls->hideNow();
    m_controls->setVisible(on);
}

KVPDFController::CommandState KVPDFController::validateViewCommand(ViewCommand command) const
{
    const bool shown = m_view->document() != nullptr;
    switch (command) {
    case ViewCommand::singlePage:
    case ViewCommand::singlePageContinuous:
    case ViewCommand::twoUp:
    case ViewCommand::twoUpContinuous:
        // The cast needs the first four ViewCommand values, 0 to 3, to stand in the same order as
        // KVPDFView::DisplayMode; performViewCommand() casts the same way.
        return {shown, int(m_view->displayMode()) == int(command)};
    case ViewCommand::autoScales:
        return {shown, m_view->autoScales()};
    case ViewCommand::actualSize:
        return {shown, std::nullopt};
    case ViewCommand::pdfControls:
        return {true, pdfControlsEnabled()};
    }
    return {};
}

void KVPDFController::performViewCommand(ViewCommand command)
{
    // Checked here again, so a command that comes without a validated menu entry does nothing
    // while no PDF is shown.
    if (!validateViewCommand(command).enabled)
        return;
    switch (command) {
    case ViewCommand::singlePage:
    case ViewCommand::singlePageContinuous:
    case ViewCommand::twoUp:
    case ViewCommand::twoUpContinuous:
        m_view->setDisplayMode(KVPDFView::DisplayMode(int(command)));
        break;
    case ViewCommand::autoScales:
        m_view->setAutoScales(!m_view->autoScales());
        break;
    case ViewCommand::actualSize:
        m_view->setActualSize();
        break;
    case ViewCommand::pdfControls:
        setPdfControlsEnabled(!pdfControlsEnabled());
        break;
    }
    // The floating controls show the display as the menu left it.
    m_controls->syncFromPDFView(m_locked);
}

void KVPDFController::showControls()
{
    if (!pdfControlsEnabled() || !m_pdf)
        return;
    // The lock is asked for afresh, since m_locked is only as recent as the last render.
    const std::optional<RenderInput> input = renderInput ? renderInput() : std::nullopt;
    m_controls->showForPointer(input && input->locked);
    layoutOverlays();
}

void KVPDFController::setPdf(std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf)
{
    // Replaced first: a reply still on its way for the former document then fails the comparison
    // in renderFoundOverlays().
    m_pdf = std::move(pdf);
    m_renders = 0;
    if (!m_pdf) {
        m_debounce.stop();
        m_worker->cancel();
        removeAllOverlays();
    }
    m_view->setDocument(m_pdf);
    if (m_pdf) {
        m_overlay->setState(tavrel::storage::QzAssetLoadingState::idle);
        m_overlay->hide();
        debounceRender();
    }
}

void KVPDFController::setAssetLoadingState(tavrel::storage::QzAssetLoadingState state, std::function<void()> onRetry)
{
    if (state == tavrel::storage::QzAssetLoadingState::idle) {
        m_overlay->hide();
        m_overlay->setState(state);
        return;
    }
    m_overlay->setState(state, std::move(onRetry));
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
}

tavrel::storage::QzAssetLoadingState KVPDFController::assetLoadingState() const
{
    // A hidden overlay counts as idle, whatever state it last held.
    return m_overlay->isVisible() ? m_overlay->state() : tavrel::storage::QzAssetLoadingState::idle;
}

// Starting a running timer begins its 200 ms again: asks at 0, 100 and 150 ms give one render at
// 350 ms.
void KVPDFController::debounceRender() { m_debounce.start(); }

void KVPDFController::pagesMoved()
{
    // The document object stays the same when its pages move, so the reply's comparison of m_pdf
    // would let old page indexes through; the running request has to be cancelled.
    m_worker->cancel();
    removeAllOverlays();
    debounceRender();
}

QList<KVPDFButton *> KVPDFController::buttons() const
{
    QList<KVPDFButton *> out;
    for (const auto &b : m_buttons)
        if (b)
            out << b.data();
    return out;
}

void KVPDFController::removeAllOverlays()
{
    for (const auto &b : m_buttons)
        if (b) {
            // Deletion waits for the event loop, so the button is hidden now. The delay also lets
            // a button be removed while one of its own signals is still being handled.
            b->hide();
            b->deleteLater();
        }
    m_buttons.clear();
}

void KVPDFController::renderFoundOverlays()
{
    const std::optional<RenderInput> input = renderInput ? renderInput() : std::nullopt;
    if (!m_pdf || !input)
        return;
    // Kept for performViewCommand(), which passes it to the controls without asking renderInput.
    m_locked = input->locked;
    // At most the first three pages; in the modes of one page (or pair) at
    // a time only those of them that are shown.
    QList<int> pages;
    const bool paged = m_view->displayMode() == KVPDFView::singlePage || m_view->displayMode() == KVPDFView::twoUp;
    const QList<int> visible = m_view->visiblePages();
    // With page index 1 shown alone, only 1 is asked for; with index 5 shown alone the list stays
    // empty. The continuous modes take the first pages whether they are in sight or not.
    for (int i = 0; i < std::min(m_pdf->pageCount(), kFoundValuePages); ++i)
        if (!paged || visible.contains(i))
            pages << i;
    // The shared pointer keeps the document alive for the worker and lets the reply tell whether
    // it is still the shown one.
    const std::shared_ptr<tavrel::pdf::SmartPDFDocument> pdf = m_pdf;
    QPointer<KVPDFController> self(this);
    m_worker->request(pdf, pages, input->library, [self, pdf, document = input->document, taxKey = input->taxKeyHeld](std::vector<FoundValue> values) {
        if (!self || self->m_pdf != pdf)
            return;
        self->removeAllOverlays();
        for (FoundValue &value : values) {
            // Worked out before the value is moved into the button, because the move takes the
            // element away from it.
            const FoundHighlight highlight = highlightOf(*value.element, document, taxKey);
            auto *button = new KVPDFButton(std::move(value), highlight, self->m_view->viewport());
            button->setToolTip(tooltipOf(*button->element()));
            // A button made while the pointer is already inside missed pointerEntered, so it takes
            // over the state here.
            button->setFaint(self->m_pointerInside);
            connect(button, &KVPDFButton::entered, self, &KVPDFController::buttonEntered);
            connect(button, &KVPDFButton::exited, self, &KVPDFController::buttonExited);
            connect(button, &KVPDFButton::activated, self, &KVPDFController::buttonActivated);
            connect(button, &KVPDFButton::menuRequested, self, &KVPDFController::buttonMenuRequested);
            self->m_buttons << button;
        }
        // A child made after its parent was shown stays hidden until told otherwise; placing the
        // buttons is also what shows them.
        self->placeButtons();
        self->m_controls->raise();
        ++self->m_renders;
        emit self->overlaysRendered();
    });
}

void KVPDFController::placeButtons()
{
    for (KVPDFButton *button : buttons()) {
        // A page without a geometry at present keeps its buttons, hidden, so that they can return
        // without another search.
        const std::optional<PageGeometry> g = m_view->geometryOf(button->foundValue().pageIndex);
        if (!g) {
            button->hide();
            continue;
        }
        // The found box grown by 2 points left and right and 1 at the top and bottom.
        const QRectF box = g->toView(button->foundValue().pageBox.adjusted(-2, -1, 2, 1));
        // toAlignedRect() rounds outwards: a box from 10.3 to 50.2 covers 10 to 51, so no part of
        // the value is cut off.
        button->setGeometry(box.toAlignedRect());
        button->setVisible(m_view->viewport()->rect().intersects(box.toAlignedRect()));
    }
}

void KVPDFController::layoutOverlays()
{
    const QRect area = m_view->viewport()->geometry();
    // Fitted first, as this can change the width used for centring. In a viewport of 600 by 800 at
    // the origin, controls of 300 by 40 go to x = 299 - 150 = 149 and y = 799 - 24 - 40 = 735.
    m_controls->fitInto(area.width());
    m_controls->move(area.center().x() - m_controls->width() / 2, area.bottom() - 24 - m_controls->height());
    m_controls->raise();
}

void KVPDFController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view is resized before layoutOverlays() reads its viewport.
    m_view->setGeometry(rect());
    m_overlay->setGeometry(rect());
    layoutOverlays();
}

} // namespace tavrel::detail::ui
