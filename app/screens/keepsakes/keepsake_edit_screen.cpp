/*
 * Builds and runs the editor page for one antique or valuable record. The constructor lays out the
 * cards and fields from the state's config and record, then redraws the parts that depend on the
 * state whenever it emits changed(). Typed text stays in the widgets until form() gathers it for a
 * save or a research query, while photos, documents, the condition and the linked people live in
 * KeepsakeEditorState, and edits to them go through it. Saving, deleting and copying files are
 * handed to the state; web searches and opening attached files are started from here.
 */
#include "screens/keepsakes/keepsake_edit_screen.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/image_picker.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_kit_forms.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_connections/family_connections_section.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "theme/flow_layout.h"

using namespace page_style;
using namespace page_kit;

namespace {

// Serves as the picker when the constructor is given none. One flag decides both the dialog title
// and whether only images are offered, so the photo and document buttons can share one picker
// type.
QStringList systemFiles(QWidget *parent, bool imagesOnly)
{
    return systemFilePicks(parent, imagesOnly ? QStringLiteral("Add Photos") : QStringLiteral("Add Files"), imagesOnly);
}

// Turns an exception from the plugin into false after logging it, so search() and
// launchInSequence() have a single failure result to test.
bool launch(const QUrl &url)
{
    try {
        return nativePlugins::urlLaunching()->launchUrl(url);
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("URL LAUNCH"), errorText(error));
        return false;
    }
}

QPushButton *tonalButton(PageIcon icon, const QString &label)
{
    QPushButton *button = page_kit::outlinedButton(pageIcon(icon, role(quenmoor::kCream)), label);
    // The extra rule is appended to the button's own sheet instead of replacing it. Of two equally
    // specific rules the later one wins in a Qt style sheet, so the background changes and the
    // other properties set earlier remain.
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral("QPushButton { background: %1; }").arg(css(gold(0.16))));
    return button;
}

} // namespace

