/*
 * Builds the card of everything connected to a family person: heading with totals, pills, photo
 * identity and one framed section per non-empty kind. The snapshot is read once while the widget
 * tree is built, so later data changes show only after another build. Records become photo tiles,
 * chips or object tiles, which a common frame then wraps. Clicks leave through the Actions
 * callbacks; the handlers hold copies of the callback and record, not references to the state. A
 * pill finds its section by name: it passes scrollTo the same string that the section's frame
 * carries as object name.
 */
#include "screens/family_person/family_connections_card.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_style.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace family_tree_look;
using family_person_connections::Kind;

namespace family_connections_card {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind that lacks an icon. The return after it covers values outside the enum.
QString kindIcon(Kind kind)
{
    switch (kind) {
    case Kind::Photos:
        return QStringLiteral("photo_library");
    case Kind::Videos:
        return QStringLiteral("video_library");
    case Kind::Stories:
        return QStringLiteral("auto_stories");
    case Kind::Antiques:
        return QStringLiteral("museum");
    case Kind::Postcards:
        return QStringLiteral("mailbox");
    case Kind::SportsCards:
        return QStringLiteral("baseball");
    case Kind::Keldmarks:
        return QStringLiteral("category");
    case Kind::Documents:
        return QStringLiteral("document");
    case Kind::Other:
        return QStringLiteral("inventory_box");
    case Kind::Groups:
        return QStringLiteral("people");
    }
    return QStringLiteral("inventory_box");
}

// Makes a rounded button whose text is cut to fit maxWidth. It has no parent until a layout takes
// it. With enabled false it emits no clicked signal, which is how entries for absent files stay
// inert without a check in their handlers.
QPushButton *chip(const QString &iconName, const QString &text, int maxWidth, bool enabled)
{
    auto *b = new QPushButton;
    b->setObjectName(QStringLiteral("connectionChip"));
    // The icon's tint is fixed here because the stylesheet's disabled rule recolours only the
    // text. Enabling the chip later would leave the dim icon in place.
    b->setIcon(QIcon(family_person_look::pixmap(iconName, 16, enabled ? gold() : gold(0.4))));
    const QFontMetrics metrics(b->font());
    // The 40 px held back match the 16 px icon plus 12 px of padding on each side, so a 260 px
    // chip gives its text 220 px. The text is cut first and only then passed through buttonText,
    // so the width is measured on the plain words.
    b->setText(page_style::buttonText(metrics.elidedText(text, Qt::ElideRight, maxWidth - 40)));
    // Carries the full text, since the button itself may show only its beginning.
    b->setToolTip(page_style::plainToolTip(text));
    b->setMaximumWidth(maxWidth);
    b->setEnabled(enabled);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                       " padding: 5px 12px; } QPushButton:disabled { color: %4; }")
            .arg(page_style::css(QColor(quenmoor::kPanel)), page_style::css(cream()), page_style::css(gold(0.35)),
                 page_style::css(cream(0.45))));
    return b;
}

// A framed section with its heading (icon, title, count badge, optional action).
QWidget *sectionShell(Kind kind, qsizetype count, QWidget *content, QWidget *action = nullptr)
{
    auto *frame = new QFrame;
    frame->setObjectName(family_person_connections::sectionName(kind));
    // The rule selects by object name so that the border and fill stay on this frame and are not
    // inherited by the labels and tiles inside. The name must therefore be set before this line
    // reads it back.
    frame->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 4px; }")
            .arg(frame->objectName(), page_style::css(QColor(quenmoor::kInputFill)), page_style::css(gold(0.2))));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(family_person_look::icon(kindIcon(kind), 18, gold()));
    heading->addWidget(page_style::label(family_person_connections::sectionTitle(kind), 15, 700, cream(), false));
    // Shows the full count of the kind, which can be larger than the number of entries the section
    // displays.
    auto *badge = page_style::label(QString::number(count), 12, 800, QColor(quenmoor::kOnGold), false);
    badge->setObjectName(QStringLiteral("sectionBadge"));
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 8px;")
                             .arg(page_style::css(gold()), page_style::css(QColor(quenmoor::kOnGold))));
    heading->addWidget(badge);
    heading->addStretch(1);
    if (action)
        heading->addWidget(action);
    column->addLayout(heading);
    column->addWidget(content);
    return frame;
}

