/*
 * Shows one photo of a list beside its editable details, with controls to zoom and to step through
 * the list. PhotoDetailState holds the data: buttons and text fields call it, its changed signal
 * queues a refresh(), and refresh() copies the state back into the widgets. Long-lived widgets are
 * made once by the build methods, while the slots are emptied and refilled by each refresh that
 * gets past loading. The screen is also handed to the state as its prompts, with pickIdentity(),
 * askCorrectPerson() and confirm(). Leaving starts in back() and ends in finishLeaving(), once the
 * state emits closeRequested.
 */
#include "screens/photo_detail/photo_detail_screen.h"

#include "screens/common/expandable_tile.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/chip_editor.h"
#include "screens/photo_detail/date_edit_dialog.h"
#include "screens/photo_detail/face_identity_dialogs.h"
#include "screens/photo_detail/face_scan_card.h"
#include "screens/photo_detail/people_identity_card.h"
#include "screens/photo_detail/people_summary_card.h"
#include "screens/photo_detail/person_identity_dialog.h"
#include "screens/photo_detail/photo_detail_editing.h"
#include "screens/photo_detail/photo_detail_face_scan.h"
#include "screens/photo_detail/photo_detail_icons.h"
#include "screens/photo_detail/photo_detail_panels.h"
#include "screens/photo_detail/photo_viewer.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using photo_detail_panels::text;

namespace {

QToolButton *toolButton(const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QColor iconColor()
{
    return quenmoor::role(quenmoor::kBodyText);
}

// True when the widget is a text the user edits, or lies inside one.
bool isEditableText(QWidget *widget)
{
    // The climb through the parents catches focus on an inner part of an editor. Read-only fields
    // and combo boxes without a text field do not count, so the arrow keys still step through the
    // photos there. With no focused widget the loop does not run and the answer is false.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return true;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            return true;
        if (auto *rich = qobject_cast<QTextEdit *>(w); rich && !rich->isReadOnly())
            return true;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w); spin && !spin->isReadOnly())
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

} // namespace

