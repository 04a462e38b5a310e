/*
 * Builds the designer's window around one PageDesignerState and turns clicks into calls on that
 * state, on the studio hooks or on a modal question or picker. Changes come back through the
 * state's changed signal, which runs refresh to set button texts, visibility and enabled flags
 * from the state. The same class runs as a modal dialog under runPageDesigner, which returns the
 * saved design, and as an embedded page body made by createTemplateStudio. Modal waits spin a
 * nested event loop in which the dialog may close or be deleted, so chooseFormat, the photo
 * pickers and runPageDesigner test a QPointer before they touch it again.
 */
#include "screens/page_designer/page_designer_dialog.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/page_designer/designer_canvas.h"
#include "screens/page_designer/designer_photo_picker.h"
#include "screens/page_designer/designer_side_panel.h"
#include "screens/page_designer/designer_studio_hooks.h"
#include "screens/page_designer/page_designer_state.h"
#include "theme/quenmoor_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace page_designer {

namespace {

constexpr int kCanvasInset = 18;
constexpr QRgb kAmber = 0xFFFFC107;

// The filled look goes to the buttons that publish or save the book page; the other toolbar
// buttons are outlined.
QPushButton *toolbarButton(const QString &text, bool emphasised = false)
{
    auto *button = emphasised ? page_kit::filledButton({}, text) : page_kit::outlinedButton({}, text);
    return button;
}

// A toggle chip of the studio bar: filled with the accent while it is on.
QPushButton *chip(const QString &text)
{
    auto *button = page_kit::outlinedButton({}, text);
    // A button that is not checkable emits no toggled signal, which the pan and snap chips rely
    // on, and would never match the :checked style below.
    button->setCheckable(true);
    button->setStyleSheet(QStringLiteral("QPushButton:checked { background: #448AFF; color: white; }"));
    return button;
}

// The label is a lone sign, so the tooltip carries the meaning; the fixed width keeps both zoom
// buttons the same size.
QPushButton *zoomButton(const QString &text, const QString &tooltip)
{
    auto *button = page_kit::outlinedButton({}, text);
    button->setToolTip(tooltip);
    button->setFixedWidth(40);
    return button;
}

// Blocks in a nested event loop until the user answers. Only a click on "Change size" gives true;
// Cancel gives false, and so does Escape, which Qt treats as a click on the button with the reject
// role.
bool askFormatChange(QWidget *parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("designerFormatConfirmation"));
    box.setWindowTitle(QStringLiteral("Check artwork after resizing"));
    box.setText(QStringLiteral("Check artwork after resizing"));
    box.setInformativeText(QStringLiteral(
        "This changes the page proportions, but the illustrated background was designed for a particular shape. "
        "Check photo frames, text and artwork before printing. The composition will be fitted to the new "
        "proportions; check artwork and text before printing."));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *change = box.addButton(QStringLiteral("Change size"), QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == change;
}

} // namespace