// Puts a fixed-size row into a frameless area that scrolls horizontally. The row should be filled
// and sized before the call, and the scroll area becomes its owner.
QScrollArea *sidewaysRow(QWidget *row, int height)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(row);
    // Keeps the row at its own width, so a long row overflows and scrolls instead of being
    // squeezed into the card.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    // The extra 14 px give the horizontal bar height to use when it appears, so it need not cover
    // the tiles: a 92 px photo row gets 106 px and a 128 px object row gets 142 px.
    scroll->setFixedHeight(height + 14);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which switches background filling on for the widget it
    // receives. Done earlier, it would be undone and the row would paint over the section's fill.
    row->setAutoFillBackground(false);
    return scroll;
}

// Lays out ready-made chips in list order under one host widget. The chips arrive without a
// parent, and an empty list gives an empty host.
QWidget *chipFlow(const QList<QPushButton *> &chips)
{
    auto *host = new QWidget;
    auto *flow = new FlowLayout(host, 8, 8);
    for (QPushButton *c : chips)
        flow->addWidget(c);
    return host;
}

// The common form that antiques, postcards, sports cards and collection items are reduced to, so
// that one strip can draw them all.
struct ObjectTile {
    QString imagePath; // trimmed; empty when none or missing
    QString title;
    // Optional: a blank one gets no label in the tile.
    QString subtitle;
    // Takes no argument because the record to open is already captured inside it by value.
    std::function<void()> open;
};

// Draws the tiles as a row of fixed 142 by 128 frames. The picture area takes the upper 78 px,
// leaving 50 px for the title, the subtitle and the gaps. The kind matters only for the
// placeholder icon.
QWidget *objectStrip(Kind kind, const QList<ObjectTile> &tiles)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const ObjectTile &tile : tiles) {
        auto *frame = new ClickableFrame;
        frame->setObjectName(QStringLiteral("objectTile"));
        frame->setFixedSize(142, 128);
        frame->setCursor(Qt::PointingHandCursor);
        frame->setStyleSheet(QStringLiteral("#objectTile { background: %1; border: 1px solid %2; border-radius: 4px; }")
                                 .arg(page_style::css(QColor(quenmoor::kPanel)), page_style::css(gold(0.22))));
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(3);
        if (!tile.imagePath.isEmpty()) {
            column->addWidget(new EventPhotoTile(tile.imagePath, 360, QSize(142, 78)));
        } else {
            auto *placeholder = family_person_look::icon(kindIcon(kind), 34, gold(0.7));
            auto *box = new QWidget;
            // Same size as the photo it replaces, so titles line up across tiles with and without
            // a picture.
            box->setFixedSize(142, 78);
            auto *center = new QVBoxLayout(box);
            center->addWidget(placeholder, 0, Qt::AlignCenter);
            column->addWidget(box);
        }
        const QFontMetrics metrics(frame->font());
        // The limit of 126 is the tile's 142 px less the 8 px margins on the left and right.
        auto *title = page_style::label(metrics.elidedText(tile.title, Qt::ElideRight, 126), 13, 700, cream(), false);
        title->setContentsMargins(8, 0, 8, 0);
        column->addWidget(title);
        if (!tile.subtitle.trimmed().isEmpty()) {
            auto *subtitle = page_style::label(metrics.elidedText(tile.subtitle, Qt::ElideRight, 126), 11, 500,
                                               QColor(quenmoor::kSecondaryText), false);
            subtitle->setContentsMargins(8, 0, 8, 0);
            column->addWidget(subtitle);
        }
        // Takes up the spare height, so a tile without a subtitle keeps its title directly below
        // the picture.
        column->addStretch(1);
        // The frame is also the context object, so the connection and its copy of the callback end
        // together with the tile.
        QObject::connect(frame, &ClickableFrame::clicked, frame, tile.open);
        layout->addWidget(frame);
    }
    // Sizes the row to its tiles before it enters the scroll area, which will not resize it. Three
    // tiles need 3 × 142 + 2 × 8 = 442 px.
    row->adjustSize();
    return sidewaysRow(row, 128);
}

// Turns a missing image into an empty string, the value objectStrip takes as its signal to draw
// the placeholder. A blank path also ends up empty, whatever the existence check answers, because
// the result is trimmed.
QString imageIfPresent(const FamilyPersonState &state, const QString &path)
{
    return state.fileExists(path) ? path.trimmed() : QString();
}