// The state takes over the list and the callback and is a child of the screen, as is the face
// scan, which works on that same state. The order matters: the prompts are set and the signals
// connected before start(), so that nothing the state reports from then on is missed. The panes
// must be built before the viewer is connected, because buildPhotoPane() creates it.
PhotoDetailScreen::PhotoDetailScreen(QList<CofraPhoto> photos, int initialIndex, PhotoTrashCallback onTrashPhoto,
                                     QWidget *parent)
    : QWidget(parent), m_state(new PhotoDetailState(std::move(photos), initialIndex, std::move(onTrashPhoto), this))
{
    m_state->setPrompts(this);
    m_faceScan = new PhotoDetailFaceScan(*m_state, this);
    connect(m_faceScan, &PhotoDetailFaceScan::changed, this, &PhotoDetailScreen::scheduleRefresh);
    connect(m_faceScan, &PhotoDetailFaceScan::message, this, [this](const QString &message, int seconds) {
        // A positive number of seconds sets how long the message stays, converted to milliseconds:
        // 5 becomes 5000. Zero or less leaves the time to the message function's default.
        if (seconds > 0)
            page_messages::show(this, message, seconds * 1000);
        else
            page_messages::show(this, message);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new QuenmoorAppBar(m_state->photo().fileName);
    auto *backButton = new QPushButton;
    backButton->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    backButton->setToolTip(QStringLiteral("Back"));
    backButton->setFlat(true);
    connect(backButton, &QPushButton::clicked, this, &PhotoDetailScreen::back);
    m_appBar->setLeading(backButton);
    layout->addWidget(m_appBar);

    m_body = new QStackedWidget;
    auto *panes = new QWidget;
    auto *paneLayout = new QHBoxLayout(panes);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    // The stretch factors 3 and 2 share the width: of 1000 free pixels the photo pane gets about
    // 600 and the details 400, as long as the minimum sizes allow it.
    paneLayout->addWidget(buildPhotoPane(), 3);
    paneLayout->addWidget(new QuenmoorDivider(Qt::Vertical));
    paneLayout->addWidget(buildDetailsPane(), 2);
    m_body->addWidget(panes);
    m_errorText = text(QString(), 15, QFont::Normal);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setObjectName(QStringLiteral("loadErrorText"));
    // The order of the two pages counts: refresh() picks them by index, 0 for the panes and 1 for
    // the error text.
    m_body->addWidget(m_errorText);
    layout->addWidget(m_body, 1);

    connect(m_state, &PhotoDetailState::changed, this, &PhotoDetailScreen::scheduleRefresh);
    // Zoom and pan take a path of their own that updates three widgets at once. Sent through
    // changed, each of them would rebuild the cards of the details pane.
    connect(m_state, &PhotoDetailState::transformChanged, this, &PhotoDetailScreen::refreshZoom);
    connect(m_state, &PhotoDetailState::message, this,
            [this](const QString &message) { page_messages::show(this, message); });
    connect(m_state, &PhotoDetailState::closeRequested, this, &PhotoDetailScreen::finishLeaving);
    connect(m_state, &PhotoDetailState::neighboursReady, m_viewer, &PhotoViewer::prefetch);
    // A key press goes to the focused widget first, which may use the arrows itself, as a scroll
    // area does. A filter on the application sees the press before that, wherever the focus is.
    qApp->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    // This first refresh fills the widgets before the state starts its work, so the screen does
    // not open with empty labels.
    refresh();
    m_state->start();
    setFocus();
}

PhotoDetailScreen::~PhotoDetailScreen()
{
    // The child objects are deleted by the base class after this body has run, so the state and
    // the widgets still exist while the state is being closed.
    qApp->removeEventFilter(this);
    m_state->close();
}

QWidget *PhotoDetailScreen::buildPhotoPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("photoPane"));
    pane->setAttribute(Qt::WA_StyledBackground);
    // The selector names this pane, so the dark background is not handed down to the labels and
    // buttons inside it.
    pane->setStyleSheet(QStringLiteral("QWidget#photoPane { background: %1; }")
                            .arg(quenmoor::css(quenmoor::role(quenmoor::kNavyDeep))));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    m_viewer = new PhotoViewer(m_state);
    layout->addWidget(m_viewer, 1);

    auto *zoomBar = new QHBoxLayout;
    zoomBar->addStretch(1);
    m_zoomOut = toolButton(detailIcon(DetailIcon::ZoomOut, iconColor()), QStringLiteral("Zoom out"));
    // The zoom buttons only tell the state what to do. The new label and the enabled buttons come
    // back through transformChanged and refreshZoom().
    connect(m_zoomOut, &QToolButton::clicked, m_state, &PhotoDetailState::zoomOut);
    zoomBar->addWidget(m_zoomOut);
    m_zoomLabel = text(QString(), 14, QFont::Bold);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    // The fixed width keeps the buttons on both sides in place when the text gets longer or
    // shorter.
    m_zoomLabel->setFixedWidth(64);
    zoomBar->addWidget(m_zoomLabel);
    m_zoomIn = toolButton(detailIcon(DetailIcon::ZoomIn, iconColor()), QStringLiteral("Zoom in"));
    connect(m_zoomIn, &QToolButton::clicked, m_state, &PhotoDetailState::zoomIn);
    zoomBar->addWidget(m_zoomIn);
    zoomBar->addSpacing(16);
    auto *fit = new QPushButton(detailIcon(DetailIcon::FitScreen, quenmoor::gold()), QStringLiteral("Fit to Window"));
    fit->setFlat(true);
    fit->setCursor(Qt::PointingHandCursor);
    connect(fit, &QPushButton::clicked, m_state, &PhotoDetailState::fitPhotoToWindow);
    zoomBar->addWidget(fit);
    zoomBar->addStretch(1);
    // The bar was filled without a parent widget; adding it to the pane's layout also makes its
    // buttons and label children of the pane.
    layout->addLayout(zoomBar);
    QLabel *hint = text(QStringLiteral("Mouse wheel to zoom \u00B7 Drag to pan when zoomed"), 11, QFont::Normal, true);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);

    auto *navigation = new QHBoxLayout;
    navigation->addStretch(1);
    m_previous = toolButton(detailIcon(DetailIcon::ChevronLeft, iconColor()), QStringLiteral("Previous photo"));
    // The clicked signal carries a bool, so the lambda is needed to supply the step. No range
    // check is made here: refresh() disables the button when the state cannot step that way.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_state->move(-1); });
    navigation->addWidget(m_previous);
    m_position = text(QString(), 14, QFont::Bold);
    m_position->setObjectName(QStringLiteral("positionLabel"));
    m_position->setWordWrap(false);
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setMinimumWidth(90);
    navigation->addWidget(m_position);
    m_next = toolButton(detailIcon(DetailIcon::ChevronRight, iconColor()), QStringLiteral("Next photo"));
    connect(m_next, &QToolButton::clicked, this, [this] { m_state->move(+1); });
    navigation->addWidget(m_next);
    navigation->addStretch(1);
    layout->addLayout(navigation);
    m_path = text(QString(), 11, QFont::Normal, true, true);
    m_path->setObjectName(QStringLiteral("photoPathLabel"));
    m_path->setAlignment(Qt::AlignCenter);
    m_path->setMaximumHeight(QFontMetrics(m_path->font()).lineSpacing() * 2 + 2);
    layout->addWidget(m_path);

    // A file write still running after a save (stepping does not wait for it).
    m_writing = new QWidget;
    m_writing->setObjectName(QStringLiteral("fileWriteProgress"));
    auto *writing = new QHBoxLayout(m_writing);
    writing->setContentsMargins(0, 0, 0, 0);
    writing->addStretch(1);
    auto *ring = new CircularProgressIndicator;
    ring->setFixedSize(18, 18);
    writing->addWidget(ring);
    QLabel *writingText = text(QStringLiteral("Writing details into the photo file\u2026"), 12, QFont::Normal, true);
    writingText->setWordWrap(false);
    writing->addWidget(writingText);
    writing->addStretch(1);
    // Hidden until refresh() finds the state writing a file. It sits last in the column, so
    // showing it does not move the controls above it in relation to each other.
    m_writing->setVisible(false);
    layout->addWidget(m_writing);
    return pane;
}