// The order of the steps matters. The state comes first because buildHeader and buildSaveRow
// connect buttons to it and read its mode, and refresh comes last because it uses the panel, the
// canvas and the toolbar buttons without null checks.
PageDesignerDialog::PageDesignerDialog(const OrderedJson &design, const QStringList &photoPaths, bool isDesignPage,
                                       bool templateStudio, QWidget *parent)
    : QDialog(parent), confirmFormatChange(askFormatChange),
      choosePhoto([this](QWidget *owner, const QStringList &paths) {
          // The face focus is read when the picker opens, not here: m_state does not point at a
          // state yet, and runPageDesigner sets the focus only after construction.
          return DesignerPhotoPicker::choosePhoto(owner, paths,
                                                  m_state ? m_state->faceFocus() : page_designs::DesignFaceFocus());
      })
{
    page_kit::installWheelRule();
    setObjectName(templateStudio ? QStringLiteral("templateStudio") : QStringLiteral("pageDesigner"));
    setWindowTitle(templateStudio ? QStringLiteral("Template Studio — Master Template")
                                  : QStringLiteral("Veyra Book — Page Editor"));
    // Sets minimum and maximum to the same size. createTemplateStudio has to replace both
    // afterwards to let the studio stretch.
    setFixedSize(kWidth, kHeight);
    // The dialog is the state's QObject parent, so the state lives as long as the dialog and is
    // not deleted by hand.
    m_state = new PageDesignerState(design, photoPaths, isDesignPage, templateStudio, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildSaveRow());

    auto *working = new QHBoxLayout;
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(0);
    auto *canvasSide = new QWidget;
    auto *canvasLayout = new QVBoxLayout(canvasSide);
    canvasLayout->setContentsMargins(kCanvasInset, kCanvasInset, kCanvasInset, kCanvasInset);
    m_canvasArea = new QScrollArea;
    m_canvasArea->setObjectName(QStringLiteral("designerCanvasArea"));
    m_canvasArea->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the canvas at its own size instead of stretching it to the viewport,
    // so a canvas larger than the viewport can be scrolled.
    m_canvasArea->setWidgetResizable(false);
    // A horizontal bar that is always there keeps the viewport's height from changing when the
    // canvas gets wider. The vertical bar may still come and go; the width change that follows
    // reaches the canvas through eventFilter.
    m_canvasArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_canvasArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_canvasArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_canvas = new DesignerCanvas(m_state, m_canvasArea);
    m_canvasArea->setWidget(m_canvas);
    m_canvasArea->viewport()->setAutoFillBackground(false);
    // eventFilter tells the two watched objects apart: from the viewport it wants resizes, from
    // the canvas mouse presses and releases.
    m_canvasArea->viewport()->installEventFilter(this);
    m_canvas->installEventFilter(this);
    // Called with the two ends of a drawn band. With no finishPhotoRegion hook set it returns at
    // once and drawing mode stays on.
    m_canvas->onSlotDrawn = [this](QPointF start, QPointF end) {
        const auto &hook = studioHooks().finishPhotoRegion;
        if (!hook)
            return;
        // The hook takes two points besides the call, so a lambda fits it to the one-argument form
        // runHook expects. Capturing by reference is fine because runHook calls it before
        // returning.
        runHook([&](StudioCall &call) { hook(call, start, end); });
        if (m_open)
            m_state->endDrawingSlot();
    };
    canvasLayout->addWidget(m_canvasArea);
    working->addWidget(canvasSide, 1);

    // These callbacks give the panel the actions that need the dialog: the format question, the
    // photo picker, the hooks and the message display.
    DesignerSidePanel::Actions actions;
    actions.chooseFormat = [this](const QString &format) { chooseFormat(format); };
    actions.replacePhoto = [this] { replaceSelectedPhoto(); };
    actions.nudgeEdge = [this](const QString &edge, double delta) {
        const auto &hook = studioHooks().nudgeSlotEdge;
        if (hook)
            runHook([&](StudioCall &call) { hook(call, edge, delta); });
    };
    actions.showMessage = [this](const QString &text) { showMessage(text); };
    m_panel = new DesignerSidePanel(m_state, std::move(actions));
    working->addWidget(m_panel);
    column->addLayout(working, 1);

    // Connected last because refresh needs the finished widgets. The direct call then sets the
    // first look without waiting for an edit.
    connect(m_state, &PageDesignerState::changed, this, &PageDesignerDialog::refresh);
    refresh();
}

PageDesignerDialog::~PageDesignerDialog()
{
    // Covers a designer deleted without passing through done, such as a studio destroyed together
    // with its page. Qt clears QPointers only in the base class destructors, so until then this
    // flag is what tells a waiting check that the designer has closed.
    m_open = false;
}