// A record with an id gives the edit form; no record, or one without an id, gives the add form. An
// empty picker is replaced by the system dialogs. The config, record and image paths are moved
// into the state, so the body must read them back through m_state and not from the parameters.
KeepsakeEditScreen::KeepsakeEditScreen(KeepsakeEditorConfig config, std::optional<KeepsakeRecord> record,
                                       QStringList initialImagePaths, FilesPicker picker, QWidget *parent)
    : QWidget(parent), m_picker(picker ? std::move(picker) : FilesPicker(systemFiles))
{
    setObjectName(QStringLiteral("KeepsakeEditScreen"));
    m_state = new KeepsakeEditorState(std::move(config), std::move(record), std::move(initialImagePaths), this);
    const KeepsakeEditorConfig &c = m_state->config();
    const KeepsakeRecord &r = m_state->record();
    const KeepsakeForm f = KeepsakeForm::of(r);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QuenmoorAppBar *bar = page_kit::appBar(this, m_state->openedForEdit() ? c.editTitle : c.addTitle);
    bar->setObjectName(QStringLiteral("editorAppBar"));
    // Deleting needs a stored record, so the button exists only when the editor was opened on one.
    // The choice is made once here and not revisited on changed().
    if (m_state->openedForEdit()) {
        QToolButton *del = page_kit::iconButton(pageIcon(PageIcon::Delete, role(quenmoor::kCream)), c.deleteToolTip);
        del->setObjectName(QStringLiteral("deleteButton"));
        connect(del, &QToolButton::clicked, this, &KeepsakeEditScreen::remove);
        bar->addAction(del);
    }
    outer->addWidget(bar);

    QVBoxLayout *column = page_style::centredScrollColumn(outer, 1000);

    // Photos.
    QVBoxLayout *body = nullptr;
    // card() points body at the layout inside the new card. The same variable serves the research
    // and documents cards later, so the rows of one card must be added before the next card()
    // call.
    QWidget *photosCard = card(body);
    photosCard->setObjectName(QStringLiteral("photosCard"));
    auto *photosHeader = new QHBoxLayout;
    photosHeader->addWidget(page_kit::text(QStringLiteral("Photos"), 17, 700, role(quenmoor::kCream)), 1);
    QPushButton *addPhotos = tonalButton(PageIcon::Camera, QStringLiteral("Add Photos"));
    addPhotos->setObjectName(QStringLiteral("addPhotosButton"));
    connect(addPhotos, &QPushButton::clicked, this, &KeepsakeEditScreen::addPhotos);
    photosHeader->addWidget(addPhotos);
    body->addLayout(photosHeader);
    // Kept as a member because renderPhotos() empties and refills just this layout and leaves the
    // header with its button alone.
    m_photos = new QVBoxLayout;
    body->addLayout(m_photos);
    column->addWidget(photosCard);

    // Research.
    QWidget *researchCard = card(body);
    researchCard->setObjectName(QStringLiteral("researchCard"));
    body->addWidget(page_kit::text(QStringLiteral("Research & Identification"), 17, 700, role(quenmoor::kCream)));
    body->addWidget(page_kit::text(c.researchText, 13, 400, role(quenmoor::kSecondaryText)));
    body->addWidget(page_kit::text(QStringLiteral("Identification search"), 12, 500, role(quenmoor::kSecondaryText)));
    // The search text starts from the record as opened. Later edits in the fields do not reach it
    // by themselves: refreshResearch() rebuilds it on request, and query() does so when it is
    // blank.
    m_research = new QLineEdit(m_state->buildResearchQuery(f));
    m_research->setObjectName(QStringLiteral("researchField"));
    m_research->addAction(pageIcon(PageIcon::Search, role(quenmoor::kSecondaryText)), QLineEdit::LeadingPosition);
    m_research->setClearButtonEnabled(true);
    m_research->setStyleSheet(page_kit::inputSheet());
    connect(m_research, &QLineEdit::returnPressed, this, [this] { search(QStringLiteral("google")); });
    body->addWidget(m_research);
    auto *build = new QPushButton(pageIcon(PageIcon::Star, role(quenmoor::kGold)),
                                  QStringLiteral("Build Search from Record"));
    build->setObjectName(QStringLiteral("buildSearchButton"));
    build->setFlat(true);
    build->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 6px 8px; text-align: left; }")
                             .arg(css(role(quenmoor::kGold))));
    connect(build, &QPushButton::clicked, this, &KeepsakeEditScreen::refreshResearch);
    body->addWidget(build, 0, Qt::AlignLeft);
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    QPushButton *online = page_kit::filledButton(pageIcon(PageIcon::Compass, role(quenmoor::kOnGold)),
                                                 QStringLiteral("Research Online"));
    online->setObjectName(QStringLiteral("researchOnlineButton"));
    connect(online, &QPushButton::clicked, this, &KeepsakeEditScreen::researchOnline);
    flow->addWidget(online);
    // Each pair holds a button label and the key that researchUrl() takes. The key also ends the
    // object name, so the eBay Sold button becomes research_sold.
    const std::pair<const char *, const char *> sites[] = {{"Google", "google"},
                                                           {"Google Images", "images"},
                                                           {"eBay", "ebay"},
                                                           {"eBay Sold", "sold"},
                                                           {"Etsy", "etsy"},
                                                           {"Auction / Reference Sites", "auction"}};
    for (const auto &[label, key] : sites) {
        QPushButton *site = page_kit::outlinedButton(QIcon(), QString::fromUtf8(label));
        site->setObjectName(QStringLiteral("research_") + QString::fromLatin1(key));
        // Each lambda owns a copy of its key, since the loop variable is gone by the time a button
        // is clicked.
        const QString k = QString::fromLatin1(key);
        connect(site, &QPushButton::clicked, this, [this, k] { search(k); });
        flow->addWidget(site);
    }
    body->addWidget(buttons);
    column->addWidget(researchCard);

    // Identification.
    column->addWidget(sectionHeading(QStringLiteral("Identification & Description"), c.identificationText));
    m_title = textField(QStringLiteral("Title / Identification"), {}, f.title, 1, QStringLiteral("titleField"));
    column->addWidget(m_title.widget);
    m_description = textField(QStringLiteral("Description / Identifying Details"), c.descriptionHint, f.description, 4,
                              QStringLiteral("descriptionField"));
    column->addWidget(m_description.widget);
    m_year = textField(QStringLiteral("Year / Date"), {}, f.year, 1, QStringLiteral("yearField"));
    m_acquiredFrom = textField(QStringLiteral("Acquired From"), {}, f.acquiredFrom, 1,
                               QStringLiteral("acquiredFromField"));
    column->addWidget(sideBySide(m_year.widget, m_acquiredFrom.widget));

    // Condition.
    column->addWidget(sectionHeading(QStringLiteral("Condition"), c.conditionText));
    column->addWidget(page_kit::text(QStringLiteral("Condition"), 12, 500, role(quenmoor::kSecondaryText)));
    m_condition = new QComboBox;
    m_condition->setObjectName(QStringLiteral("conditionField"));
    m_condition->setStyleSheet(page_kit::inputSheet());
    m_condition->addItems(KeepsakeEditorState::kConditions);
    // A stored condition that is not in kConditions gives index -1, which leaves the box without a
    // choice. The state still holds the stored text, so a save without touching the box writes it
    // back unchanged.
    m_condition->setCurrentIndex(int(KeepsakeEditorState::kConditions.indexOf(m_state->condition())));
    // This signal fires for a user's choice but not for the setCurrentIndex() call above, so
    // opening the editor cannot overwrite the condition. The choice goes straight to the state
    // because form() does not carry it.
    connect(m_condition, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state->setCondition(m_condition->itemText(index));
    });
    column->addWidget(m_condition);
    m_conditionNotes = textField(QStringLiteral("Condition Notes"), c.conditionNotesHint, f.conditionNotes, 3,
                                 QStringLiteral("conditionNotesField"));
    column->addWidget(m_conditionNotes.widget);

    // Provenance and family.
    column->addWidget(sectionHeading(QStringLiteral("Provenance & Family History"), c.provenanceText));
    m_provenance = textField(QStringLiteral("Ownership / Provenance History"),
                             QStringLiteral("Who owned it, how it passed through the family, where it came from..."),
                             f.provenance, 4, QStringLiteral("provenanceField"));
    column->addWidget(m_provenance.widget);
    // The section works on the same object that writes the links during a save, so its selection
    // never has to be copied into the form.
    column->addWidget(new FamilyConnectionsSection(m_state->family()));

    // Value.
    column->addWidget(sectionHeading(QStringLiteral("Value & Appraisal"), c.valueText));
    // Amounts are edited as text and parsed only for a save. save() marks each of these two fields
    // as valid or not.
    m_purchasePrice = amountField(QStringLiteral("Purchase Price"), f.purchasePrice,
                                  QStringLiteral("purchasePriceField"));
    m_estimatedValue = amountField(QStringLiteral("Estimated / Appraised Value"), f.estimatedValue,
                                   QStringLiteral("estimatedValueField"));
    column->addWidget(sideBySide(m_purchasePrice.widget, m_estimatedValue.widget));
    m_appraisalSource = textField(QStringLiteral("Value / Appraisal Source"),
                                  QStringLiteral("Appraiser, eBay sold comps, auction house..."), f.appraisalSource, 1,
                                  QStringLiteral("appraisalSourceField"));
    m_valuationDate = textField(QStringLiteral("Valuation Date"), QStringLiteral("2026-08-30 or Aug 2026"),
                                f.valuationDate, 1, QStringLiteral("valuationDateField"));
    column->addWidget(sideBySide(m_appraisalSource.widget, m_valuationDate.widget));

    // Supporting materials.
    QWidget *documentsCard = card(body);
    documentsCard->setObjectName(QStringLiteral("documentsCard"));
    auto *documentsHeader = new QHBoxLayout;
    documentsHeader->addWidget(page_kit::text(QStringLiteral("Supporting Materials"), 17, 700, role(quenmoor::kCream)),
                               1);
    QPushButton *addFiles = tonalButton(PageIcon::Document, QStringLiteral("Add Files"));
    addFiles->setObjectName(QStringLiteral("addFilesButton"));
    connect(addFiles, &QPushButton::clicked, this, &KeepsakeEditScreen::addFiles);
    documentsHeader->addWidget(addFiles);
    body->addLayout(documentsHeader);
    body->addWidget(page_kit::text(c.documentsText, 13, 400, role(quenmoor::kSecondaryText)));
    m_documents = new QVBoxLayout;
    m_documents->setSpacing(4);
    body->addLayout(m_documents);
    column->addWidget(documentsCard);

    m_notes = textField(QStringLiteral("History / Research Notes"), c.notesHint, f.notes, 6,
                        QStringLiteral("notesField"));
    column->addWidget(m_notes.widget);

    // Created without text or icon, because renderSaving() sets both.
    m_save = page_kit::filledButton(QIcon(), QString());
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &KeepsakeEditScreen::save);
    column->addWidget(m_save, 0, Qt::AlignRight);
    column->addStretch(1);

    // One signal covers the changes in the state, including those passed on from the family
    // connections, so the three parts are redrawn together. The text fields are not refilled here,
    // which keeps unsaved typing intact when a photo is added or a load ends.
    connect(m_state, &KeepsakeEditorState::changed, this, [this] {
        renderPhotos();
        renderDocuments();
        renderSaving();
    });
    // No changed() has reached this screen yet, so the first drawing has to be asked for.
    renderPhotos();
    renderDocuments();
    renderSaving();
    // Started after the connection above, so that the changes the load reports reach
    // renderSaving() and the save button can follow them.
    m_state->family()->load();
    // Pictures handed over at opening join the strip through changed() once all of them have been
    // copied.
    m_state->importInitialImages();
}

