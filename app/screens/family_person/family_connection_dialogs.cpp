/*
 * Builds dialogs for what is connected to a person: photos, a story, a sports card, a group,
 * documents, keepsakes and a Known Person link. The free functions fill a dialog once and return
 * it without showing it, and report buttons and photo clicks through callbacks or the dialog
 * result. The three dialog classes keep their data and rebuild their lists, the documents on
 * refresh() and the other two on each search change. Storing a change is left to the caller, which
 * acts on the callbacks, the selection or the chosen name.
 */
#include "screens/family_person/family_connection_dialogs.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/lower_text.h"
#include "screens/family_person/person_choice_list.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>

using namespace family_tree_look;
using family_person_connections::KnownPersonRow;

namespace {

// Made without a parent; the button gets its owner when the row holding it joins the dialog's
// layout. It rejects the dialog, the same outcome as Cancel.
QToolButton *closeButton(QDialog *dialog)
{
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("dialogCloseButton"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(QIcon(family_person_look::pixmap(QStringLiteral("close"), 20, cream())));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    return close;
}

// A heading row: an icon, the title, optional widgets, the close button.
QHBoxLayout *headingRow(QDialog *dialog, const QString &iconName, const QString &title,
                        std::initializer_list<QWidget *> extra = {})
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    if (!iconName.isEmpty())
        row->addWidget(family_person_look::icon(iconName, 22, gold()));
    row->addWidget(page_style::label(title, 19, 800, cream(), false), 1);
    for (QWidget *w : extra)
        row->addWidget(w);
    row->addWidget(closeButton(dialog));
    return row;
}

// Installs the layout on the dialog, so it is called once per dialog and before content is added.
// The title set here is the window's; a heading inside the dialog is added separately.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &name, const QString &title)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 16);
    column->setSpacing(12);
    return column;
}

void clear(QVBoxLayout *layout)
{
    // Both the item and its widget are deleted, as the widget would otherwise stay behind as a
    // child of the host. Stretches have no widget, and deleting null does nothing. Widgets inside
    // a nested layout would not be deleted, so each row has to be a single widget, as in refresh()
    // and rebuild().
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// open receives the photo's position in paths, not the path itself; an empty function leaves the
// tiles without a click action.
QWidget *photoGrid(const QStringList &paths, int maxTile, int gap, int width, int decodeWidth,
                   const std::function<void(int)> &open)
{
    auto *host = new QWidget;
    auto *grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(gap);
    // The last column needs no gap after it, so one gap is added to the width: 1040 with tiles of
    // 240 and gaps of 12 gives 1052 / 252 = 4 columns. A width below maxTile still gets one
    // column, and the tile then shrinks to that width.
    const int columns = std::max(1, (width + gap) / (maxTile + gap));
    const int tile = std::min(maxTile, (width - (columns - 1) * gap) / columns);
    for (int i = 0; i < paths.size(); ++i) {
        auto *t = new EventPhotoTile(paths[i], decodeWidth, QSize(tile, tile));
        if (open)
            QObject::connect(t, &EventPhotoTile::clicked, t, [open, i] { open(i); });
        grid->addWidget(t, i / columns, i % columns);
    }
    // An empty row and column past the tiles take the spare space, which keeps the tiles together
    // at the top left. Seven photos in four columns fill rows 0 and 1, and row 2 stretches.
    grid->setRowStretch(int(paths.size()) / columns + 1, 1);
    grid->setColumnStretch(columns, 1);
    return host;
}

QLabel *chipLabel(const QString &text)
{
    auto *label = page_style::label(text, 13, 600, cream(), false);
    label->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px; padding: 4px 12px;")
                             .arg(page_style::css(QColor(quenmoor::kPanel)), page_style::css(gold(0.35))));
    return label;
}

} // namespace

