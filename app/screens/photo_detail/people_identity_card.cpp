/*
 * Lays out the people of one photo as a header with the count, tiles for the known persons, tiles
 * for the faces still open and a field for adding a name. Everything is worked out once in the
 * constructor: people_identity::entries gives the persons, and each person tile then asks
 * faceForEntry for its picture. The buttons change nothing in the card itself. Their handlers pass
 * a copy of the entry or face, taken when the tile was built, to the matching function in
 * m_actions.
 */
#include "screens/photo_detail/people_identity_card.h"

#include "screens/photo_detail/chip_editor.h"
#include "vision/refused_photo.h"

#include "screens/common/image_cover.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_icons.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QCompleter>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QString &text, int size, int weight, bool secondary = false)
{
    return page_style::label(text, size, weight,
                             quenmoor::role(secondary ? quenmoor::kSecondaryText : quenmoor::kBodyText));
}

// A round picture: the thumbnail when its file exists, else the fallback icon.
QLabel *avatar(int radius, const QString &thumbnailPath, const QPixmap &fallback)
{
    // The side is twice the radius, so a radius of 34 gives a picture of 68 by 68.
    const int side = radius * 2;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    // The clip is set before either branch draws, so both the photo and the filled background come
    // out round.
    painter.setClipPath(circle);
    // Stays null when the path is empty, the file is gone or decoding yields nothing; all three
    // cases end in the fallback icon.
    QImage image;
    if (!thumbnailPath.isEmpty() && QFileInfo::exists(thumbnailPath))
        image = refused_photo::decode(thumbnailPath, QSize(side, side) * 2, Qt::KeepAspectRatioByExpanding);
    if (!image.isNull()) {
        drawImageCover(painter, QRectF(0, 0, side, side), image);
    } else {
        painter.fillRect(QRectF(0, 0, side, side), quenmoor::role(quenmoor::kButtonFill));
        // Dividing by the pixel ratio gives the size the icon is drawn at. A 60 pixel icon with
        // ratio 2 measures 30, so on a side of 68 it starts at 19.
        const QSizeF icon = QSizeF(fallback.size()) / fallback.devicePixelRatio();
        painter.drawPixmap(QPointF((side - icon.width()) / 2, (side - icon.height()) / 2), fallback);
    }
    // The painter has to let go of the pixmap before the label takes its copy.
    painter.end();
    // Created without a parent; the layout it is added to hands it to the tile.
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(side, side);
    return label;
}

// The name must equal the tile's object name. QLabel is itself a QFrame, so a rule for plain
// QFrame would draw the border around the labels inside the tile too.
QString tileSheet(const QString &name)
{
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
        .arg(name, quenmoor::css(quenmoor::role(quenmoor::kPanel)), quenmoor::css(quenmoor::gold(0.22)));
}