// Passes the whole text, not the difference, to onChange at every change. Changes made by code
// count too, so whoever fills the field from the state has to block its signals first, as
// refresh() does.
QPlainTextEdit *PhotoDetailScreen::textArea(const QString &placeholder, std::function<void(const QString &)> onChange)
{
    auto *field = new QPlainTextEdit;
    field->setPlaceholderText(placeholder);
    // Tab moves on to the next control instead of putting a tab character into the text.
    field->setTabChangesFocus(true);
    // Four lines show; a longer text scrolls inside the field.
    const int line = QFontMetrics(field->font()).lineSpacing();
    // With a line spacing of 17 pixels the field is 4 * 17 + 18 = 86 pixels high; the 18 leave
    // room for the frame and margins.
    field->setFixedHeight(line * 4 + 18);
    connect(field, &QPlainTextEdit::textChanged, this,
            [field, onChange = std::move(onChange)] { onChange(field->toPlainText()); });
    return field;
}

// Makes a stack of two pages, which refresh() selects by index: 0 is the loading view and 1 the
// scrollable details, so the order of the two addWidget() calls must stay. The text fields, the
// tag editor and the expandable sections live as long as the screen. What depends on the photo in
// other ways goes into slots that start out empty here.
QWidget *PhotoDetailScreen::buildDetailsPane()
{
    m_detailsPane = new QWidget;
    auto *outer = new QVBoxLayout(m_detailsPane);
    outer->setContentsMargins(0, 0, 0, 0);
    m_detailsStack = new QStackedWidget;
    outer->addWidget(m_detailsStack);

    auto *loadingView = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingView);
    loadingLayout->addStretch(1);
    auto *ring = new CircularProgressIndicator;
    loadingLayout->addWidget(ring, 0, Qt::AlignHCenter);
    QLabel *loadingText = text(QStringLiteral("Loading photo details\u2026"), 14, QFont::Normal, true);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    m_detailsStack->addWidget(loadingView);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 24);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(page_style::label(QStringLiteral("Photo Details"), 22, QFont::Black,
                                        quenmoor::role(quenmoor::kTitleText)),
                      1);
    QToolButton *editPhoto = toolButton(quenmoorIcons::icon(QStringLiteral("tune"), iconColor()),
                                        QStringLiteral("Edit Photo"));
    connect(editPhoto, &QToolButton::clicked, this, [this] { photo_detail::editCurrentPhoto(*m_state, this); });
    header->addWidget(editPhoto);
    QToolButton *editDetails = toolButton(pageIcon(PageIcon::EditNote, iconColor()), QStringLiteral("Edit Details"));
    // The date field takes the focus the next time the date dialog shows it.
    connect(editDetails, &QToolButton::clicked, this, [] {});
    header->addWidget(editDetails);
    QToolButton *trash = toolButton(pageIcon(PageIcon::Delete, iconColor()), QStringLiteral("Move to Trash"));
    connect(trash, &QToolButton::clicked, m_state, &PhotoDetailState::moveToTrash);
    header->addWidget(trash);
    column->addLayout(header);

    // Creates an empty layout at the current place in the column and stores it in the given
    // member. The slot holds that position, so replaceContent() can swap what is in it without
    // knowing its neighbours.
    const auto slot = [&](QVBoxLayout *&target) {
        target = new QVBoxLayout;
        target->setContentsMargins(0, 0, 0, 0);
        column->addLayout(target);
    };
    slot(m_dateSlot);
    slot(m_locationSlot);
    // Unlike the cards in the slots, this one is kept: refresh() hands it new inputs instead of
    // building it again.
    auto *summary = new photo_detail::PeopleSummaryCard([this] { photo_detail::editDetailPeople(*m_state, this); });
    m_peopleSummary = summary;
    column->addWidget(summary);

    m_faceSection = new ExpandableTile(QStringLiteral("Face Recognition"), QString(), PageIcon::Groups, false);
    m_faceScanSlot = new QVBoxLayout;
    m_faceSection->bodyLayout()->addLayout(m_faceScanSlot);
    m_peopleSlot = new QVBoxLayout;
    m_faceSection->bodyLayout()->addLayout(m_peopleSlot);
    column->addWidget(m_faceSection);

    column->addWidget(text(QStringLiteral("What's happening?"), 15, QFont::Bold));
    // What is typed goes straight into the state, so there is no separate step that collects the
    // fields. The two text areas further down work the same way.
    m_description = textArea(QStringLiteral("Describe the people, event, place, or story shown here."),
                             [this](const QString &text) { m_state->setDescriptionText(text); });
    column->addWidget(m_description);

    column->addWidget(text(QStringLiteral("Tags / Keywords"), 15, QFont::Bold));
    // One editor for the screen's life, so that typing survives rebuilds.
    m_tags = new ChipEditor;
    m_tags->setLabel(QStringLiteral("Organize this photo"));
    m_tags->setHint(QStringLiteral("Add a tag"));
    // The editor reports an added or removed tag, and the state is changed from there. The chips
    // it shows are set again from state.tags() at each refresh, so the state has the last word.
    m_tags->setOnAdd([this](const QString &tag) { photo_detail::addTag(*m_state, tag); });
    m_tags->setOnRemove([this](const QString &tag) { photo_detail::removeTag(*m_state, tag); });
    column->addWidget(m_tags);

    m_dateTools = new ExpandableTile(QStringLiteral("Additional Date Tools (Experimental)"),
                                     QStringLiteral("Photo era estimates and original date evidence"), std::nullopt,
                                     false);
    auto *era = new QPushButton(quenmoorIcons::icon(QStringLiteral("sparkle"), quenmoor::gold()),
                                QStringLiteral("Estimate Photo Era"));
    era->setFlat(true);
    era->setCursor(Qt::PointingHandCursor);
    connect(era, &QPushButton::clicked, this, [this] { photo_detail::estimatePhotoEra(*m_state, this); });
    m_dateTools->bodyLayout()->addWidget(era, 0, Qt::AlignLeft);
    m_evidenceSection = new ExpandableTile(QStringLiteral("Date evidence"),
                                           QStringLiteral("Metadata and filename clues"), PageIcon::Review, false);
    m_evidenceSlot = new QVBoxLayout;
    m_evidenceSection->bodyLayout()->addLayout(m_evidenceSlot);
    // This section is nested in the date tools, so the evidence can be seen only when both are
    // expanded.
    m_dateTools->bodyLayout()->addWidget(m_evidenceSection);
    column->addWidget(m_dateTools);

    m_moreDetails = new ExpandableTile(QStringLiteral("More details"),
                                       QStringLiteral("Private notes and embedded file metadata"), std::nullopt, false);
    QVBoxLayout *more = m_moreDetails->bodyLayout();
    more->addWidget(text(QStringLiteral("What's written on the back?"), 14, QFont::Bold));
    more->addWidget(
        text(QStringLiteral("Transcribe handwriting, captions, dates, names, studio marks, or other writing "
                            "exactly as you see it."),
             12, QFont::Normal, true));
    m_backWriting = textArea(QStringLiteral("Example: \u201CGrandma Rose, summer 1952\u201D"),
                             [this](const QString &text) { m_state->setBackWritingText(text); });
    more->addWidget(m_backWriting);
    more->addWidget(text(QStringLiteral("Keldmark Veyra Notes"), 13, QFont::Bold));
    m_notes = textArea(QStringLiteral("Research notes, uncertainties, or reminders."),
                       [this](const QString &text) { m_state->setNotesText(text); });
    more->addWidget(m_notes);
    m_embeddedSlot = new QVBoxLayout;
    more->addLayout(m_embeddedSlot);
    column->addWidget(m_moreDetails);
    column->addStretch(1);

    m_detailsScroll = page_style::scrollArea(content);
    m_detailsStack->addWidget(m_detailsScroll);
    return m_detailsPane;
}