namespace family_connection_dialogs {

// The caller shows the dialog. state is read while building and not kept, so later changes to the
// photos do not appear in a dialog that is already open.
QDialog *allPhotos(const FamilyPersonState &state, std::function<void(int)> openPhoto, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    // One copy serves the count and the grid, so the indexes passed to openPhoto refer to the list
    // as it was when the dialog was built.
    const QStringList paths = state.data().photoPaths;
    auto *column = dialogColumn(dialog, QStringLiteral("allPhotosDialog"),
                                state.person().displayName() + QStringLiteral(" — Photos"));
    column->addLayout(
        headingRow(dialog, QStringLiteral("photo_library"), dialog->windowTitle(),
                   {page_style::label(QStringLiteral("%1 photos").arg(paths.size()), 13, 600, gold(), false)}));
    column->addWidget(page_style::scrollArea(photoGrid(paths, 240, 12, 1100 - 60, 600, openPhoto)), 1);
    dialog->resize(1100, 760);
    return dialog;
}

// A blank title or story text is replaced by a fixed wording, while an empty byline or blank notes
// leave their part out.
QDialog *story(const QuenmoorStory &story, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    const QString title = story.title.trimmed().isEmpty() ? QStringLiteral("Family Story") : story.title.trimmed();
    auto *column = dialogColumn(dialog, QStringLiteral("storyDialog"), title);
    auto *heading = new QHBoxLayout;
    heading->addWidget(family_person_look::icon(QStringLiteral("menu_book"), 22, gold()));
    heading->addWidget(page_style::label(title, 19, 800, cream(), false), 1);
    column->addLayout(heading);
    auto *content = new QWidget;
    content->setFixedWidth(720);
    auto *text = new QVBoxLayout(content);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(10);
    if (const QString byline = family_person_connections::storyByline(story); !byline.isEmpty())
        text->addWidget(page_style::label(byline, 14, 700, gold(), true));
    const QString body = story.storyText.trimmed().isEmpty() ? QStringLiteral("No story text has been added yet.")
                                                             : story.storyText.trimmed();
    auto *bodyLabel = page_style::label(QString(), 14, 500, QColor(quenmoor::kBodyText), true);
    bodyLabel->setTextFormat(Qt::RichText);
    // The line height is set through HTML, so the text has to be escaped. Escaping comes first and
    // the line breaks are turned into tags afterwards; the other way round those tags would be
    // escaped too and show up as text.
    bodyLabel->setText(QStringLiteral("<div style=\"line-height:150%\">%1</div>")
                           .arg(body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    bodyLabel->setObjectName(QStringLiteral("storyText"));
    text->addWidget(bodyLabel);
    if (!story.notes.trimmed().isEmpty()) {
        text->addWidget(page_style::label(QStringLiteral("Notes"), 15, 700, cream(), false));
        text->addWidget(page_style::label(story.notes.trimmed(), 13, 500, QColor(quenmoor::kBodyText), true));
    }
    text->addStretch(1);
    column->addWidget(page_style::scrollArea(content), 1);
    auto *close = button(QStringLiteral("Close"), ButtonKind::Filled);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(page_style::dialogButtons(nullptr, close));
    dialog->resize(720 + 44, 560);
    return dialog;
}

// imageExists is the caller's finding: no file check is made here, and false leaves the picture
// out instead of showing a broken image icon.
QDialog *sportsCard(const SportsCard &card, bool imageExists, std::function<void()> openSportsCards, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    const QString player = card.player.trimmed().isEmpty() ? QStringLiteral("Sports Card") : card.player.trimmed();
    auto *column = dialogColumn(dialog, QStringLiteral("sportsCardDialog"), player);
    column->addLayout(headingRow(dialog, QStringLiteral("baseball"), player));
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    if (imageExists) {
        // Multiplying first matters in integer arithmetic: 300 * 5 / 7 is 214, while 5 / 7 alone
        // would be 0. The tile is an upright 5 to 7 shape.
        auto *image = new EventPhotoTile(card.imagePath.trimmed(), 900, QSize(300 * 5 / 7, 300));
        body->addWidget(image, 0, Qt::AlignHCenter);
    }
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Player"), card.player}, {QStringLiteral("Year"), card.year},
        {QStringLiteral("Set"), card.setName},   {QStringLiteral("Card Number"), card.cardNumber},
        {QStringLiteral("Team"), card.team},     {QStringLiteral("Sport"), card.sport},
        {QStringLiteral("Brand"), card.brand},   {QStringLiteral("Grade"), card.grade},
        {QStringLiteral("Status"), card.status}, {QStringLiteral("Storage"), card.storageLocation},
        {QStringLiteral("Notes"), card.notes},
    };
    // Blank values are skipped, so a card with just a player and a year shows two lines. To show
    // another detail, an entry in rows is enough.
    for (const auto &[label, value] : rows) {
        if (value.trimmed().isEmpty())
            continue;
        auto *line = new QHBoxLayout;
        auto *caption = page_style::label(label, 13, 700, QColor(quenmoor::kSecondaryText), false);
        // Each line is a layout of its own, so the fixed caption width is what lines the values
        // up.
        caption->setFixedWidth(130);
        line->addWidget(caption, 0, Qt::AlignTop);
        line->addWidget(page_style::label(value.trimmed(), 13, 500, cream(), true), 1);
        body->addLayout(line);
    }
    body->addStretch(1);
    column->addWidget(page_style::scrollArea(content), 1);
    auto *open = button(QStringLiteral("Open Sports Cards"), ButtonKind::Filled);
    open->setObjectName(QStringLiteral("openSportsCardsButton"));
    QObject::connect(open, &QPushButton::clicked, dialog, [dialog, openSportsCards] {
        // The dialog is accepted before the callback, so it is already hidden when the callback
        // opens something. A caller waiting in exec() gets control back after the callback has
        // returned.
        dialog->accept();
        if (openSportsCards)
            openSportsCards();
    });
    column->addLayout(page_style::dialogButtons(nullptr, open));
    dialog->resize(760, 650);
    return dialog;
}

// Both section headings stay when their list is empty, with a sentence in place of the chips or
// tiles.
QDialog *personGroup(const QString &name, const QStringList &people, const QStringList &photos, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    auto *column = dialogColumn(dialog, QStringLiteral("personGroupDialog"), name);
    column->addLayout(
        headingRow(dialog, QStringLiteral("people"), name,
                   {page_style::label(QStringLiteral("%1 people • %2 photos").arg(people.size()).arg(photos.size()), 13,
                                      600, gold(), false)}));
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    body->addWidget(page_style::label(QStringLiteral("People"), 15, 700, cream(), false));
    if (people.isEmpty()) {
        body->addWidget(page_style::label(QStringLiteral("No people have been added to this group."), 13, 500,
                                          QColor(quenmoor::kSecondaryText)));
    } else {
        auto *host = new QWidget;
        auto *flow = new FlowLayout(host, 8, 8);
        for (const QString &person : people)
            flow->addWidget(chipLabel(person));
        body->addWidget(host);
    }
    body->addWidget(page_style::label(QStringLiteral("Group Photos"), 15, 700, cream(), false));
    // A width of 940 holds four tiles of 220, since 950 / 230 is 4. The grid gets no open
    // function, so a click on a group photo does nothing.
    if (photos.isEmpty())
        body->addWidget(page_style::label(QStringLiteral("No photos are attached to this group."), 13, 500,
                                          QColor(quenmoor::kSecondaryText)));
    else
        body->addWidget(photoGrid(photos, 220, 10, 1000 - 60, 500, {}));
    body->addStretch(1);
    column->addWidget(page_style::scrollArea(content), 1);
    dialog->resize(1000, 720);
    return dialog;
}

// Shows the linked names as they are when the dialog is built. It changes no link itself and
// leaves that to manageLink.
QDialog *photoIdentity(const FamilyPersonState &state, std::function<void()> manageLink, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    auto *column = dialogColumn(dialog, QStringLiteral("photoIdentityDialog"), QStringLiteral("Photo Identity"));
    auto *heading = new QHBoxLayout;
    heading->addWidget(family_person_look::icon(QStringLiteral("person"), 22, gold()));
    heading->addWidget(page_style::label(QStringLiteral("Photo Identity"), 19, 800, cream(), false), 1);
    column->addLayout(heading);
    auto *content = new QWidget;
    content->setFixedWidth(520);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    const QStringList names = state.data().photoNames;
    if (names.isEmpty()) {
        body->addWidget(page_style::label(QStringLiteral("No photo names are linked."), 13, 500, cream()));
    } else {
        body->addWidget(
            page_style::label(QStringLiteral("Known Person names linked to %1:").arg(state.person().displayName()), 13,
                              500, cream()));
        auto *host = new QWidget;
        auto *flow = new FlowLayout(host, 8, 8);
        for (const QString &name : names)
            flow->addWidget(chipLabel(name));
        body->addWidget(host);
    }
    column->addWidget(content);
    // Close rejects and Manage Link accepts, so the dialog result also tells which of the two was
    // pressed.
    auto *close = button(QStringLiteral("Close"), ButtonKind::Text);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *manage = button(QStringLiteral("Manage Link"), ButtonKind::Filled);
    manage->setObjectName(QStringLiteral("manageLinkButton"));
    QObject::connect(manage, &QPushButton::clicked, dialog, [dialog, manageLink] {
        dialog->accept();
        if (manageLink)
            manageLink();
    });
    column->addLayout(page_style::dialogButtons(close, manage));
    return dialog;
}

} // namespace family_connection_dialogs

// ---------------------------------------------------------------- documents

LinkedDocumentsDialog::LinkedDocumentsDialog(const FamilyPersonState &state, Actions actions, QWidget *parent)
    : QDialog(parent), m_state(state), m_actions(std::move(actions))
{
    auto *column = dialogColumn(this, QStringLiteral("linkedDocumentsDialog"),
                                state.person().displayName() + QStringLiteral(" — Documents"));
    auto *add = button(QStringLiteral("Add Files"), ButtonKind::Filled);
    add->setObjectName(QStringLiteral("addFilesButton"));
    // The callbacks are optional. This class does not call refresh() after running one, so whoever
    // changes the documents calls it to bring the list up to date.
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_actions.addFiles)
            m_actions.addFiles();
    });
    column->addLayout(headingRow(this, QStringLiteral("document"), windowTitle(), {add}));
    auto *host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    column->addWidget(page_style::scrollArea(host), 1);
    resize(820, 650);
    refresh();
}

