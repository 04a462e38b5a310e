/*
 * Lets the user choose a collection and then a way to add something to it. The page keeps the
 * choice in a state object, whose changed signal makes refresh() restyle the tiles, and an action
 * tile works only when that state allows actions. Choosing files asks the state where the
 * collection leads, then opens an editor with picked images, calls a page callback, or opens the
 * sports card dialog. That dialog runs its own image picking and hands one path back to the page
 * when accepted.
 */
#include "screens/quick_capture/quick_capture_page.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/flow_grid.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace page_style;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a value left
// without an icon. The return after it serves a value outside the list.
PageIcon iconOf(QuickCaptureState::CollectionIcon icon)
{
    switch (icon) {
    case QuickCaptureState::CollectionIcon::PhotoLibrary:
        return PageIcon::PhotoLibrary;
    case QuickCaptureState::CollectionIcon::Inventory:
        return PageIcon::Inventory;
    case QuickCaptureState::CollectionIcon::Diamond:
        return PageIcon::Diamond;
    case QuickCaptureState::CollectionIcon::Coin:
        return PageIcon::Coin;
    case QuickCaptureState::CollectionIcon::Baseball:
        return PageIcon::Baseball;
    case QuickCaptureState::CollectionIcon::Document:
        return PageIcon::Document;
    }
    return PageIcon::Inventory;
}

// The sheet selects by object name because QLabel is itself a QFrame; a plain QFrame rule would
// draw the border around the labels inside the tile too. Tiles therefore need the name captureTile
// for their style to apply.
QString tileSheet(bool selected)
{
    return QStringLiteral("QFrame#captureTile { background: %1; border: 1px solid %2; border-radius: 3px; }")
        .arg(css(role(selected ? quenmoor::kButtonFill : quenmoor::kCardFill)), css(gold(selected ? 1.0 : 0.28)));
}

// One action tile, 290 pixels wide: icon, title, description and where it works.
ClickableFrame *captureAction(PageIcon icon, const QString &title, const QString &description,
                              const QString &platformTag)
{
    // Made without a parent; the caller puts the tile into its grid. The fixed width of 290 is
    // also built into the column formula of the action grid, so the two change together.
    auto *tile = new ClickableFrame;
    tile->setObjectName(QStringLiteral("captureTile"));
    tile->setStyleSheet(tileSheet(false));
    tile->setFixedWidth(290);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(6);
    column->addWidget(iconLabel(icon, 30, gold()));
    column->addWidget(label(title, 16, 700, QColor(kCream)));
    column->addWidget(label(description, 13, 400, QColor(kIvory)));
    QLabel *tag = label(platformTag, 10, 700, QColor(kGreyBlue), false);
    // The label's own font is changed on a copy and set again, which keeps the size and weight
    // chosen by label().
    QFont font = tag->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    tag->setFont(font);
    column->addWidget(tag);
    tile->setProperty("actionTitle", title);
    return tile;
}

QLabel *stepHeading(const QString &text)
{
    QLabel *result = label(text, 14, 800, gold(), false);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    result->setFont(font);
    return result;
}

} // namespace