// The values are matched to KeepsakeForm by position and are all strings, so two swapped entries
// would compile and quietly mix up fields. The order has to agree with KeepsakeForm::of(). The
// condition, photos and documents are absent because the state already holds them.
KeepsakeForm KeepsakeEditScreen::form() const
{
    return {m_title.text(),           m_description.text(),         m_year.text(),
            m_acquiredFrom.text(),    m_purchasePrice.edit->text(), m_estimatedValue.edit->text(),
            m_notes.text(),           m_conditionNotes.text(),      m_provenance.text(),
            m_appraisalSource.text(), m_valuationDate.text()};
}

// Rebuilds the whole strip from the state's list. The index a remove button captures is right only
// for the list it was drawn from, so a change to the images must be followed by a redraw, which
// changed() brings about.
void KeepsakeEditScreen::renderPhotos()
{
    page_kit::clearLayout(m_photos);
    const KeepsakeEditorConfig &c = m_state->config();
    const QStringList &images = m_state->images();
    if (images.isEmpty()) {
        // The valuable config sets this flag and gets a tinted box 180 pixels high; with the flag
        // off a plain line of text appears.
        if (c.photoPlaceholderBox) {
            auto *box = new QFrame;
            box->setObjectName(QStringLiteral("noPhotosBox"));
            box->setFixedHeight(180);
            // The selector names this one frame, because a bare background rule would also apply
            // to the icon and label inside it.
            box->setStyleSheet(
                QStringLiteral("QFrame#noPhotosBox { background: %1; border-radius: 8px; }").arg(css(gold(0.06))));
            auto *inside = new QVBoxLayout(box);
            inside->addStretch(1);
            inside->addWidget(iconLabel(PageIcon::PhotoLibrary, 48, role(quenmoor::kSecondaryText)), 0,
                              Qt::AlignCenter);
            inside->addWidget(page_kit::text(QStringLiteral("No photos added yet"), 14, 400,
                                             role(quenmoor::kSecondaryText), false),
                              0, Qt::AlignCenter);
            inside->addStretch(1);
            m_photos->addWidget(box);
        } else {
            QLabel *none = page_kit::text(QStringLiteral("No photos added yet"), 14, 400,
                                          role(quenmoor::kSecondaryText));
            none->setObjectName(QStringLiteral("noPhotos"));
            m_photos->addWidget(none);
        }
        return;
    }
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(c.tileGap);
    for (int i = 0; i < images.size(); ++i) {
        auto *tile = new page_kit::PictureBox;
        tile->setObjectName(QStringLiteral("photoTile"));
        tile->setFixedSize(c.tileWidth, c.stripHeight);
        // The symbol is set on each tile but a picture only when its file exists, so a photo that
        // has gone from the disk still has a tile and can be removed from the record.
        tile->setSymbol(PageIcon::BrokenImage);
        tile->setCover(c.tileCover);
        if (QFileInfo::exists(images[i]))
            tile->setImageFile(images[i]);
        auto *remove = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kCream)),
                                            c.tileRemoveToolTip ? QStringLiteral("Remove from record") : QString());
        remove->setObjectName(QStringLiteral("removePhoto"));
        remove->setParent(tile);
        // The button lies on the picture, outside any layout, so it keeps the place given here.
        // With the valuable tile width of 260 it sits at x = 226, 4 pixels from the top.
        remove->move(c.tileWidth - 34, 4);
        connect(remove, &QToolButton::clicked, this, [this, i] { m_state->removeImage(i); });
        row->addWidget(tile);
    }
    row->addStretch(1);
    QScrollArea *scroll = scrollArea(strip);
    // With resizing off the scroll area leaves the strip at its own size, which adjustSize() takes
    // from the layout. Three valuable tiles with two gaps need 3 x 260 + 2 x 12 = 804 pixels, and
    // a narrower page scrolls sideways.
    scroll->setWidgetResizable(false);
    strip->adjustSize();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is off, so the height has to cover a full tile and the horizontal bar below
    // it. A strip height of 200 gives 216.
    scroll->setFixedHeight(c.stripHeight + 16);
    m_photos->addWidget(scroll);
}