// Rebuilds the whole list from the paths the state holds now; rows, dividers and stretches from
// the last run go in clear().
void LinkedDocumentsDialog::refresh()
{
    m_paths = m_state.data().documentPaths;
    clear(m_list);
    if (m_paths.isEmpty()) {
        // Stretches of 1 above and 2 below place the message a third of the way down the spare
        // space.
        m_list->addStretch(1);
        m_list->addWidget(family_person_look::icon(QStringLiteral("document"), 56, gold(0.7)), 0, Qt::AlignHCenter);
        m_list->addWidget(page_style::label(QStringLiteral("No documents connected yet."), 16, 700, cream(), false), 0,
                          Qt::AlignHCenter);
        m_list->addWidget(page_style::label(QStringLiteral(
                                                "Add PDFs, Word files, text files, scans, or document images."),
                                            13, 500, QColor(quenmoor::kSecondaryText), false),
                          0, Qt::AlignHCenter);
        m_list->addStretch(2);
        return;
    }
    for (int i = 0; i < m_paths.size(); ++i) {
        const QString path = m_paths[i];
        // One check per rebuild decides the icon, the subtitle, the Open Document entry and the
        // row click. A file that vanishes or comes back later is noticed at the next refresh().
        const bool exists = m_state.fileExists(path);
        if (i > 0)
            m_list->addWidget(new QuenmoorDivider);
        auto *row = new ClickableFrame;
        row->setObjectName(QStringLiteral("documentRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->addWidget(personRow(QString(), exists ? QStringLiteral("document") : QStringLiteral("error_circle"),
                                  family_person_connections::fileLabel(path, QStringLiteral("Document")),
                                  exists ? path : QStringLiteral("File not found • ") + path),
                        1);
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("documentMenuButton"));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        more->setIcon(QIcon(family_person_look::pixmap(QStringLiteral("more_vert"), 18, gold())));
        // setMenu() does not take ownership, so the menu gets the button as its parent and is
        // deleted with the row.
        auto *menu = new QMenu(more);
        if (exists)
            connect(menu->addAction(QStringLiteral("Open Document")), &QAction::triggered, this, [this, path] {
                if (m_actions.open)
                    m_actions.open(path);
            });
        // Offered for missing files too, so a connection can be removed after its file is gone.
        connect(menu->addAction(QStringLiteral("Remove Connection")), &QAction::triggered, this, [this, path] {
            if (m_actions.remove)
                m_actions.remove(path);
        });
        more->setMenu(menu);
        line->addWidget(more);
        if (exists) {
            row->setCursor(Qt::PointingHandCursor);
            connect(row, &ClickableFrame::clicked, this, [this, path] {
                if (m_actions.open)
                    m_actions.open(path);
            });
        }
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
}