// Builds both steps of the page once. Later changes go through refresh(), which finds its widgets
// again by the tile lists, the object names and the property set here.
QuickCapturePage::QuickCapturePage(QuickCaptureCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)),
      m_pickImage(systemImagePicker(QStringLiteral("Choose an image")))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    page->addWidget(new QuenmoorAppBar(QStringLiteral("Quick Capture"), this));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);

    QFrame *header = card(content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 18, 20, 18);
    headerRow->setSpacing(16);
    headerRow->addWidget(iconLabel(PageIcon::Camera, 40, gold()), 0, Qt::AlignTop);
    auto *headerText = new QVBoxLayout;
    headerText->setSpacing(6);
    headerText->addWidget(label(QStringLiteral("ADD TO KELDMARK VEYRA"), 20, 800, QColor(kCream)));
    headerText->addWidget(label(QStringLiteral("Choose what you are adding first. Keldmark Veyra can then present the "
                                               "right capture and cataloging tools."),
                                14, 400, QColor(kIvory)));
    headerRow->addLayout(headerText, 1);
    column->addWidget(header);

    column->addSpacing(4);
    column->addWidget(stepHeading(QStringLiteral("1  CHOOSE A COLLECTION")));
    // The number of columns is asked from the state class for a given width, so the rule stays
    // outside the widget code.
    m_collections = new FlowGrid(
        12, [](int width) { return QuickCaptureState::collectionColumns(width); }, content);
    for (const auto &collection : QuickCaptureState::collections()) {
        auto *tile = new ClickableFrame;
        tile->setObjectName(QStringLiteral("captureTile"));
        // The key of the tile: refresh() compares this property with the selected name to decide
        // which tile is marked.
        tile->setProperty("collection", collection.name);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 14, 14, 14);
        row->setSpacing(14);
        row->addWidget(iconLabel(iconOf(collection.icon), 28, gold()), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(label(collection.name, 16, 700, QColor(kCream)));
        texts->addWidget(label(collection.note, 13, 400, QColor(kIvory)));
        row->addLayout(texts, 1);
        // The check mark exists on every collection tile from the start and is only shown or
        // hidden. refresh() looks it up by this object name and uses it without a null test.
        QLabel *check = iconLabel(PageIcon::Check, 22, gold(), tile);
        check->setObjectName(QStringLiteral("selectedCheck"));
        row->addWidget(check, 0, Qt::AlignVCenter);
        // The name is copied into the handler because the loop's reference is gone by the time of
        // a click. Selecting changes only the state.
        connect(tile, &ClickableFrame::clicked, this, [this, name = collection.name] { m_state.select(name); });
        m_collections->addWidget(tile);
        m_collectionTiles.append(tile);
    }
    column->addWidget(m_collections);

    column->addSpacing(4);
    column->addWidget(stepHeading(QStringLiteral("2  CHOOSE HOW TO ADD IT")));
    // A tile of 290 plus a gap of 12 makes 302, and the last tile needs no gap, hence width + 12.
    // At 892 pixels 904 / 302 gives 2 columns, at 894 pixels 906 / 302 gives 3. The clamp keeps
    // one column on a narrow page and stops at three, the number of actions.
    auto *actions = new FlowGrid(
        12, [](int width) { return std::clamp((width + 12) / 302, 1, 3); }, content);
    actions->setPackedAtStart(true);
    struct Action {
        PageIcon icon;
        const char *title;
        const char *description;
        const char *tag;
        std::function<void()> onTap;
    };
    // The first two actions only show a message that names the feature; the third goes on to
    // chooseFiles().
    const QList<Action> list{
        {PageIcon::Camera, "Camera", "Take a new picture", "MOBILE",
         [this] { page_messages::show(this, QuickCaptureState::mobileMessage(QStringLiteral("Camera capture"))); }},
        {PageIcon::CameraRoll, "Camera Roll", "Choose a recent phone photo", "MOBILE",
         [this] { page_messages::show(this, QuickCaptureState::mobileMessage(QStringLiteral("Camera Roll"))); }},
        {PageIcon::Folder, "Choose Files", "Select existing files from this device", "DESKTOP + MOBILE",
         [this] { chooseFiles(); }},
    };
    for (const Action &action : list) {
        ClickableFrame *tile = captureAction(action.icon, QString::fromUtf8(action.title),
                                             QString::fromUtf8(action.description), QString::fromUtf8(action.tag));
        // The handler copies onTap because the list is local to the constructor. The tiles are
        // dimmed but not disabled, so they still send clicks, and the test at click time is what
        // keeps an action from running too early.
        connect(tile, &ClickableFrame::clicked, this, [this, onTap = action.onTap] {
            if (m_state.actionsEnabled())
                onTap();
        });
        // The tile takes ownership of the effect. refresh() casts graphicsEffect() to this type
        // without checking, so an action tile must not be given another effect or none.
        auto *dim = new QGraphicsOpacityEffect(tile);
        tile->setGraphicsEffect(dim);
        actions->addWidget(tile);
        m_actionTiles.append(tile);
    }
    column->addWidget(actions);

    m_selectionLine = label(QString(), 15, 700, QColor(kCream));
    column->addWidget(m_selectionLine);
    m_workflowNote = label(QStringLiteral("Choose Files now uses the collection’s existing workflow. Antiques and "
                                          "Valuables open a new item with the selected images; specialized catalogs "
                                          "open their existing module."),
                           13, 400, QColor(kGreyBlue));
    column->addWidget(m_workflowNote);

    QFrame *safe = card(content);
    auto *safeRow = new QHBoxLayout(safe);
    safeRow->setContentsMargins(18, 14, 18, 14);
    safeRow->setSpacing(14);
    safeRow->addWidget(iconLabel(PageIcon::Shield, 26, gold()), 0, Qt::AlignTop);
    safeRow->addWidget(label(QStringLiteral("Safe by default: Quick Capture will add to the catalog. It will not "
                                            "automatically move, rename, or delete your originals."),
                             14, 400, QColor(kIvory)),
                       1);
    column->addWidget(safe);
    column->addStretch(1);

    page->addWidget(scrollArea(content, this), 1);
    // The first call comes after all tiles and labels exist, because it sets the selection line,
    // the note and the look of both tile lists.
    connect(&m_state, &QuickCaptureState::changed, this, &QuickCapturePage::refresh);
    refresh();
}