// The toolbar buttons are created in both modes, and refresh hides those that do not fit the
// current one. The studio bar is different: outside studio mode it is not built and its member
// pointers stay null, which refresh tests through m_studioBar.
QWidget *PageDesignerDialog::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("designerHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(18, 14, 18, 6);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    m_title = page_kit::text(windowTitle(), 18, QFont::Bold, QColor::fromRgba(quenmoor::kTitleText), false);
    m_title->setObjectName(QStringLiteral("designerTitle"));
    titleRow->addWidget(m_title);
    titleRow->addSpacing(12);
    m_preview = toolbarButton(QStringLiteral("Preview"));
    connect(m_preview, &QPushButton::clicked, m_state, &PageDesignerState::togglePreview);
    titleRow->addWidget(m_preview);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_browse = toolbarButton(QStringLiteral("Browse artwork"));
    // The hook is looked up at each click, not when the button is built. An empty hook makes
    // runHook return at once, so the click does nothing.
    connect(m_browse, &QPushButton::clicked, this, [this] { runHook(studioHooks().chooseVisualTemplate); });
    m_drawSlot = toolbarButton(QStringLiteral("Draw photo slot"));
    connect(m_drawSlot, &QPushButton::clicked, m_state, &PageDesignerState::toggleDrawingSlot);
    m_addText = toolbarButton(QStringLiteral("Add text"));
    connect(m_addText, &QPushButton::clicked, m_state, &PageDesignerState::addText);
    m_addPhoto = toolbarButton(QStringLiteral("Add photo"));
    connect(m_addPhoto, &QPushButton::clicked, this, &PageDesignerDialog::addPhotoFromPicker);
    m_loadLayout = toolbarButton(QStringLiteral("Load layout"));
    connect(m_loadLayout, &QPushButton::clicked, this, [this] { runHook(studioHooks().useTemplateDefinedLayout); });
    m_applySlots = toolbarButton(QStringLiteral("Apply saved slots"));
    connect(m_applySlots, &QPushButton::clicked, this, [this] { runHook(studioHooks().applyTemplatePhotoSlots); });
    m_duplicate = toolbarButton(QStringLiteral("Duplicate"));
    connect(m_duplicate, &QPushButton::clicked, this, [this] { runHook(studioHooks().duplicateStudioTemplate); });
    m_savePreset = toolbarButton(QStringLiteral("Save preset"));
    connect(m_savePreset, &QPushButton::clicked, this, [this] { runHook(studioHooks().saveLayoutPreset); });
    m_loadPreset = toolbarButton(QStringLiteral("Load preset"));
    connect(m_loadPreset, &QPushButton::clicked, this, [this] { runHook(studioHooks().loadLayoutPreset); });
    for (QPushButton *button : {m_browse, m_drawSlot, m_addText, m_addPhoto, m_loadLayout, m_applySlots, m_duplicate,
                                m_savePreset, m_loadPreset})
        toolbar->addWidget(button);
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    if (m_state->templateStudioMode()) {
        m_studioBar = new QWidget;
        m_studioBar->setObjectName(QStringLiteral("designerStudioBar"));
        auto *bar = new QHBoxLayout(m_studioBar);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setSpacing(8);
        const auto group = [](const QString &name) {
            return page_kit::text(name, 12, QFont::Bold, QColor::fromRgba(quenmoor::kGold), false);
        };
        bar->addWidget(group(QStringLiteral("VIEW")));
        m_panChip = chip(QStringLiteral("Hand / Pan"));
        // toggled hands the new on or off value straight to setPanMode. It also fires when code
        // calls setChecked, which is why refresh blocks the chip's signals.
        connect(m_panChip, &QPushButton::toggled, m_state, &PageDesignerState::setPanMode);
        bar->addWidget(m_panChip);
        m_zoomOut = zoomButton(QStringLiteral("−"), QStringLiteral("Zoom out"));
        connect(m_zoomOut, &QPushButton::clicked, m_state, &PageDesignerState::zoomOut);
        bar->addWidget(m_zoomOut);
        // Left empty here; refresh writes the zoom percentage into it.
        m_zoomText = page_kit::text({}, 12, QFont::DemiBold, QColor::fromRgba(quenmoor::kBodyText), false);
        m_zoomText->setObjectName(QStringLiteral("designerZoomText"));
        bar->addWidget(m_zoomText);
        m_zoomIn = zoomButton(QStringLiteral("+"), QStringLiteral("Zoom in"));
        connect(m_zoomIn, &QPushButton::clicked, m_state, &PageDesignerState::zoomIn);
        bar->addWidget(m_zoomIn);
        m_fit = toolbarButton(QStringLiteral("Fit"));
        connect(m_fit, &QPushButton::clicked, m_state, &PageDesignerState::fitZoom);
        bar->addWidget(m_fit);
        bar->addSpacing(16);
        // Kept in a member, unlike the VIEW and LIBRARY captions, because refresh hides it in
        // preview along with the snap chip and the alignment button.
        m_layoutLabel = group(QStringLiteral("LAYOUT"));
        bar->addWidget(m_layoutLabel);
        m_snapChip = chip(QStringLiteral("Snap 2%"));
        connect(m_snapChip, &QPushButton::toggled, m_state, &PageDesignerState::setSnapToGrid);
        bar->addWidget(m_snapChip);
        m_calibrate = toolbarButton(QStringLiteral("Save master alignment"));
        connect(m_calibrate, &QPushButton::clicked, this, [this] { runHook(studioHooks().calibrateTemplateSlots); });
        bar->addWidget(m_calibrate);
        bar->addSpacing(16);
        bar->addWidget(group(QStringLiteral("LIBRARY")));
        // Draft and publish go through the same saveStudioRecord hook; the word passed with the
        // call is what tells them apart.
        auto *draft = toolbarButton(QStringLiteral("Save draft"));
        connect(draft, &QPushButton::clicked, this, [this] {
            const auto &hook = studioHooks().saveStudioRecord;
            if (hook)
                runHook([&](StudioCall &call) { hook(call, QStringLiteral("draft")); });
        });
        bar->addWidget(draft);
        auto *publish = toolbarButton(QStringLiteral("Publish locally"), true);
        connect(publish, &QPushButton::clicked, this, [this] {
            const auto &hook = studioHooks().saveStudioRecord;
            if (hook)
                runHook([&](StudioCall &call) { hook(call, QStringLiteral("published")); });
        });
        bar->addWidget(publish);
        bar->addStretch(1);
        column->addWidget(m_studioBar);
    }
    return header;
}