// ---------------------------------------------------------------- keepsakes

KeepsakeLinksDialog::KeepsakeLinksDialog(QList<PersonCollectionLink> links, QSet<qint64> selected, QWidget *parent)
    : QDialog(parent), m_links(std::move(links)), m_selected(std::move(selected))
{
    // Selected ids without a matching link stay selected and counted, though no row shows them.
    // The list and the count label must exist before the rebuild() at the end.
    auto *column = dialogColumn(this, QStringLiteral("keepsakeLinksDialog"),
                                QStringLiteral("Connect Keldmarks & Collection Items"));
    column->addLayout(headingRow(this, QStringLiteral("inventory_box"), windowTitle()));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("keepsakeSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search item or collection..."));
    m_search->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &KeepsakeLinksDialog::setSearchText);
    column->addWidget(m_search);
    auto *host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(4);
    column->addWidget(page_style::scrollArea(host), 1);
    auto *footer = new QHBoxLayout;
    m_count = page_style::label(QString(), 13, 600, gold(), false);
    m_count->setObjectName(QStringLiteral("keepsakeSelectedCount"));
    footer->addWidget(m_count);
    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text);
    // Ticks change m_selected at once, so after Cancel it still holds the edited set; the dialog
    // result tells whether to use it.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *save = button(QStringLiteral("Save Connections"), ButtonKind::Filled);
    save->setObjectName(QStringLiteral("saveConnectionsButton"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    footer->addLayout(page_style::dialogButtons(cancel, save), 1);
    column->addLayout(footer);
    resize(820, 700);
    m_search->setFocus();
    rebuild();
}

void KeepsakeLinksDialog::setSearchText(const QString &text)
{
    // Rebuilding drops the boxes but not the ticks: those live in m_selected, so an item hidden by
    // the search stays selected. A direct call filters the list without writing into the search
    // field.
    m_searchText = text;
    rebuild();
}

// Reached from a box the user toggles and open to calls by id. In the first case the box already
// agrees and the loop changes nothing; in the second the item's box, if the search shows one, is
// brought in line.
void KeepsakeLinksDialog::setChecked(qint64 id, bool checked)
{
    if (checked)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    for (QCheckBox *box : findChildren<QCheckBox *>(QStringLiteral("keepsakeBox")))
        if (box->property("itemId").toLongLong() == id && box->isChecked() != checked) {
            // Without the blocker the change would emit toggled and run setChecked() again from
            // inside this loop.
            const QSignalBlocker block(box);
            box->setChecked(checked);
        }
    m_count->setText(selectedText());
}

QString KeepsakeLinksDialog::selectedText() const
{
    return QStringLiteral("%1 selected").arg(m_selected.size());
}

QStringList KeepsakeLinksDialog::shownTitles() const
{
    // Uses the same filter and order as rebuild(), worked out from the links and not read from the
    // rows; a change to the rule belongs in both.
    QStringList titles;
    for (const PersonCollectionLink &link : m_links)
        if (family_person_connections::keepsakeMatches(link, m_searchText))
            titles.append(link.item.title());
    return titles;
}

void KeepsakeLinksDialog::rebuild()
{
    clear(m_list);
    int shown = 0;
    for (const PersonCollectionLink &link : m_links) {
        if (!family_person_connections::keepsakeMatches(link, m_searchText))
            continue;
        // The id ties the box to the selection, so a link passed to the dialog needs an item with
        // an id.
        const qint64 id = *link.item.id;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("keepsakeBox"));
        box->setProperty("itemId", id);
        // Set before the connection is made, so restoring a tick does not run setChecked().
        box->setChecked(m_selected.contains(id));
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChecked(id, on); });
        line->addWidget(box);
        line->addWidget(personRow(QString(), QStringLiteral("inventory_box"), link.item.title(), link.collection.name),
                        1);
        m_list->addWidget(row);
        ++shown;
    }
    if (shown == 0)
        m_list->addWidget(
            page_style::label(QStringLiteral("No matching items."), 13, 500, QColor(quenmoor::kSecondaryText)));
    m_list->addStretch(1);
    m_count->setText(selectedText());
}