// Redraws from scratch like renderPhotos(), and for the same reason: the remove buttons hold
// positions in the list.
void KeepsakeEditScreen::renderDocuments()
{
    page_kit::clearLayout(m_documents);
    const QStringList &documents = m_state->documents();
    if (documents.isEmpty()) {
        QLabel *none = page_kit::text(QStringLiteral("No supporting materials attached."), 14, 400,
                                      role(quenmoor::kSecondaryText));
        none->setObjectName(QStringLiteral("noDocuments"));
        m_documents->addWidget(none);
        return;
    }
    for (int i = 0; i < documents.size(); ++i) {
        // The click handler keeps its own copy of the path and does not depend on the list, which
        // may have changed by then.
        const QString path = documents[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("documentRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->addWidget(iconLabel(PageIcon::Document, 20, role(quenmoor::kGold)));
        auto *open = new QPushButton(buttonText(QFileInfo(path).fileName()));
        open->setObjectName(QStringLiteral("documentName"));
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 4px; }")
                                .arg(css(role(quenmoor::kCream))));
        connect(open, &QPushButton::clicked, this, [this, path] { openFile(path); });
        line->addWidget(open, 1);
        auto *remove = page_kit::iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kCream)),
                                            QStringLiteral("Remove from record"));
        remove->setObjectName(QStringLiteral("removeDocument"));
        // Removal goes by position and not by path, so if the same path is listed twice only the
        // clicked row goes.
        connect(remove, &QToolButton::clicked, this, [this, i] { m_state->removeDocument(i); });
        line->addWidget(remove);
        m_documents->addWidget(row);
    }
}