// Built once and not touched by refresh, so the hint and the state of the save button hold for the
// dialog's whole life. That works because the left-out count is settled when the state is
// constructed.
QWidget *PageDesignerDialog::buildSaveRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("designerSaveRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(18, 4, 18, 4);
    const qint64 leftOut = m_state->leftOutObjects();
    // leftOut counts only the objects past the limit, so adding the limit gives back the stored
    // total. With 7 left out, the message names kMaxOpenedObjects + 7 objects.
    auto *hint = page_kit::text(leftOut > 0 ? leftOutObjectsMessage(leftOut + kMaxOpenedObjects)
                                            : QStringLiteral("Save will verify the page before confirming"),
                                12, QFont::DemiBold, QColor::fromRgba(kAmber), leftOut > 0);
    hint->setObjectName(QStringLiteral("designerSaveHint"));
    layout->addWidget(hint, 1);
    auto *cancel = toolbarButton(QStringLiteral("Cancel / Close"));
    connect(cancel, &QPushButton::clicked, this, &PageDesignerDialog::cancelOrClose);
    layout->addWidget(cancel);
    // The studio saves through its hooks instead, so there the button is not created and
    // m_saveBook stays null.
    if (!m_state->templateStudioMode()) {
        m_saveBook = toolbarButton(QStringLiteral("Save book page"), true);
        connect(m_saveBook, &QPushButton::clicked, this, &PageDesignerDialog::saveCurrentPage);
        // A design opened only in part must not be saved, or the objects left out would be lost.
        // PageDesignerState::saveCurrentPage refuses it as well, for callers that do not come
        // through the button.
        m_saveBook->setEnabled(leftOut == 0);
        layout->addWidget(m_saveBook);
    }
    return row;
}

// Runs on each changed signal and only reads from the state. A call from here to a method that
// ends in notifyChanged would start refresh again and recurse.
void PageDesignerDialog::refresh()
{
    const bool studio = m_state->templateStudioMode();
    const bool preview = m_state->previewMode();
    m_preview->setText(preview ? QStringLiteral("Return to editor") : QStringLiteral("Preview"));
    m_drawSlot->setText(m_state->drawingSlot() ? QStringLiteral("Cancel drawing") : QStringLiteral("Draw photo slot"));
    m_drawSlot->setVisible(studio && !preview);
    m_addText->setVisible(!preview);
    // Photos are added only in the book editor, and the button stays visible but disabled when the
    // book has none.
    m_addPhoto->setVisible(!studio && !preview);
    m_addPhoto->setEnabled(!m_state->photoPaths().isEmpty());
    m_loadLayout->setVisible(studio && !preview);
    m_applySlots->setVisible(studio && !preview);
    // Duplicate and the two preset buttons stay visible in preview, unlike the editing tools
    // above.
    m_duplicate->setVisible(studio);
    m_savePreset->setVisible(studio);
    m_loadPreset->setVisible(studio);
    if (m_studioBar) {
        {
            // Without the blocker, a change made by setChecked would emit toggled, call setPanMode
            // and so notifyChanged, and enter refresh a second time from within itself.
            const QSignalBlocker block(m_panChip);
            m_panChip->setChecked(m_state->panMode());
        }
        m_zoomOut->setEnabled(m_state->canZoomOut());
        m_zoomIn->setEnabled(m_state->canZoomIn());
        m_zoomText->setText(m_state->zoomText());
        m_layoutLabel->setVisible(!preview);
        {
            const QSignalBlocker block(m_snapChip);
            m_snapChip->setChecked(m_state->snapToGrid());
        }
        m_snapChip->setVisible(!preview);
        m_calibrate->setVisible(!preview);
    }
    m_panel->setVisible(!preview);
    // Panning wins over drawing: with both modes on, the canvas shows the open hand and not the
    // cross.
    m_canvas->setCursor(m_state->panMode() ? Qt::OpenHandCursor
                                           : (m_state->drawingSlot() ? Qt::CrossCursor : Qt::ArrowCursor));
}