// Derives the whole look from the state, so it can be repeated freely. With nothing selected, no
// collection tile is marked and the workflow note is hidden.
void QuickCapturePage::refresh()
{
    const auto &selected = m_state.selectedCollection();
    for (QWidget *tile : std::as_const(m_collectionTiles)) {
        const bool isSelected = selected && tile->property("collection").toString() == *selected;
        tile->setStyleSheet(tileSheet(isSelected));
        tile->findChild<QLabel *>(QStringLiteral("selectedCheck"))->setVisible(isSelected);
    }
    // Opacity and cursor only signal whether the actions work. The block itself sits in the click
    // handler.
    for (QWidget *tile : std::as_const(m_actionTiles)) {
        static_cast<QGraphicsOpacityEffect *>(tile->graphicsEffect())
            ->setOpacity(m_state.actionsEnabled() ? 1.0 : 0.46);
        tile->setCursor(m_state.actionsEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    m_selectionLine->setText(m_state.selectionLine());
    m_workflowNote->setVisible(selected.has_value());
}

// Without a picker the result is treated like a picker that returned nothing. Callers take an
// empty list to mean that no image was chosen.
QStringList QuickCapturePage::pickImages()
{
    return QuickCaptureState::pickedImages(m_pickImage ? m_pickImage(this) : std::nullopt);
}

// The state decides where the selected collection leads, and this switch only carries it out. The
// three page callbacks are optional, and an unset one makes the choice do nothing. Only the two
// editor cases pick images before going on.
void QuickCapturePage::chooseFiles()
{
    switch (m_state.chooseFilesHandoff()) {
    case QuickCaptureState::Handoff::Nothing:
        return;
    case QuickCaptureState::Handoff::AntiqueEditor:
        openEditor(m_openAntiqueEditor, QStringLiteral("antique"));
        return;
    case QuickCaptureState::Handoff::ValuableEditor:
        openEditor(m_openValuableEditor, QStringLiteral("valuable"));
        return;
    case QuickCaptureState::Handoff::PhotosPage:
        if (m_callbacks.onOpenPhotos)
            m_callbacks.onOpenPhotos();
        return;
    case QuickCaptureState::Handoff::SportsCardDialog:
        chooseSportsCardImage();
        return;
    case QuickCaptureState::Handoff::CoinsPage:
        if (m_callbacks.onOpenCoins)
            m_callbacks.onOpenCoins();
        return;
    case QuickCaptureState::Handoff::DocumentsPage:
        if (m_callbacks.onOpenDocuments)
            m_callbacks.onOpenDocuments();
        return;
    }
}

// Picks the images first and then passes all of them to the editor, or tells the user that there
// is none.
void QuickCapturePage::openEditor(const EditorOpener &opener, const QString &what)
{
    // The page may be destroyed while the picker is open. The guard must be tested before opener
    // is read, since opener refers to a member of this page.
    QPointer<QuickCapturePage> guard(this);
    const QStringList images = pickImages();
    if (images.isEmpty() || !guard)
        return;
    if (opener) {
        opener(this, images);
        return;
    }
    // The editor is not part of this build yet: say so, and leave the chosen file alone.
    page_messages::show(this, QStringLiteral("The %1 editor is not available yet; %2 was not added.")
                                  .arg(what, QFileInfo(images.first()).fileName()));
}

// The dialog is opened without waiting for it, so the result arrives in the accepted handler and a
// cancelled dialog leaves no trace.
void QuickCapturePage::chooseSportsCardImage()
{
    auto *dialog = new SportsCardImageDialog(m_pickImage, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QuickCapturePage> guard(this);
    // The handler can still use the dialog although it deletes itself on close, because Qt defers
    // that deletion until control returns to the event loop.
    connect(dialog, &QDialog::accepted, this, [this, guard, dialog] {
        // The callback runs only when handedOver() yields a path and the owner has set one.
        const auto path = SportsCardImageChoice::handedOver(dialog->choice().chosenPath());
        if (path && guard && m_callbacks.onSportsCardImageChosen)
            m_callbacks.onSportsCardImageChosen(*path);
    });
    dialog->open();
}

// Takes its own copy of the picker, so it does not depend on the page's member while open. The
// path chosen here stays in m_choice, which the page reads on acceptance.
SportsCardImageDialog::SportsCardImageDialog(ImagePicker picker, QWidget *parent)
    : QDialog(parent), m_pickImage(std::move(picker))
{
    setObjectName(QStringLiteral("sportsCardImageDialog"));
    setWindowTitle(QStringLiteral("Choose Sports Card Image"));
    setModal(true);
    setFixedWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("Choose Sports Card Image"), 19, 700, QColor(kCream)));
    column->addWidget(label(QStringLiteral("Choose a photo or scan of the card first. After that, Keldmark Veyra will "
                                           "open your card list so you can select the matching card."),
                            14, 400, QColor(kIvory)));
    auto *choose = new QPushButton(pageIcon(PageIcon::Folder, gold()), QStringLiteral("Choose Card Image"), this);
    choose->setObjectName(QStringLiteral("chooseCardImage"));
    choose->setProperty("buttonStyle", QStringLiteral("outlined"));
    connect(choose, &QPushButton::clicked, this, &SportsCardImageDialog::chooseImage);
    column->addWidget(choose, 0, Qt::AlignLeft);
    // The chosen file's name is the user's text: plain, and cut rather than widening the
    // dialog past its width.
    m_chosen = new QLabel(this);
    m_chosen->setTextFormat(Qt::PlainText);
    m_chosen->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_chosen->setVisible(false);
    column->addWidget(m_chosen);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelCardImage"));
    cancel->setProperty("buttonStyle", QStringLiteral("text"));
    // Disabled until chooseImage() has recorded a usable choice. It is the only button connected
    // to accept().
    m_select = new QPushButton(pageIcon(PageIcon::ArrowForward, QColor(kCream)),
                               QStringLiteral("Select Matching Card"));
    m_select->setObjectName(QStringLiteral("selectMatchingCard"));
    m_select->setProperty("buttonStyle", QStringLiteral("filled"));
    m_select->setEnabled(false);
    connect(m_select, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(dialogButtons(cancel, m_select));
}

// May be used repeatedly, and a new pick goes to m_choice again. If the picker is cancelled the
// early return comes before pick(), so an earlier choice, its label and the enabled button stay as
// they were.
void SportsCardImageDialog::chooseImage()
{
    // Needed because the dialog can be destroyed while the picker is open; from the test on,
    // members are used again.
    QPointer<SportsCardImageDialog> guard(this);
    const QStringList picked = QuickCaptureState::pickedImages(m_pickImage ? m_pickImage(this) : std::nullopt);
    if (!guard || picked.isEmpty())
        return;
    m_choice.pick(picked);
    const QString line = QStringLiteral("✓  ") + m_choice.fileName();
    m_chosen->setToolTip(m_choice.fileName());
    // The 48 are the left and right margins of 24 each, so with the fixed width of 520 the line is
    // cut to 472 pixels. Cutting in the middle keeps the start of the name and its ending, and the
    // tool tip has the name in full.
    m_chosen->setText(m_chosen->fontMetrics().elidedText(line, Qt::ElideMiddle, width() - 48));
    m_chosen->setStyleSheet(quenmoor::textColorSheet(gold()));
    m_chosen->setVisible(true);
    m_select->setEnabled(m_choice.canSelectMatchingCard());
}