// While a save runs the label changes and the check icon is dropped. The state emits changed()
// again when the save ends, so a failed save brings both back and leaves canSave() to decide
// whether the button works.
void KeepsakeEditScreen::renderSaving()
{
    const bool saving = m_state->isSaving();
    m_save->setEnabled(m_state->canSave());
    m_save->setText(saving ? QStringLiteral("Saving...") : m_state->config().saveText);
    m_save->setIcon(saving ? QIcon() : pageIcon(PageIcon::Check, role(quenmoor::kOnGold)));
}

// Both amount fields are marked first, because the state repeats the check and, if one is invalid,
// returns without calling either callback. The marks are then what tells the user. Valid results
// are passed on too, so a mark from an earlier attempt does not linger.
void KeepsakeEditScreen::save()
{
    const KeepsakeForm f = form();
    const KeepsakeEditorState::Validation valid = KeepsakeEditorState::validate(f);
    m_purchasePrice.showValid(valid.purchasePriceValid);
    m_estimatedValue.showValid(valid.estimatedValueValid);
    // Success closes the route with true. On failure the page stays open with the typed text, and
    // the message starts with the config's saveFailure.
    m_state->save(f, page_kit::closeWithTrue(this), page_kit::showFailure(this));
}

// Asks before deleting, and does nothing unless the state reports a stored record. The route
// closes from the callback that follows a successful deletion, not from the confirmation.
void KeepsakeEditScreen::remove()
{
    if (!m_state->isEditing())
        return;
    // The answer may arrive after the screen is gone. A QPointer turns null when the widget is
    // destroyed, where a captured this would dangle.
    QPointer<KeepsakeEditScreen> self(this);
    askConfirmation(this,
                    {QStringLiteral("deleteDialog"), m_state->config().deleteTitle, m_state->config().deleteText,
                     QStringLiteral("Delete"), QStringLiteral("deleteConfirm")},
                    [self](bool confirmed) {
                        if (!self || !confirmed)
                            return;
                        self->m_state->remove(page_kit::closeWithTrue(self));
                    });
}

// An empty answer, as from a cancelled dialog, leaves the record alone. The state copies the
// chosen files before listing them, so the record refers to the copies and not to the originals.
void KeepsakeEditScreen::addPhotos()
{
    const QStringList chosen = m_picker(this, true);
    if (!chosen.isEmpty())
        m_state->addImages(chosen);
}