// ---------------------------------------------------------------- Known People

KnownPersonDialog::KnownPersonDialog(QList<KnownPersonRow> rows, QWidget *parent)
    : QDialog(parent), m_rows(std::move(rows))
{
    // m_keys runs parallel to m_rows: key i is the lower-cased name of row i, made once so that a
    // search need not convert the names again. Code that reorders or changes m_rows must rebuild
    // the keys.
    m_keys.reserve(size_t(m_rows.size()));
    for (const KnownPersonRow &row : m_rows)
        m_keys.push_back(lower_text::lowerUtf8(row.name));
    auto *column = dialogColumn(this, QStringLiteral("knownPersonDialog"), QStringLiteral("Link Known Person"));
    column->addLayout(headingRow(this, QStringLiteral("link"), windowTitle()));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("knownPeopleSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search Known People..."));
    m_search->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &KnownPersonDialog::setSearchText);
    column->addWidget(m_search);
    auto *host = new QWidget;
    m_body = new QStackedLayout(host);
    auto *emptyHost = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_empty = page_style::label(QStringLiteral("No matching people."), 13, 500, QColor(quenmoor::kSecondaryText),
                                false);
    m_empty->setObjectName(QStringLiteral("noMatchingKnownPeople"));
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);
    // Page 0 is the message and page 1, added further down, is the list. rebuild() picks a page by
    // these numbers, so the order of the two additions must stay.
    m_body->addWidget(emptyHost);
    m_model = new person_choice_list::Model(this);
    m_view = new person_choice_list::View(person_choice_list::Look::Divided);
    m_view->setObjectName(QStringLiteral("knownPeopleList"));
    m_view->setModel(m_model);
    connect(m_view, &person_choice_list::View::rowChosen, this, [this](int row) {
        // row is a position in the filtered list, which m_shown turns into an index in m_rows. A
        // position outside the current list is ignored.
        if (row >= 0 && row < m_shown.size())
            choose(m_rows.at(m_shown.at(row)).name);
    });
    m_body->addWidget(m_view);
    column->addWidget(host, 1);
    resize(700, 680);
    m_search->setFocus();
    rebuild();
}