// Builds the framed section for one kind. The heading receives the full count, while most branches
// create widgets only up to the display limit. Handlers capture the callback and the record by
// value because they run long after the state and Actions references of this call are gone.
QWidget *section(Kind kind, const FamilyPersonState &state, const Actions &a)
{
    const PersonHubSnapshot &data = state.data();
    const qsizetype count = family_person_connections::count(data, kind);
    // The loops below index the lists directly with this number as their bound, so it must not
    // exceed the length of the kind's list.
    const int shown = family_person_connections::shownLimit(kind, count);
    switch (kind) {
    case Kind::Photos: {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        for (int i = 0; i < shown; ++i) {
            auto *tile = new EventPhotoTile(data.photoPaths[i], 300, QSize(92, 92));
            tile->setObjectName(QStringLiteral("photoStripTile"));
            // The strip starts at the first photo and skips none, so i is also the position in
            // photoPaths. Filtering or reordering the strip would break that match and open the
            // wrong photo.
            QObject::connect(tile, &EventPhotoTile::clicked, tile, [open = a.openPhoto, i] { open(i); });
            layout->addWidget(tile);
        }
        row->adjustSize();
        auto *all = button(QStringLiteral("View all"), ButtonKind::Text);
        all->setObjectName(QStringLiteral("viewAllPhotosButton"));
        QObject::connect(all, &QPushButton::clicked, all, a.showAllPhotos);
        return sectionShell(kind, count, sidewaysRow(row, 92), all);
    }
    // Both kinds are plain file paths and share one branch. They differ in list, icon, fallback
    // label, chip width, callback and the Manage button.
    case Kind::Videos:
    case Kind::Documents: {
        const bool video = kind == Kind::Videos;
        const QStringList &paths = video ? data.videoPaths : data.documentPaths;
        QList<QPushButton *> chips;
        for (int i = 0; i < shown; ++i) {
            // A copy, because paths refers into the state's data while the click handler below
            // must keep its own value.
            const QString path = paths[i];
            const bool exists = state.fileExists(path);
            // A file that does not exist keeps its chip, with an error icon and disabled, so the
            // link stays visible but cannot be opened.
            auto *c = chip(exists ? (video ? QStringLiteral("video_library") : QStringLiteral("document"))
                                  : QStringLiteral("error_circle"),
                           family_person_connections::fileLabel(path, video ? QStringLiteral("Video")
                                                                            : QStringLiteral("Document")),
                           video ? 240 : 210, exists);
            QObject::connect(c, &QPushButton::clicked, c,
                             [open = video ? a.openVideo : a.openDocument, path] { open(path); });
            chips.append(c);
        }
        QWidget *action = nullptr;
        // Only documents get a Manage button here; for videos the action stays null and
        // sectionShell leaves the heading's right side empty.
        if (!video) {
            auto *manage = button(QStringLiteral("Manage"), ButtonKind::Text);
            manage->setObjectName(QStringLiteral("manageDocumentsButton"));
            QObject::connect(manage, &QPushButton::clicked, manage, a.manageDocuments);
            action = manage;
        }
        return sectionShell(kind, count, chipFlow(chips), action);
    }
    case Kind::Stories: {
        QList<QPushButton *> chips;
        for (int i = 0; i < shown; ++i) {
            const QuenmoorStory story = data.stories[i];
            // A title of spaces alone counts as missing and becomes "Family Story", while "
            // Summer " is shown as "Summer".
            const QString title = story.title.trimmed().isEmpty() ? QStringLiteral("Family Story")
                                                                  : story.title.trimmed();
            auto *c = chip(QStringLiteral("menu_book"), title, 260, true);
            QObject::connect(c, &QPushButton::clicked, c, [open = a.openStory, story] { open(story); });
            chips.append(c);
        }
        return sectionShell(kind, count, chipFlow(chips));
    }
    case Kind::Antiques: {
        QList<ObjectTile> tiles;
        for (int i = 0; i < shown; ++i) {
            const Antique antique = data.antiques[i];
            // value(0) gives an empty string when the antique has no images, where indexing would
            // run past the end of the list. The empty path then leads to the placeholder.
            tiles.append({imageIfPresent(state, antique.imagePaths.value(0)),
                          antique.title.trimmed().isEmpty() ? QStringLiteral("Antique") : antique.title, antique.year,
                          [open = a.openAntique, antique] { open(antique); }});
        }
        return sectionShell(kind, count, objectStrip(kind, tiles));
    }
    case Kind::Postcards: {
        QList<ObjectTile> tiles;
        for (int i = 0; i < shown; ++i) {
            const Postcard postcard = data.postcards[i];
            tiles.append({imageIfPresent(state, postcard.frontImagePath),
                          postcard.title.trimmed().isEmpty() ? QStringLiteral("Postcard") : postcard.title,
                          postcard.year, [open = a.openPostcard, postcard] { open(postcard); }});
        }
        return sectionShell(kind, count, objectStrip(kind, tiles));
    }
    case Kind::SportsCards: {
        QList<ObjectTile> tiles;
        for (int i = 0; i < shown; ++i) {
            const SportsCard card = data.sportsCards[i];
            // The player's name serves as the tile's title, with a generic text when it is blank.
            tiles.append({imageIfPresent(state, card.imagePath),
                          card.player.trimmed().isEmpty() ? QStringLiteral("Sports Card") : card.player,
                          family_person_connections::sportsCardSubtitle(card),
                          [open = a.openSportsCard, card] { open(card); }});
        }
        return sectionShell(kind, count, objectStrip(kind, tiles));
    }
    case Kind::Keldmarks: {
        QList<ObjectTile> tiles;
        for (int i = 0; i < shown; ++i) {
            const PersonCollectionLink link = data.collectionLinks[i];
            // The title comes from the item and the subtitle from its collection. The whole link
            // is captured, so the callback receives both.
            tiles.append({imageIfPresent(state, link.item.photoPaths.value(0)), link.item.title(), link.collection.name,
                          [open = a.openCollectionItem, link] { open(link); }});
        }
        auto *manage = button(QStringLiteral("Manage"), ButtonKind::Text);
        manage->setObjectName(QStringLiteral("manageKeldmarksButton"));
        QObject::connect(manage, &QPushButton::clicked, manage, a.manageKeldmarks);
        return sectionShell(kind, count, objectStrip(kind, tiles), manage);
    }
    case Kind::Other: {
        QList<QPushButton *> chips;
        for (int i = 0; i < shown; ++i) {
            const GenericFamilyConnection &link = data.otherConnections[i];
            // Each chip's icon follows the link's own item type, while the section heading keeps
            // the icon of the kind.
            chips.append(
                chip(family_person_connections::genericIconName(link.itemType), link.displayType(), 260, true));
        }
        return sectionShell(kind, count, chipFlow(chips));
    }
    case Kind::Groups: {
        QList<QPushButton *> chips;
        // Goes through the whole list; the display limit is not applied to groups.
        for (const PersonGroupEntry &group : data.personGroups) {
            auto *c = chip(QStringLiteral("people"), group.name, 260, true);
            QObject::connect(c, &QPushButton::clicked, c, [open = a.openGroup, group] { open(group.id, group.name); });
            chips.append(c);
        }
        return sectionShell(kind, count, chipFlow(chips));
    }
    }
    // Reached only for a value that matches no case. An empty widget rather than null lets the
    // caller add the result to its layout unchecked.
    return new QWidget;
}

} // namespace