// Takes the same path as addPhotos(), but offers other files as well and adds to the documents.
void KeepsakeEditScreen::addFiles()
{
    const QStringList chosen = m_picker(this, false);
    if (!chosen.isEmpty())
        m_state->addDocuments(chosen);
}

// A path that no longer leads to a file, or leads to a folder, is ignored, so clicking a stale
// attachment does nothing.
void KeepsakeEditScreen::openFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return;
#ifdef Q_OS_WIN
    // Explorer opens the file with the program registered for its type. Because it is started
    // detached, the editor does not wait for it.
    QProcess::startDetached(QStringLiteral("explorer.exe"), {path});
#else
    // This runs from a click handler, and Qt does not support exceptions passing through its event
    // loop, so the error ends in the log.
    try {
        nativePlugins::urlLaunching()->openFile(path);
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("URL LAUNCH"), errorText(error));
    }
#endif
}

// Replaces whatever was typed in the search field with a query built from the current form, then
// puts the cursor at the end so that more words can be added.
void KeepsakeEditScreen::refreshResearch()
{
    m_research->setText(m_state->buildResearchQuery(form()));
    m_research->setCursorPosition(int(m_research->text().size()));
}

// Gives the trimmed search text. A field that is empty or holds only spaces is first filled from
// the form; if that yields nothing either, the user sees a message and the caller gets nullopt and
// must stop.
std::optional<QString> KeepsakeEditScreen::query()
{
    if (m_research->text().trimmed().isEmpty())
        refreshResearch();
    const QString q = m_research->text().trimmed();
    if (!q.isEmpty())
        return q;
    page_messages::show(this, QStringLiteral("Enter identifying details first."), 4000);
    return std::nullopt;
}

// Opens one site in the browser. The early return stays silent because query() has already told
// the user what is needed.
void KeepsakeEditScreen::search(const QString &key)
{
    const std::optional<QString> q = query();
    if (!q)
        return;
    const QUrl url(keepsake_rules::researchUrl(key, *q, keepsake_rules::ResearchSites::fromSettings()));
    if (!launch(url))
        page_messages::show(this, QStringLiteral("Could not open ") + key + QStringLiteral("."));
}

// Opens four of the six sites in turn and leaves Etsy and the auction sites to their own buttons.
// The addresses are built before the first launch, so editing the search text meanwhile does not
// affect the later ones.
void KeepsakeEditScreen::researchOnline()
{
    const std::optional<QString> q = query();
    if (!q)
        return;
    const keepsake_rules::ResearchSites sites = keepsake_rules::ResearchSites::fromSettings();
    QStringList urls;
    for (const char *key : {"google", "images", "ebay", "sold"})
        urls.append(keepsake_rules::researchUrl(QString::fromLatin1(key), *q, sites));
    // The launches are spread over time by a timer, so the screen may close before a failure is
    // reported. The flag is copied for the callback, which can run once for each address that
    // fails.
    QPointer<KeepsakeEditScreen> self(this);
    const bool report = m_state->config().reportResearchFailures;
    launchInSequence(this, urls, launch, [self, report] {
        if (self && report)
            page_messages::show(self, QStringLiteral("One of the research sites could not be opened."), 4000);
    });
}

// Without an antique the editor opens as an add form. The screen is returned without a parent, so
// the caller has to place or own it.
KeepsakeEditScreen *antiqueEditScreen(std::optional<Antique> antique, QStringList initialImagePaths)
{
    std::optional<KeepsakeRecord> record;
    // The editor works on the shared KeepsakeRecord part, and the cast copies just that part.
    if (antique)
        record = static_cast<const KeepsakeRecord &>(*antique);
    return new KeepsakeEditScreen(KeepsakeEditorConfig::antique(), record, std::move(initialImagePaths));
}

// Differs from antiqueEditScreen() in the record type and the config, which decides the kind
// saved, the folders and the wording.
KeepsakeEditScreen *valuableEditScreen(std::optional<Valuable> valuable, QStringList initialImagePaths)
{
    std::optional<KeepsakeRecord> record;
    if (valuable)
        record = static_cast<const KeepsakeRecord &>(*valuable);
    return new KeepsakeEditScreen(KeepsakeEditorConfig::valuable(), record, std::move(initialImagePaths));
}