// Empties the slot and puts the new content in, which then belongs to the slot's parent widget.
// With nullptr the slot just stays empty. References to the old content must not be kept, as it is
// already due for deletion.
void PhotoDetailScreen::replaceContent(QVBoxLayout *slot, QWidget *content)
{
    photo_detail_panels::clearLayout(slot);
    if (content)
        slot->addWidget(content);
}

// Merges a burst of changes into one rebuild: three changed signals in the same handler set the
// flag once and lead to a single refresh(). The zero timer waits until control is back in the
// event loop, so a card is not replaced while its own click is still being handled. With the
// screen as context, the call is dropped if the screen is deleted first.
void PhotoDetailScreen::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change reported during refresh() queues another
        // one instead of being lost.
        m_refreshQueued = false;
        refresh();
    });
}

void PhotoDetailScreen::refreshZoom()
{
    m_zoomLabel->setText(m_state->zoomLabel());
    m_zoomOut->setEnabled(m_state->canZoomOut());
    m_zoomIn->setEnabled(m_state->canZoomIn());
}

// Brings the widgets in line with the state, from top to bottom. The title, viewer and navigation
// are updated every time, the details only when nothing is loading. It may run at any moment and
// as often as needed, so it must not overwrite what the user is typing.
void PhotoDetailScreen::refresh()
{
    const PhotoDetailState &state = *m_state;
    const CofraPhoto &photo = state.photo();
    m_appBar->setTitle(photo.fileName);
    // An error counts only once loading has ended; until then the panes stay in front.
    const bool failed = state.loadError() && !state.loading();
    m_body->setCurrentIndex(failed ? 1 : 0);
    if (failed)
        m_errorText->setText(QStringLiteral("Could not load photo.\n\n") + *state.loadError());

    m_viewer->showPhoto(photo.filePath, state.imageRevision());
    refreshZoom();
    m_previous->setEnabled(state.canStepBack());
    m_next->setEnabled(state.canStepForward());
    // The index counts from 0 and the label from 1: index 0 in a list of 12 reads "1 of 12".
    m_position->setText(QString::number(state.index() + 1) + QStringLiteral(" of ")
                        + QString::number(state.photos().size()));
    m_path->setText(photo.filePath);
    m_writing->setVisible(state.writingFile());

    m_detailsStack->setCurrentIndex(state.loading() ? 0 : 1);
    // While loading, the slots keep their old content behind the loading page. The flag tells the
    // first refresh after it that the texts belong to newly loaded details; later refreshes leave
    // the fields alone.
    if (state.loading()) {
        m_wasLoading = true;
        return;
    }
    if (m_wasLoading) {
        // New details: the fields take the loaded texts, the sections start collapsed and
        // the list at the top.
        m_wasLoading = false;
        for (auto [field, value] :
             {std::pair{m_description, state.descriptionText()}, std::pair{m_backWriting, state.backWritingText()},
              std::pair{m_notes, state.notesText()}})
            if (field->toPlainText() != value) {
                // Without the blocker the field would report the loaded text as a change and write
                // it back into the state as if the user had typed it.
                const QSignalBlocker block(field);
                field->setPlainText(value);
            }
        for (ExpandableTile *section : {m_faceSection, m_dateTools, m_evidenceSection, m_moreDetails})
            section->setExpanded(false);
        m_detailsScroll->verticalScrollBar()->setValue(0);
    }

    // From here on the slots are filled with new widgets. Their callbacks capture the screen,
    // which is fine as the widgets are its descendants and do not outlive it.
    replaceContent(m_dateSlot, photo_detail_panels::detailEditRow(detailIcon(DetailIcon::Calendar, quenmoor::gold()),
                                                                  QStringLiteral("Date"), state.storedDate(),
                                                                  [this] { editDetailDate(); }));
    replaceContent(m_locationSlot,
                   photo_detail_panels::detailEditRow(detailIcon(DetailIcon::LocationPin, quenmoor::gold()),
                                                      QStringLiteral("Location"), state.locationText(),
                                                      [this] { photo_detail::editDetailLocation(*m_state, this); }));

    // The member has a more general type, and the cast relies on buildDetailsPane() having put a
    // PeopleSummaryCard there.
    static_cast<photo_detail::PeopleSummaryCard *>(m_peopleSummary)->setInputs(state.peopleIdentityInputs());
    replaceContent(m_faceScanSlot, photo_detail::faceScanCard(int(state.faces().size()), m_faceScan->scanning(),
                                                              [this] { m_faceScan->scan(); }));
    m_tags->setValues(state.tags());
    m_tags->setSuggestions(state.tagSuggestions());
    const PeopleIdentityCardActions actions = photo_detail::peopleCardActions(m_state, this);
    replaceContent(m_peopleSlot,
                   new PeopleIdentityCard(state.peopleIdentityInputs(), state.peopleSuggestions(), actions));
    replaceContent(m_evidenceSlot, photo_detail_panels::dateEvidenceCard(state));
    replaceContent(m_embeddedSlot, photo_detail_panels::embeddedMetadataBlock(state));
}