void PageDesignerDialog::showMessage(const QString &text, int milliseconds)
{
    page_messages::show(this, text, milliseconds);
}

// Runs one studio hook with a StudioCall filled from the current state, then stores the selection
// the call ended with. An empty hook is skipped before anything is read or notified.
void PageDesignerDialog::runHook(const std::function<void(StudioCall &)> &hook)
{
    if (!hook)
        return;
    // A hook may wait for the user, and the dialog can be deleted meanwhile; the guard turns null
    // in that case.
    QPointer<PageDesignerDialog> guard(this);
    int selected = m_state->selectedIndex();
    StudioCall call{this,
                    m_state->design(),
                    selected,
                    m_canvas->pageSize(),
                    m_state->nudgeStep(),
                    [guard](const QString &text, int milliseconds) {
                        // Both callbacks hold the QPointer and not this, so a hook can still call
                        // them once the dialog is gone: the message is then dropped and the open
                        // check gives false.
                        if (guard)
                            guard->showMessage(text, milliseconds);
                    },
                    [guard] { return guard && guard->m_open; },
                    m_state->snapToGrid(),
                    !m_state->photoPaths().isEmpty()};
    hook(call);
    // setSelectedIndex emits changed even if the index is the same, so the views are refreshed
    // after each hook that leaves the dialog alive.
    if (guard)
        m_state->setSelectedIndex(selected);
}

// Picking the format already shown does nothing. Another format is asked about only when the state
// says so, which is when the design has artwork; otherwise it is applied at once.
void PageDesignerDialog::chooseFormat(const QString &format)
{
    if (format == m_state->pageFormatShown())
        return;
    if (m_state->formatChangeNeedsConfirmation(format)) {
        QPointer<PageDesignerDialog> guard(this);
        // An empty confirmFormatChange counts as a refusal.
        const bool change = confirmFormatChange && confirmFormatChange(this);
        if (!guard || !m_open)
            return;
        if (!change) {
            m_state->notifyChanged(); // the list shows the kept format again
            return;
        }
    }
    m_state->changeFormat(format);
}

void PageDesignerDialog::addPhotoFromPicker()
{
    // The button is already disabled without photos, but the method is public and can be called
    // directly.
    if (m_state->photoPaths().isEmpty() || !choosePhoto)
        return;
    QPointer<PageDesignerDialog> guard(this);
    const auto chosen = choosePhoto(this, m_state->photoPaths());
    // The guard must be tested first, since m_open is a member of a dialog that may no longer
    // exist.
    if (!guard || !m_open || !chosen)
        return;
    m_state->addPhoto(*chosen);
}

void PageDesignerDialog::replaceSelectedPhoto()
{
    if (!m_state->canReplaceSelected())
        return;
    if (m_state->photoPaths().isEmpty()) {
        showMessage(QString::fromLatin1(kNoBookPhotosMessage), 4000);
        return;
    }
    // Taken before the picker opens, so the photo goes to the object that was selected then, even
    // if the selection moves during the wait. replacePhotoAt checks the index again when the
    // choice comes back.
    const int index = m_state->selectedIndex();
    QPointer<PageDesignerDialog> guard(this);
    const auto chosen = choosePhoto ? choosePhoto(this, m_state->photoPaths()) : std::nullopt;
    if (!guard || !m_open || !chosen)
        return;
    m_state->replacePhotoAt(index, *chosen);
}

void PageDesignerDialog::saveCurrentPage()
{
    // An empty result means the state refused or failed and has put the reason in its save status;
    // the dialog then stays open for further editing.
    auto result = m_state->saveCurrentPage();
    if (!result)
        return;
    // Stored before accept, so that anything reacting to the accepted signal already finds the
    // design in savedDesign.
    m_saved = std::move(result);
    accept();
}