QToolButton *iconButton(const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(icon);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The inputs are read only during construction and not kept. The entries are computed in the
// initialiser list, so the count line, the tiles and entries() all rest on the same list.
PeopleIdentityCard::PeopleIdentityCard(const PeopleIdentityInputs &inputs, const QStringList &peopleSuggestions,
                                       PeopleIdentityCardActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_entries(people_identity::entries(inputs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *people = new QLabel;
    people->setPixmap(pageIconPixmap(PageIcon::Groups, 22, quenmoor::gold()));
    header->addWidget(people);
    QLabel *count = textLabel(people_identity::countLine(int(m_entries.size())), 15, QFont::Bold);
    count->setObjectName(QStringLiteral("identityCountLine"));
    header->addWidget(count, 1);
    auto *tree = new QPushButton(QStringLiteral("Family Tree"));
    tree->setIcon(quenmoorIcons::icon(QStringLiteral("family_tree"), quenmoor::gold(), 18));
    tree->setCursor(Qt::PointingHandCursor);
    connect(tree, &QPushButton::clicked, this, [this] {
        // A host may leave an action unset. Calling an empty std::function throws, so each handler
        // tests its function first.
        if (m_actions.chooseFamilyTreePeople)
            m_actions.chooseFamilyTreePeople();
    });
    header->addWidget(tree);
    layout->addLayout(header);
    layout->addWidget(textLabel(QStringLiteral("Add a name once. Keldmark Veyra can also connect that person to the "
                                               "Family Tree and recognized faces."),
                                12, QFont::Normal, true));

    // The container is added only when it has tiles; an empty one would still cost the layout's
    // spacing of 10.
    if (!m_entries.isEmpty()) {
        auto *tiles = new QWidget;
        auto *flow = new FlowLayout(tiles, 12, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const PersonIdentityLabel &entry : m_entries)
            flow->addWidget(personTile(entry, inputs));
        layout->addWidget(tiles);
    }

    // Starts from all faces of the photo and not from namedFaces, because a face that is
    // unconfirmed or has no name is just what belongs here.
    const QList<DetectedFaceRecord> open = people_identity::facesToIdentify(inputs.faces);
    if (!open.isEmpty()) {
        layout->addWidget(textLabel(QStringLiteral("Faces to identify"), 14, QFont::Bold));
        auto *tiles = new QWidget;
        auto *flow = new FlowLayout(tiles, 12, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const DetectedFaceRecord &face : open)
            flow->addWidget(faceTile(face));
        layout->addWidget(tiles);
    }
    layout->addWidget(nameAdder(inputs.people, peopleSuggestions));
}

// Builds the tile from top to bottom: picture, name, the note for tree persons, then the buttons.
// One lookup, found, decides the picture, the fallback icon and whether there is a face menu.
QWidget *PeopleIdentityCard::personTile(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs)
{
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("personTile"));
    tile->setStyleSheet(tileSheet(QStringLiteral("personTile")));
    tile->setFixedWidth(kPersonTileWidth);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 8, 8, 10);
    layout->setSpacing(6);

    const people_identity::EntryFace found = people_identity::faceForEntry(entry, inputs);
    // The fallback tells two cases apart: a face is known but its picture cannot be shown, or the
    // entry has no face at all.
    const QPixmap fallback = found.face
                                 ? detailIconPixmap(DetailIcon::Face, 30, quenmoor::role(quenmoor::kSecondaryText))
                                 : pageIconPixmap(PageIcon::Person, 30, quenmoor::role(quenmoor::kSecondaryText));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch(1);
    top->addWidget(avatar(34, found.face ? found.face->thumbnailPath : QString(), fallback));
    top->addStretch(1);
    layout->addLayout(top);

    QLabel *name = textLabel(entry.name, 13, QFont::Bold);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Caps the name at two lines of its font plus 2 pixels, so a long name cannot stretch the
    // tile. A line spacing of 16 gives 34.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    layout->addWidget(name);
    if (entry.isFamilyTreePerson) {
        QLabel *linked = textLabel(QStringLiteral("Family Tree linked"), 11, QFont::Normal, true);
        linked->setAlignment(Qt::AlignHCenter);
        layout->addWidget(linked);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch(1);
    QToolButton *remove = iconButton(detailIcon(DetailIcon::PersonRemove, quenmoor::role(quenmoor::kSecondaryText), 18),
                                     QStringLiteral("Remove from this photo"));
    // The entry is captured by value because the click comes long after this method has returned.
    // With this as the context object, the connection ends when the card is destroyed.
    connect(remove, &QToolButton::clicked, this, [this, entry] {
        if (m_actions.removeIdentity)
            m_actions.removeIdentity(entry);
    });
    actions->addWidget(remove);
    // A picture borrowed from another photo brings no menu, because the menu's actions would be
    // handed that photo's face.
    if (found.face && found.offersFaceOptions) {
        // Copied out because found is a local that is gone by the time a menu entry is chosen.
        const DetectedFaceRecord face = *found.face;
        QToolButton *options = iconButton(quenmoorIcons::icon(QStringLiteral("more_vert"),
                                                              quenmoor::role(quenmoor::kSecondaryText), 18),
                                          QStringLiteral("Face options"));
        // The button has no click handler of its own; pressing it opens the menu at once. The
        // style below only removes the small arrow.
        options->setPopupMode(QToolButton::InstantPopup);
        options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        // setMenu does not take ownership, so the menu gets the button as its parent and is
        // deleted with it.
        auto *menu = new QMenu(options);
        menu->addAction(QStringLiteral("Change face identity"), this, [this, face] {
            if (m_actions.changeFacePerson)
                m_actions.changeFacePerson(face);
        });
        menu->addAction(QStringLiteral("Mark face unidentified"), this, [this, face] {
            if (m_actions.markFaceUnidentified)
                m_actions.markFaceUnidentified(face);
        });
        options->setMenu(menu);
        actions->addWidget(options);
    }
    actions->addStretch(1);
    layout->addLayout(actions);
    return tile;
}

// The face is taken as it stands, with no lookup by name, since these faces have no confirmed name
// to look up.
QWidget *PeopleIdentityCard::faceTile(const DetectedFaceRecord &face)
{
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("faceTile"));
    // The sheet's selector works only with the object name set just above; change both together.
    tile->setStyleSheet(tileSheet(QStringLiteral("faceTile")));
    tile->setFixedWidth(kFaceTileWidth);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(avatar(38, face.thumbnailPath,
                          detailIconPixmap(DetailIcon::Face, 34, quenmoor::role(quenmoor::kSecondaryText))));
    top->addStretch(1);
    layout->addLayout(top);
    QLabel *label = textLabel(QStringLiteral("Unidentified face"), 12, QFont::Normal, true);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
    auto *identify = new QPushButton(QStringLiteral("Identify"));
    identify->setObjectName(QStringLiteral("identifyButton"));
    // A face without an id keeps its button, but disabled and in the disabled colour from the
    // style below.
    identify->setEnabled(face.id.has_value());
    identify->setCursor(Qt::PointingHandCursor);
    identify->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                           " padding: 6px 12px; font-weight: 700; }"
                                           "QPushButton:disabled { background: %3; }")
                                .arg(quenmoor::css(quenmoor::gold()), quenmoor::css(quenmoor::role(quenmoor::kOnGold)),
                                     quenmoor::css(quenmoor::gold(0.3))));
    connect(identify, &QPushButton::clicked, this, [this, face] {
        if (m_actions.identifyFace)
            m_actions.identifyFace(face);
    });
    layout->addWidget(identify);
    return tile;
}

QWidget *PeopleIdentityCard::nameAdder(const QStringList &people, const QStringList &suggestions)
{
    // The names are the card's own tiles, so the editor shows no chips of its own.
    auto *adder = new ChipEditor;
    adder->setContentsMargins(0, 4, 0, 0);
    adder->setLabel(QStringLiteral("Add another person"));
    adder->setHint(QStringLiteral("Type a name"));
    adder->setShowChips(false);
    // Passes only the photo's own people list; names that come just from faces or from the tree
    // are not among these values.
    adder->setValues(people);
    adder->setSuggestions(suggestions);
    adder->field()->setObjectName(QStringLiteral("addPersonField"));
    // Both callbacks are handed over without a context object, so no Qt connection cuts them off.
    // They rely on the editor living inside this card, whose layout makes it a child.
    adder->setOnAdd([this](const QString &text) {
        if (m_actions.addPerson)
            m_actions.addPerson(text);
    });
    adder->setOnRemove([this](const QString &text) {
        if (m_actions.removePerson)
            m_actions.removePerson(text);
    });
    return adder;
}