void PhotoDetailScreen::editDetailDate()
{
    // The refresh that hides the row is queued, so a click can still arrive just after loading has
    // begun. It is dropped here.
    if (m_state->loading())
        return;
    DateEditDialog::open(m_state, this);
}

// Only asks the state to save and leave. The screen stays until the state emits closeRequested,
// which leads to finishLeaving().
void PhotoDetailScreen::back()
{
    m_state->saveAndExit();
}

void PhotoDetailScreen::finishLeaving()
{
    // A route stack around the screen gets the first chance to close it. The closed signal goes
    // out only when there is no stack or its close() returns false, so a host never has to deal
    // with both.
    if (auto *stack = RouteStack::of(this); stack && stack->close(this))
        return;
    emit closed();
}

// Sees the events of the whole application, so it drops the irrelevant ones first and cheaply.
// Returning true swallows the press, false lets it go on to its receiver. Only a step that is
// really made swallows it: Left on the first photo, where canStepBack() is false, still reaches
// the focused widget.
bool PhotoDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
        return false;
    // Only presses aimed at this screen's window, and never while a dialog is in front.
    auto *target = qobject_cast<QWidget *>(watched);
    // The cast also lets go of presses delivered to objects that are not widgets, such as the
    // native window's QWindow; they come by again when Qt passes them to the widget.
    if (!target || target->window() != window() || QApplication::activeModalWidget())
        return false;
    // Holding the key down moves one photo, not a run of them, and no step is made while a save is
    // going on.
    if (key->isAutoRepeat() || m_state->saving())
        return false;
    // In a text field the arrows have to move the cursor. The focus widget is tested rather than
    // the receiver, as the latter may be a parent to which the press has been passed on.
    if (isEditableText(QApplication::focusWidget()))
        return false;
    if (key->key() == Qt::Key_Left && m_state->canStepBack()) {
        m_state->move(-1);
        return true;
    }
    if (key->key() == Qt::Key_Right && m_state->canStepForward()) {
        m_state->move(+1);
        return true;
    }
    return false;
}

void PhotoDetailScreen::pickIdentity(const QStringList &knownNames, const DetectedFaceRecord &face,
                                     std::function<void(std::optional<PersonIdentitySelection>)> done)
{
    PersonIdentityPicker::show(this, knownNames, face, {}, std::move(done));
}

// Returns at once, since open() does not wait; the answer arrives through done when the dialog
// finishes. The dialog can still be asked for its result then, because deletion on close is
// deferred to the event loop.
void PhotoDetailScreen::askCorrectPerson(const QString &currentName, const QStringList &suggestions,
                                         std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new ChangeFaceIdentityDialog(currentName, suggestions, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [dialog, done] { done(dialog->result()); });
    dialog->open();
}

// Asks without blocking, like askCorrectPerson(). Accepting gives done(true); Escape or closing
// the window rejects a QDialog and so gives done(false). The parameter text hides the label helper
// of the same name inside this method.
void PhotoDetailScreen::confirm(const QString &title, const QString &text, const QString &acceptLabel,
                                std::function<void(bool)> done)
{
    auto *dialog = new ConfirmDialog(title, text, acceptLabel, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [done](int result) { done(result == QDialog::Accepted); });
    dialog->open();
}
