/*
 * Builds the sort and thumbnail-filter menus and their buttons from the page state. Labels and
 * check marks are read from the state, and a triggered entry hands its key back to the state's
 * filtering; nothing here stores the choice. Both menus go through one fill routine, which can run
 * again on a filled menu and then leaves matching actions in place.
 */
#include "screens/photos/photo_filter_controls.h"

#include "photo_library/photo_filtering.h"
#include "screens/common/page_style.h"
#include "screens/photos/photos_screen_state.h"

#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace photo_filter_controls {

namespace {

const QColor kIvoryColour = QColor::fromRgba(page_style::kIvory);
const QColor kGoldColour = QColor::fromRgba(page_style::kGold);

// Two vertical arrows, up and down: the swap icon of the sort button.
QIcon swapIcon(const QColor &colour)
{
    // 36 device pixels at ratio 2 give an 18 by 18 logical area, which the coordinates below are
    // written for.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(6, 3), QPointF(6, 15));
    painter.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(6, 3), QPointF(9, 6)}));
    painter.drawLine(QPointF(12, 3), QPointF(12, 15));
    painter.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(12, 15), QPointF(15, 12)}));
    return QIcon(pixmap);
}

} // namespace

namespace {

// Fills a menu with entries (dividers before the given positions), the current key checked;
// a choice calls choose with the entry's key.
void fillEntries(QMenu *menu, const QList<photo_filtering::MenuEntry> &entries, int count, const QString &current,
                 std::initializer_list<int> dividers, PhotosScreenState &state,
                 void (PhotoFiltering::*choose)(const QString &))
{
    // A menu that holds these entries already (each refresh fills it again) only moves its
    // check mark: its actions stay, the one being triggered included.
    const QList<QAction *> actions = menu->actions();
    // The expected total is the entries plus the dividers that fall inside them. With 4 entries
    // and dividers {2, 4}, the one at 4 is not below the count, so 5 actions are expected.
    if (actions.size() == count + qsizetype(std::count_if(dividers.begin(), dividers.end(), [count](int at) {
                              return at >= 0 && at < count;
                          }))) {
        QList<QAction *> held;
        for (QAction *action : actions) {
            if (!action->isSeparator())
                held.append(action);
        }
        bool same = held.size() == count;
        // Keys and texts must both agree in order; a changed label alone leads to a full refill.
        for (int i = 0; same && i < count; ++i)
            same = held[i]->data().toString() == entries[i].key && held[i]->text() == entries[i].menuText;
        if (same) {
            // setChecked does not emit triggered, so moving the mark does not call choose again.
            for (int i = 0; i < count; ++i)
                held[i]->setChecked(current == entries[i].key);
            return;
        }
    }
    // Clearing deletes the actions the menu owns, which is why the matching case returned above.
    menu->clear();
    for (int i = 0; i < count; ++i) {
        // A divider is added just before an entry, so a position equal to the count adds none, in
        // line with the total worked out above.
        if (std::find(dividers.begin(), dividers.end(), i) != dividers.end())
            menu->addSeparator();
        QAction *action = menu->addAction(entries[i].menuText);
        action->setData(entries[i].key);
        action->setCheckable(true);
        action->setChecked(current == entries[i].key);
        PhotosScreenState *target = &state;
        // The state is the context object, so the connection ends with it. The key is copied into
        // the lambda, and filtering() is asked for at the time of the click.
        QObject::connect(action, &QAction::triggered, target,
                         [target, choose, key = entries[i].key] { (target->filtering().*choose)(key); });
    }
}

} // namespace

// The shorter menu takes the first four entries, so the order of sortEntries matters: the location
// sorts have to stay behind them. The divider at 4 shows up just in the longer menu.
void fillSortMenu(QMenu *menu, PhotosScreenState &state, bool withLocations)
{
    const QList<photo_filtering::MenuEntry> &entries = photo_filtering::sortEntries();
    fillEntries(menu, entries, withLocations ? int(entries.size()) : 4, state.view.photoSort, {2, 4}, state,
                &PhotoFiltering::choosePhotoSort);
}

void fillThumbnailFilterMenu(QMenu *menu, PhotosScreenState &state)
{
    const QList<photo_filtering::MenuEntry> &entries = photo_filtering::thumbnailFilterEntries();
    // The second divider follows the list's length and stands before its last entry; with nine
    // entries the positions are 1 and 8.
    fillEntries(menu, entries, int(entries.size()), state.view.thumbnailFilter, {1, int(entries.size()) - 1}, state,
                &PhotoFiltering::chooseThumbnailFilter);
}

// Label and check mark are those of the moment of building.
QToolButton *buildPhotoSortControl(PhotosScreenState &state, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("photoSortControl"));
    button->setText(state.filtering().photoSortLabel());
    button->setIcon(swapIcon(kIvoryColour));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(QStringLiteral("Sort photos"));
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button and
    // goes away with it.
    auto *menu = new QMenu(button);
    menu->setToolTip(QStringLiteral("Sort photos"));
    fillSortMenu(menu, state, false);
    button->setMenu(menu);
    return button;
}

QToolButton *buildThumbnailFilterControl(PhotosScreenState &state, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("photosThumbnailFilter"));
    button->setToolTip(QStringLiteral("Filter photos"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    menu->setToolTip(QStringLiteral("Filter photos"));
    button->setMenu(menu);
    // Needs the menu to be set already, since the refresh fills button->menu(). Text and icon also
    // come from there, which keeps a new button and a refreshed one alike.
    refreshThumbnailFilterControl(button, state);
    return button;
}

// The button must carry a menu, as one from buildThumbnailFilterControl does. While the entries
// are unchanged their actions survive, so this can run in answer to one of them being triggered.
void refreshThumbnailFilterControl(QToolButton *button, PhotosScreenState &state)
{
    const bool filtered = state.view.thumbnailFilter != QLatin1String("all");
    button->setText(state.filtering().thumbnailFilterLabel());
    button->setIcon(pageIcon(PageIcon::Filter, filtered ? kGoldColour : kIvoryColour));
    fillThumbnailFilterMenu(button->menu(), state);
}

} // namespace photo_filter_controls