void PageDesignerDialog::cancelOrClose()
{
    reject();
}

// Embedded in a page the dialog is not a window, and QDialog::reject would only hide it and leave
// an empty page. It emits closeRequested instead; done is not reached, so m_open stays true until
// the page really destroys it.
void PageDesignerDialog::reject()
{
    if (!isWindow()) {
        emit closeRequested();
        return;
    }
    QDialog::reject();
}

void PageDesignerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_canvas->relayout();
    if (m_shownOnce)
        return;
    // Show events come again whenever the dialog is hidden and shown; the canvas is laid out each
    // time, but the gallery is offered only on the first.
    m_shownOnce = true;
    if (m_state->opensGalleryAtStart()) {
        QPointer<PageDesignerDialog> guard(this);
        // Posted to the event loop so that the show event is finished before the hook runs, as the
        // hook may hold things up by waiting for the user.
        QTimer::singleShot(0, this, [this, guard] {
            // Qt already drops the timer call if the dialog is destroyed; m_open covers one that
            // was closed but not yet deleted.
            if (guard && m_open)
                runHook(studioHooks().chooseVisualTemplate);
        });
    }
}

void PageDesignerDialog::done(int result)
{
    // accept and QDialog::reject both end in done. The flag is cleared before the base class hides
    // the dialog and emits its signals, so code that runs from those already sees it closed.
    m_open = false;
    QDialog::done(result);
}

void PageDesignerDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_canvas->relayout();
}

bool PageDesignerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport can change size while the dialog does not, for instance when the vertical
    // scroll bar appears, so resizeEvent alone would miss it.
    if (watched == m_canvasArea->viewport() && event->type() == QEvent::Resize)
        m_canvas->relayout();
    // A filter runs before the watched object gets the event, so the panel is held before the
    // canvas handles the press. The release is handled the other way round: the zero timer frees
    // the panel only after the canvas has dealt with it.
    if (watched == m_canvas) {
        // The side panel waits while a gesture on the canvas lasts.
        if (event->type() == QEvent::MouseButtonPress)
            m_panel->setHeld(true);
        else if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, m_panel, [panel = QPointer<DesignerSidePanel>(m_panel)] {
                if (panel)
                    panel->setHeld(false);
            });
    }
    return QDialog::eventFilter(watched, event);
}

// Blocks until the editor closes. The dialog is created on the heap and owned by this function,
// although parent may destroy it first.
std::optional<OrderedJson> runPageDesigner(QWidget *parent, const OrderedJson &design, const QStringList &photoPaths,
                                           bool isDesignPage, const page_designs::DesignFaceFocus &faceFocus)
{
    QPointer<PageDesignerDialog> dialog = new PageDesignerDialog(design, photoPaths, isDesignPage, false, parent);
    // Set before exec, so that the photo picker already has the faces when the user first opens
    // it.
    dialog->state()->setFaceFocus(faceFocus);
    dialog->setModal(true);
    dialog->exec();
    // exec runs an event loop in which parent, and the dialog as its child, can be destroyed. That
    // counts as closing without saving.
    if (!dialog)
        return std::nullopt;
    // The design is copied out before the dialog that holds it is deleted.
    std::optional<OrderedJson> result = dialog->result() == QDialog::Accepted ? dialog->savedDesign() : std::nullopt;
    delete dialog;
    return result;
}

QWidget *createTemplateStudio(QWidget *parent)
{
    auto *studio = new PageDesignerDialog(OrderedJson::object(), {}, true, true, parent);
    // QDialog gives itself window flags; Qt::Widget takes them off so the studio sits inside its
    // parent. This is also what makes isWindow false there, on which reject depends.
    studio->setWindowFlags(Qt::Widget);
    // As a page's body the studio takes the room the page has, down to a small window's:
    // the canvas and the side panel scroll within it.
    studio->setMinimumSize(PageDesignerDialog::kStudioMinimumWidth, PageDesignerDialog::kStudioMinimumHeight);
    // Lifts the upper half of the fixed size set in the constructor. Without it the studio could
    // not grow past kWidth by kHeight, 1050 by 740, however large the page is.
    studio->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    studio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return studio;
}

} // namespace page_designer