// Assembles the card from top to bottom and returns it without a parent, so the caller has to
// place it or delete it. To reflect new data or a finished load, call it again and replace the old
// card.
QWidget *build(const FamilyPersonState &state, const Actions &actions)
{
    const PersonHubSnapshot &data = state.data();
    auto *card = new QuenmoorCard;
    card->setObjectName(QStringLiteral("connectionsCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(family_person_look::icon(QStringLiteral("museum"), 30, gold()), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(page_style::label(QStringLiteral("Their Keldmark Veyra"), 20, 800, cream(), false));
    titles->addWidget(page_style::label(QStringLiteral("The photos, objects, documents, and collections connected to ")
                                            + state.person().displayName() + QLatin1Char('.'),
                                        13, 500, QColor(quenmoor::kSecondaryText)));
    heading->addLayout(titles, 1);
    const qsizetype total = family_person_connections::total(data);
    // While connections load, the total may not be final, so the figures are held back; a total of
    // zero is told by the text further down instead.
    if (!state.isLoadingConnections() && total > 0) {
        auto *badge = new QVBoxLayout;
        badge->setSpacing(2);
        auto *connected = page_style::label(QStringLiteral("%1 connected").arg(total), 15, 800, gold(), false);
        connected->setObjectName(QStringLiteral("connectedTotal"));
        badge->addWidget(connected, 0, Qt::AlignRight);
        auto *categories = page_style::label(family_person_connections::categoriesText(
                                                 family_person_connections::categories(data)),
                                             12, 500, QColor(quenmoor::kSecondaryText), false);
        categories->setObjectName(QStringLiteral("connectedCategories"));
        badge->addWidget(categories, 0, Qt::AlignRight);
        heading->addLayout(badge);
    }
    column->addLayout(heading);
    column->addWidget(new QuenmoorDivider);
    // This return must come before the test for zero, or a person whose connections are still
    // loading would be shown as having none. The loading card ends after the heading, divider and
    // spinner.
    if (state.isLoadingConnections()) {
        column->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
        return card;
    }

    // The pills, or the empty line.
    if (total == 0) {
        auto *empty = new QHBoxLayout;
        empty->addWidget(family_person_look::icon(QStringLiteral("inventory_box"), 18, gold()));
        empty->addWidget(
            page_style::label(QStringLiteral("No connected collection items yet"), 13, 600, cream(), false));
        empty->addStretch(1);
        column->addLayout(empty);
    } else {
        auto *pills = new QWidget;
        pills->setObjectName(QStringLiteral("connectionPills"));
        auto *flow = new FlowLayout(pills, 8, 8);
        // Pills and sections follow two separate orders but use the same count test. A kind listed
        // in pillOrder must also be in sectionOrder, or its pill would have no section to scroll
        // to.
        for (Kind kind : family_person_connections::pillOrder()) {
            const qsizetype n = family_person_connections::count(data, kind);
            if (n == 0)
                continue;
            auto *pill = chip(kindIcon(kind),
                              QStringLiteral("%1 %2  ›").arg(n).arg(family_person_connections::pillLabel(kind)), 260,
                              true);
            pill->setObjectName(QStringLiteral("connectionPill"));
            QObject::connect(pill, &QPushButton::clicked, pill,
                             [go = actions.scrollTo, name = family_person_connections::sectionName(kind)] {
                                 go(name);
                             });
            flow->addWidget(pill);
        }
        column->addWidget(pills);
    }

    // Photo identity.
    if (!data.primaryPhotoName) {
        auto *prompt = new QFrame;
        prompt->setObjectName(QStringLiteral("photoIdentityPrompt"));
        prompt->setStyleSheet(QStringLiteral("#photoIdentityPrompt { border: 1px solid %1; border-radius: 4px; }")
                                  .arg(page_style::css(gold(0.3))));
        auto *row = new QHBoxLayout(prompt);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(family_person_look::icon(QStringLiteral("person"), 20, gold()));
        row->addWidget(page_style::label(QStringLiteral("Connect this person to a Known Person from Photos to bring "
                                                        "recognized photos into this hub."),
                                         13, 500, cream()),
                       1);
        auto *link = button(QStringLiteral("Link"), ButtonKind::Outlined);
        link->setObjectName(QStringLiteral("linkKnownPersonButton"));
        QObject::connect(link, &QPushButton::clicked, link, actions.linkKnownPerson);
        row->addWidget(link);
        column->addWidget(prompt);
    } else {
        auto *identity = button(QStringLiteral("Photo Identity"), ButtonKind::Text);
        identity->setObjectName(QStringLiteral("photoIdentityButton"));
        QObject::connect(identity, &QPushButton::clicked, identity, actions.showPhotoIdentity);
        column->addWidget(identity, 0, Qt::AlignRight);
    }

    // Tested a second time so that the photo identity part can sit between the short empty line
    // above and this longer note, which takes the place of the sections.
    if (total == 0) {
        auto *note = new QFrame;
        note->setObjectName(QStringLiteral("connectionsEmptyNote"));
        note->setStyleSheet(
            QStringLiteral("#connectionsEmptyNote { background: %1; border: 1px solid %2; border-radius: 4px; }")
                .arg(page_style::css(QColor(quenmoor::kInputFill)), page_style::css(gold(0.2))));
        auto *text = new QVBoxLayout(note);
        text->setContentsMargins(14, 12, 14, 12);
        text->addWidget(
            page_style::label(QStringLiteral("No collection items are connected yet. Connections added from "
                                             "Photos or collection records will appear here automatically."),
                              13, 500, cream(0.85)));
        column->addWidget(note);
    }
    // sectionOrder sets the order down the card. Kinds with a count of zero are left out entirely,
    // including any Manage button their heading would carry.
    for (Kind kind : family_person_connections::sectionOrder())
        if (family_person_connections::count(data, kind) > 0)
            column->addWidget(section(kind, state, actions));
    return card;
}

} // namespace family_connections_card