QList<KnownPersonRow> KnownPersonDialog::shownRows() const
{
    QList<KnownPersonRow> rows;
    rows.reserve(m_shown.size());
    for (const int i : m_shown)
        rows.append(m_rows.at(i));
    return rows;
}

void KnownPersonDialog::setSearchText(const QString &text)
{
    m_searchText = text;
    rebuild();
}

// Accepts the dialog for the first enabled row with exactly this name, whether or not the search
// shows it. An unknown name or a disabled row returns false and leaves the dialog open.
bool KnownPersonDialog::choose(const QString &name)
{
    for (const KnownPersonRow &row : m_rows)
        if (row.name == name && row.enabled()) {
            // Stored before accept(), so a slot on the accepted signal can already read it.
            m_chosen = name;
            accept();
            return true;
        }
    return false;
}

void KnownPersonDialog::rebuild()
{
    // The search rule: trimmed and lower-cased; empty matches every name, else a substring
    // of the lower-cased name.
    const std::string needle = lower_text::lowerUtf8(m_searchText.trimmed());
    // m_shown holds indexes into m_rows, not rows. If rows 0 and 2 match, it becomes 0, 2 and list
    // position 1 leads to row 2.
    m_shown.clear();
    for (int i = 0; i < int(m_keys.size()); ++i)
        if (needle.empty() || std::string_view(m_keys[size_t(i)]).find(needle) != std::string_view::npos)
            m_shown.append(i);
    // The lambda looks a row up through m_shown at the moment it is called, so m_shown must not
    // change without a reset() that passes the new count.
    m_model->reset(int(m_shown.size()), [this](int position) {
        const KnownPersonRow &row = m_rows.at(m_shown.at(position));
        // A link to this person comes before the enabled state when the icons are chosen: such a
        // row shows the check, while another row shows a chevron if it can be chosen and a lock if
        // not.
        const bool linkedHere = row.link == KnownPersonRow::Link::ThisPerson;
        return person_choice_list::Row{linkedHere ? QStringLiteral("link") : QStringLiteral("person"), row.name,
                                       row.subtitle(),
                                       linkedHere
                                           ? QStringLiteral("check")
                                           : (row.enabled() ? QStringLiteral("chevron") : QStringLiteral("lock")),
                                       row.enabled()};
    });
    m_body->setCurrentIndex(m_shown.isEmpty() ? 0 : 1);
}
