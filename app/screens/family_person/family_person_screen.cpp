/*
 * Shows one person as a scrolling page of cards and carries out what the user does on it. The page
 * keeps little data itself: a FamilyPersonState reads and writes the catalog, and its changed
 * signal makes rebuild throw the cards away and build them again from the state. The cards get
 * callbacks that lead back into this class, which opens routes, dialogs or files and then asks the
 * state to reload or to store the result. Answers from reads, routes and the picker may come after
 * the page is gone, so their callbacks hold a QPointer to it and check that first.
 */
#include "screens/family_person/family_person_screen.h"

#include "database/database_helper.h"
#include "models/cofra_photo.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_person/family_connection_dialogs.h"
#include "screens/family_person/family_connections_card.h"
#include "screens/family_person/family_person_look.h"
#include "screens/family_person/family_person_routes.h"
#include "screens/family_person/family_relationships_card.h"
#include "screens/family_person/family_timeline_card.h"
#include "screens/family_person/life_event_editor_dialog.h"
#include "screens/family_tree/family_tree_look.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace family_tree_look;

namespace {

// The button is made without a parent; the constructor hands each one to the app bar.
QToolButton *barButton(const QString &iconName, const QString &tooltip, const QString &name)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setToolTip(tooltip);
    b->setIcon(QIcon(family_person_look::pixmap(iconName, 22, QColor(0xFFD6DEE4))));
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// "Not recorded", or the non-empty ones of the two joined by " • ".
QString detailText(const QString &first, const QString &second)
{
    QStringList parts;
    if (!first.isEmpty())
        parts.append(first);
    if (!second.isEmpty())
        parts.append(second);
    return parts.isEmpty() ? QStringLiteral("Not recorded") : parts.join(QStringLiteral(" • "));
}

} // namespace

// The order matters: the signals are connected and the bar, list and scroll area exist before
// rebuild runs, because rebuild uses them all. The first rebuild shows the person as passed in,
// and loadAll then fills in the rest through the changed signal.
FamilyPersonScreen::FamilyPersonScreen(FamilyPerson person, QWidget *parent)
    : QWidget(parent), m_state(new FamilyPersonState(std::move(person), this)),
      m_pickerOpener(&family_person_routes::openRelationshipPicker)
{
    setObjectName(QStringLiteral("FamilyPersonScreen"));
    connect(m_state, &FamilyPersonState::changed, this, &FamilyPersonScreen::rebuild);
    connect(m_state, &FamilyPersonState::message, this,
            [this](const QString &text) { page_messages::show(this, text); });
    // Changes made to the catalog elsewhere reach the state here, so the page does not depend only
    // on its own actions to notice them.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, m_state,
            &FamilyPersonState::catalogChanged);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new QuenmoorAppBar(m_state->person().displayName());
    auto *back = new QPushButton;
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    // The page closes itself through the stack that holds it; without a stack the click does
    // nothing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *stack = RouteStack::of(this))
            stack->close(this);
    });
    m_bar->setLeading(back);
    auto *tree = barButton(QStringLiteral("family_tree"), QStringLiteral("View family tree"),
                           QStringLiteral("viewTreeButton"));
    connect(tree, &QToolButton::clicked, this, &FamilyPersonScreen::openVisualTree);
    auto *add = barButton(QStringLiteral("add"), QStringLiteral("Add relationship"),
                          QStringLiteral("addRelationshipButton"));
    // The button is captured as well, so that the menu can open right below it.
    connect(add, &QToolButton::clicked, this, [this, add] { showRelationshipMenu(add); });
    auto *pencil = barButton(QStringLiteral("pencil"), QStringLiteral("Edit person"),
                             QStringLiteral("editPersonButton"));
    connect(pencil, &QToolButton::clicked, this, &FamilyPersonScreen::edit);
    m_bar->addAction(tree);
    m_bar->addAction(add);
    m_bar->addAction(pencil);
    outer->addWidget(m_bar);

    m_content = new QWidget;
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(28, 22, 28, 28);
    m_list->setSpacing(18);
    m_scroll = page_style::scrollArea(m_content);
    outer->addWidget(m_scroll, 1);
    // A rebuild replaces the page's widgets, and its length is only known once the new
    // widgets are laid out (and the timeline knows its height at its width): the position is
    // put back whenever the range changes, until the user moves the page.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &FamilyPersonScreen::restoreScroll);
    // A kept position of -1 means that none is waiting to be restored. Once the user scrolls,
    // later range changes must not pull the page back.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_keptScroll = -1; });
    rebuild();
    m_state->loadAll();
}

// Replaces the whole content, so no pointer to a card or a widget inside one may be kept across a
// call. The scroll position is read before the old cards go, because emptying the list shrinks the
// range and with it the bar's value.
void FamilyPersonScreen::rebuild()
{
    // A rebuild while an earlier one is still being put back keeps the earlier position.
    const int scrolled = m_keptScroll >= 0 ? m_keptScroll : m_scroll->verticalScrollBar()->value();
    // A layout item does not own its widget, so both are deleted. The closing stretch has no
    // widget, and deleting null does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_bar->setTitle(m_state->person().displayName());
    m_list->addWidget(buildHeader());
    m_list->addWidget(buildQuickActions());

    // The cards know nothing of routes or dialogs; each gets a set of callbacks that is built anew
    // with it.
    family_connections_card::Actions connections;
    connections.scrollTo = [this](const QString &name) { scrollToSection(name); };
    connections.openPhoto = [this](int position) { openPhotoDetails(position); };
    connections.showAllPhotos = [this] { showAllPhotos(); };
    connections.openVideo = [this](const QString &path) { openLinkedVideo(path); };
    connections.openDocument = [this](const QString &path) { openLinkedDocument(path); };
    connections.openStory = [this](const QuenmoorStory &story) { openLinkedStory(story); };
    connections.openAntique = [this](const Antique &antique) {
        // The opener is looked up at the click and not while building, so one that is registered
        // after the page was built still works.
        if (const auto &open = family_person_routes::otherPages().antique)
            open(this, antique);
        else
            notBuilt(QStringLiteral("The antique editor"));
    };
    connections.openPostcard = [this](const Postcard &postcard) {
        if (const auto &open = family_person_routes::otherPages().postcard)
            open(this, postcard);
        else
            notBuilt(QStringLiteral("The postcard editor"));
    };
    connections.openSportsCard = [this](const SportsCard &card) { openSportsCard(card); };
    connections.openCollectionItem = [this](const PersonCollectionLink &link) {
        if (const auto &open = family_person_routes::otherPages().collectionItem)
            open(this, link.collection, link.item);
        else
            notBuilt(QStringLiteral("The collection item editor"));
    };
    connections.openGroup = [this](qint64 id, const QString &name) { openPersonGroup(id, name); };
    connections.manageDocuments = [this] { manageLinkedDocuments(); };
    connections.manageKeldmarks = [this] { manageLinkedKeldmarks(); };
    connections.linkKnownPerson = [this] { linkKnownPerson(); };
    connections.showPhotoIdentity = [this] { showPhotoIdentityManager(); };
    m_list->addWidget(family_connections_card::build(*m_state, connections));

    family_relationships_card::Actions relationships;
    relationships.addMenu = [this](QWidget *anchor) { showRelationshipMenu(anchor); };
    relationships.openRelative = [this](const FamilyPerson &p) { openRelative(p); };
    relationships.removeParent = [this](const FamilyPerson &p) { m_state->removeParent(p); };
    relationships.removeSpouse = [this](const FamilyPerson &p) { m_state->removeSpouse(p); };
    relationships.removeChild = [this](const FamilyPerson &p) { m_state->removeChild(p); };
    m_list->addWidget(family_relationships_card::build(*m_state, relationships));

    family_timeline_card::Actions timeline;
    timeline.setHighlightsOnly = [this](bool on) { m_state->setTimelineHighlightsOnly(on); };
    timeline.addEvent = [this] { showLifeEventEditor(std::nullopt); };
    timeline.editEvent = [this](const FamilyLifeEvent &event) { showLifeEventEditor(event); };
    timeline.showEventPhotos = [this](const QStringList &paths) { showEventLinkedPhotos(paths); };
    // Sections are named by object name and not by pointer, since the target belongs to another
    // card and is replaced at each rebuild.
    timeline.showPhotos = [this] { scrollToSection(QStringLiteral("photosSection")); };
    timeline.showStories = [this] { scrollToSection(QStringLiteral("storiesSection")); };
    timeline.showDocuments = [this] { scrollToSection(QStringLiteral("documentsSection")); };
    QWidget *timelineCard = family_timeline_card::build(*m_state, timeline);
    m_list->addWidget(timelineCard);

    const FamilyPerson &person = m_state->person();
    // An empty text gets no card at all, where the header's birth and death lines say "Not
    // recorded".
    if (!person.biography.isEmpty())
        m_list->addWidget(textCard(QStringLiteral("Biography"), person.biography));
    if (!person.notes.isEmpty())
        m_list->addWidget(textCard(QStringLiteral("Research Notes"), person.notes));
    // Takes up the height left over, so that a short page keeps its cards at the top instead of
    // spreading them.
    m_list->addStretch(1);
    // A page at the top has nothing to restore, so 0 becomes -1. Otherwise the position is tried
    // now and again at each change of the range.
    m_keptScroll = scrolled > 0 ? scrolled : -1;
    restoreScroll();
}

// setValue cuts the value to the current range, but m_keptScroll keeps the full wish. With 640
// kept and a maximum of 300 so far, the bar goes to 300; when layout raises the maximum to 900,
// the next call reaches 640.
void FamilyPersonScreen::restoreScroll()
{
    if (m_keptScroll < 0)
        return;
    // setValue is not a user's action: actionTriggered stays quiet.
    m_scroll->verticalScrollBar()->setValue(m_keptScroll);
}

// Builds the card without a parent; rebuild's addWidget gives it one. The references into the
// state's person are used only while building, so a later reload cannot leave the card with a
// stale one.
QWidget *FamilyPersonScreen::buildHeader()
{
    const FamilyPerson &person = m_state->person();
    auto *panel = new QuenmoorCard;
    panel->setObjectName(QStringLiteral("personHeader"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(22, 20, 22, 20);
    row->setSpacing(22);
    auto *portrait = new QLabel;
    portrait->setObjectName(QStringLiteral("personPortrait"));
    portrait->setPixmap(avatar(m_state->portraitPath(), 72));
    portrait->setFixedSize(144, 144);
    // The label stays 144 by 144 and scales whatever pixmap avatar returns, so the names beside it
    // do not shift from person to person.
    portrait->setScaledContents(true);
    row->addWidget(portrait, 0, Qt::AlignTop);

    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    auto *name = page_style::label(person.displayName(), 28, 800, cream(), true);
    name->setObjectName(QStringLiteral("personName"));
    names->addWidget(name);
    if (!person.birthName.isEmpty())
        names->addWidget(page_style::label(QStringLiteral("Birth name: ") + person.birthName, 14, 500,
                                           QColor(quenmoor::kSecondaryText)));
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        names->addWidget(page_style::label(span, 16, 700, gold(), false));
    names->addStretch(1);
    row->addLayout(names, 1);

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("lifeEventsBox"));
    box->setFixedWidth(360);
    box->setStyleSheet(QStringLiteral("#lifeEventsBox { background: %1; border: 1px solid %2; border-radius: 4px; }")
                           .arg(page_style::css(QColor(quenmoor::kInputFill)), page_style::css(gold(0.22))));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    column->addWidget(page_style::heading(QStringLiteral("LIFE EVENTS")));
    // Adds one caption and value line to the box. The fixed caption width keeps the values of both
    // lines starting at the same column.
    const auto detail = [&](const QString &label, const QString &first, const QString &second) {
        auto *line = new QHBoxLayout;
        auto *caption = page_style::label(label, 13, 700, cream(), false);
        caption->setFixedWidth(90);
        line->addWidget(caption, 0, Qt::AlignTop);
        line->addWidget(page_style::label(detailText(first, second), 13, 500, QColor(quenmoor::kBodyText)), 1);
        column->addLayout(line);
    };
    detail(QStringLiteral("Birth"), person.birthDate, person.birthPlace);
    detail(QStringLiteral("Death"), person.deathDate, person.deathPlace);
    row->addWidget(box, 0, Qt::AlignTop);
    return panel;
}

QWidget *FamilyPersonScreen::buildQuickActions()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("personQuickActions"));
    bar->setStyleSheet(
        QStringLiteral("#personQuickActions { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(page_style::css(QColor(quenmoor::kCardFill)), page_style::css(gold(0.28))));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(page_style::heading(QStringLiteral("PERSON HUB")));
    row->addStretch(1);
    // Hands the clicked button to run, so an action can place a menu under it, and returns it for
    // further setup such as the tooltip below. The click handler copies run, because the parameter
    // is only a reference that ends with this call.
    const auto action = [&](const QString &text, const QString &name, const std::function<void(QPushButton *)> &run) {
        auto *b = button(text, ButtonKind::Outlined);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [b, run] { run(b); });
        row->addWidget(b);
        return b;
    };
    action(QStringLiteral("Edit Person"), QStringLiteral("quickEditPerson"), [this](QPushButton *) { edit(); });
    action(QStringLiteral("Add Relationship"), QStringLiteral("quickAddRelationship"), [this](QPushButton *b) {
        showRelationshipMenu(b);
    })->setToolTip(QStringLiteral("Add relationship"));
    action(QStringLiteral("Timeline"), QStringLiteral("quickTimeline"),
           [this](QPushButton *) { scrollToSection(QStringLiteral("timelineCard")); });
    action(QStringLiteral("View in Tree"), QStringLiteral("quickViewInTree"),
           [this](QPushButton *) { openVisualTree(); });
    action(QStringLiteral("Fan Chart"), QStringLiteral("quickFanChart"), [this](QPushButton *) { openFanChart(); });
    action(page_style::buttonText(m_state->archiveName()), QStringLiteral("newspaperButton"),
           [this](QPushButton *) { searchNewspaperArchive(); });
    return bar;
}

QWidget *FamilyPersonScreen::textCard(const QString &title, const QString &text)
{
    auto *card = new QuenmoorCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);
    column->addWidget(page_style::label(title, 20, 800, cream(), false));
    column->addWidget(page_style::label(text, 14, 500, QColor(quenmoor::kBodyText)));
    return card;
}

// Opens the menu and returns at once; the menu deletes itself when closed. The relation word does
// double duty: it completes the entry's text, as in "Add Father", and is passed on unchanged as
// the relation to store, so rewording an entry must not touch it.
void FamilyPersonScreen::showRelationshipMenu(QWidget *anchor)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("relationshipMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &relation :
         {QStringLiteral("Father"), QStringLiteral("Mother"), QStringLiteral("Spouse"), QStringLiteral("Child")}) {
        QAction *entry = menu->addAction(QStringLiteral("Add ") + relation);
        entry->setData(relation);
        connect(entry, &QAction::triggered, this, [this, relation] { addRelationship(relation); });
    }
    // The menu drops from the anchor's lower left corner, or opens at the mouse pointer when there
    // is no anchor.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

// Asks for the relative through m_pickerOpener and lets the state store the link. Leaving the
// picker without a choice changes nothing. The person is copied, so a reload of the state cannot
// alter the one being passed.
void FamilyPersonScreen::addRelationship(const QString &relation)
{
    const FamilyPerson person = m_state->person();
    m_pickerOpener(this, person, relation,
                   [guard = QPointer<FamilyPersonScreen>(this), relation](std::optional<FamilyPerson> chosen) {
                       if (guard && chosen)
                           guard->m_state->addRelationship(relation, *chosen);
                   });
}

// Reloads however the form was left, since the callback ignores the number it receives; a form
// left without changes costs just one more read.
void FamilyPersonScreen::edit()
{
    family_person_routes::openPersonForm(this, m_state->person(),
                                         [guard = QPointer<FamilyPersonScreen>(this)](std::optional<qint64>) {
                                             if (guard)
                                                 guard->m_state->loadAll();
                                         });
}

// Puts a second person page on top of this one. Edits made there can touch this person too, for
// instance a removed parent or child, so this page reloads when it is uncovered.
void FamilyPersonScreen::openRelative(const FamilyPerson &relative)
{
    family_person_routes::openHub(this, relative, [guard = QPointer<FamilyPersonScreen>(this)] {
        if (guard)
            guard->m_state->loadAll();
    });
}

void FamilyPersonScreen::notBuilt(const QString &page)
{
    page_messages::show(this, page + QStringLiteral(" is not built yet."));
}

void FamilyPersonScreen::openVisualTree()
{
    if (const auto &open = family_person_routes::otherPages().visualTree)
        open(this, m_state->person());
    else
        notBuilt(QStringLiteral("The visual tree"));
}

void FamilyPersonScreen::openFanChart()
{
    if (const auto &open = family_person_routes::otherPages().fanChart)
        open(this, m_state->person());
    else
        notBuilt(QStringLiteral("The fan chart"));
}

// Hands the search address to the system. A false return and an exception both end as text in
// failure, so there is one message for either; an empty address means there is nothing to search,
// and the click is ignored.
void FamilyPersonScreen::searchNewspaperArchive()
{
    const QUrl url = m_state->newspaperSearchUrl();
    if (url.isEmpty())
        return;
    QString failure;
    try {
        if (!nativePlugins::urlLaunching()->launchUrl(url))
            failure = QStringLiteral("no application opened the address");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        page_messages::show(this, QStringLiteral("Could not open %1: %2").arg(m_state->archiveName(), failure));
}

// Glides to the widget with the given object name; a section that is not on the page leaves the
// position alone.
void FamilyPersonScreen::scrollToSection(const QString &sectionName)
{
    QWidget *section = m_content->findChild<QWidget *>(sectionName);
    if (!section)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Must come before the animation: with a position still kept, a change of the range would jump
    // the page back to it.
    m_keptScroll = -1;
    const int top = section->mapTo(m_content, QPoint(0, 0)).y();
    // Leaves 8 percent of the visible height above the section. With the section at 1000 and 600
    // visible, the target is 1000 - 48 = 952, or 900 if that is as far as the bar goes.
    const int target = qBound(bar->minimum(), top - int(m_scroll->viewport()->height() * 0.08), bar->maximum());
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(320);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    // The animation deletes itself at its end. It moves the bar by its value property, which does
    // not count as a user action.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FamilyPersonScreen::showLifeEventEditor(const std::optional<FamilyLifeEvent> &existing)
{
    // Without an id there is no stored person to attach an event to.
    if (!m_state->person().id)
        return;
    auto *dialog = new LifeEventEditorDialog(*m_state, existing, this);
    m_lastDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void FamilyPersonScreen::showEventLinkedPhotos(const QStringList &paths)
{
    auto *dialog = LifeEventEditorDialog::linkedPhotosDialog(paths, this);
    // There may be no dialog to show for these paths; then nothing opens.
    if (!dialog)
        return;
    m_lastDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Dialogs are opened with open, which returns while the dialog still stands, so results come by
// signal and never from this call. The dialog is deleted when it closes; code that may run later
// has to hold it by QPointer.
void FamilyPersonScreen::showDialog(QDialog *dialog)
{
    m_lastDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// position counts in the state's photoPaths. The list is copied now, so the position still means
// the clicked photo if the state reloads before the indexed photos arrive. over is the dialog the
// click came from, if there is one.
void FamilyPersonScreen::openPhotoDetails(int position, QDialog *over)
{
    const QStringList paths = m_state->data().photoPaths;
    if (paths.isEmpty())
        return;
    const QPointer<QDialog> dialog(over);
    m_state->readIndexedPhotos(
        [guard = QPointer<FamilyPersonScreen>(this), paths, position, dialog](QList<CofraPhoto> photos) {
            if (!guard)
                return;
            if (photos.isEmpty()) {
                page_messages::show(guard, QStringLiteral("These linked photos are not currently indexed."));
                return;
            }
            // The index may hold fewer photos than the page lists, so the photo is found again by
            // path. With paths a, b, c, position 2 and only a and c indexed, the target is c and
            // start becomes 1. A position out of range is cut to the nearest end, and a target
            // that is not indexed opens the first photo.
            const QString target = paths[qBound(0, position, int(paths.size()) - 1)];
            int start = 0;
            for (int i = 0; i < photos.size(); ++i)
                if (photos[i].filePath == target)
                    start = i;
            RouteStack *routes = RouteStack::of(guard);
            if (!routes) {
                page_messages::show(guard, QStringLiteral("The photo cannot open here: this window has no navigator."));
                return;
            }
            // The dialog would otherwise stand in front of the photo page. Hiding does not close
            // it, so it is not deleted and can come back when the photo page is left.
            if (dialog)
                dialog->hide();
            routes->push(new PhotoDetailScreen(photos, start), [guard, dialog](const QVariant &) {
                if (dialog)
                    dialog->show();
                // The photo page may have changed the photos or their names, so the person is read
                // again.
                if (guard)
                    guard->m_state->loadAll();
            });
        });
}

// Each tile's position is looked up by its path, so the clicks do not depend on the order in which
// findChildren returns the tiles.
void FamilyPersonScreen::showAllPhotos()
{
    if (m_state->data().photoPaths.isEmpty())
        return;
    auto *dialog = family_connection_dialogs::allPhotos(*m_state, {}, this);
    QPointer<QDialog> guard(dialog);
    for (EventPhotoTile *tile : dialog->findChildren<EventPhotoTile *>()) {
        const int position = int(m_state->data().photoPaths.indexOf(tile->path()));
        connect(tile, &EventPhotoTile::clicked, this, [this, guard, position] { openPhotoDetails(position, guard); });
    }
    showDialog(dialog);
}

// missing is a whole sentence, while failed is the start of one that the path completes. An
// exception counts the same as a refusal to open.
void FamilyPersonScreen::openFile(const QString &path, const QString &missing, const QString &failed)
{
    // Tested at the click, because the file may have gone since the page was loaded.
    if (!QFileInfo::exists(path)) {
        page_messages::show(this, missing, 4000);
        return;
    }
    bool opened = false;
    try {
        opened = nativePlugins::urlLaunching()->openFile(path);
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened)
        page_messages::show(this, failed + path);
}

void FamilyPersonScreen::openLinkedVideo(const QString &path)
{
    openFile(path, QStringLiteral("That video file can no longer be found."), QStringLiteral("Could not open video: "));
}

void FamilyPersonScreen::openLinkedDocument(const QString &path)
{
    openFile(path, QStringLiteral("That document file can no longer be found."),
             QStringLiteral("Could not open document: "));
}

void FamilyPersonScreen::openLinkedStory(const QuenmoorStory &story)
{
    showDialog(family_connection_dialogs::story(story, this));
}

// The link to the sports cards page passes no card: it opens that page as a whole.
void FamilyPersonScreen::openSportsCard(const SportsCard &card)
{
    showDialog(family_connection_dialogs::sportsCard(
        card, m_state->fileExists(card.imagePath),
        [this] {
            if (const auto &open = family_person_routes::otherPages().sportsCards)
                open(this);
            else
                notBuilt(QStringLiteral("The sports cards page"));
        },
        this));
}

// The group is read first and the dialog built from the answer, so nothing opens if the page has
// gone by then.
void FamilyPersonScreen::openPersonGroup(qint64 groupId, const QString &name)
{
    m_state->readGroup(groupId,
                       [guard = QPointer<FamilyPersonScreen>(this), name](QStringList people, QStringList photos) {
                           if (guard)
                               guard->showDialog(family_connection_dialogs::personGroup(name, people, photos, guard));
                       });
}

// Lets the user open, add and remove documents in a dialog that stays up meanwhile. After each
// change the dialog is refreshed from the state, and closing it reloads the page.
void FamilyPersonScreen::manageLinkedDocuments()
{
    auto *dialog = new LinkedDocumentsDialog(*m_state, {}, this);
    QPointer<LinkedDocumentsDialog> guard(dialog);
    // The dialog is refreshed only after the load has ended, whether it succeeded or not; earlier
    // it would still list the old documents. The guard covers a dialog that was closed while the
    // load ran.
    const auto refresh = [this, guard] {
        m_state->loadAll([guard](bool) {
            if (guard)
                guard->refresh();
        });
    };
    LinkedDocumentsDialog::Actions actions;
    actions.open = [this](const QString &path) { openLinkedDocument(path); };
    actions.addFiles = [this, guard] {
        FileSelectionOptions options;
        options.title = QStringLiteral("Add Documents");
        options.typeGroups = {
            {QStringLiteral("Documents"),
             {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("txt"),
              QStringLiteral("rtf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
              QStringLiteral("tif"), QStringLiteral("tiff")}}};
        QStringList picked;
        try {
            // The file chooser belongs to the dialog while that exists, so it opens over it and
            // not behind it.
            picked = nativePlugins::fileSelection()->openFiles(guard ? static_cast<QWidget *>(guard) : this, options);
        } catch (const std::exception &error) {
            page_messages::show(this, QStringLiteral("Could not choose files: ") + QString::fromUtf8(error.what()));
            return;
        }
        // An empty choice means the user cancelled; nothing is linked and no message appears.
        if (picked.isEmpty())
            return;
        m_state->linkDocuments(picked, [guard](int) {
            if (guard)
                guard->refresh();
        });
    };
    actions.remove = [this, refresh](const QString &path) {
        m_state->unlinkDocument(path, [refresh](bool) { refresh(); });
    };
    dialog->setActions(std::move(actions));
    // finished comes both for accepting and for rejecting, so the reload does not depend on how
    // the dialog was closed.
    connect(dialog, &QDialog::finished, this, [this] { m_state->loadAll(); });
    showDialog(dialog);
}

// Reads all the items that could be linked, then opens a dialog with the linked ones marked. The
// marks are taken when the dialog is made and not when the read starts, so they match the state at
// that moment.
void FamilyPersonScreen::manageLinkedKeldmarks()
{
    if (!m_state->person().id)
        return;
    m_state->readAllKeepsakes([guard = QPointer<FamilyPersonScreen>(this)](QList<PersonCollectionLink> links) {
        if (!guard)
            return;
        if (links.isEmpty()) {
            page_messages::show(guard, QStringLiteral("There are no custom collection items to connect yet."), 4000);
            return;
        }
        auto *dialog = new KeepsakeLinksDialog(std::move(links), guard->m_state->linkedKeepsakeIds(), guard);
        // Only accepting saves, and the full selection is passed, not just the differences. The
        // bare dialog pointer is fine to use because the dialog itself sends this signal.
        connect(dialog, &QDialog::accepted, guard, [guard, dialog] {
            if (guard)
                guard->m_state->saveKeepsakes(dialog->selected());
        });
        guard->showDialog(dialog);
    });
}

// Offers the names known from photos and links the chosen one to the person. With no names to
// offer, a message takes the place of an empty dialog.
void FamilyPersonScreen::linkKnownPerson()
{
    if (!m_state->person().id)
        return;
    m_state->readKnownPeople(
        [guard = QPointer<FamilyPersonScreen>(this)](QList<family_person_connections::KnownPersonRow> rows) {
            if (!guard)
                return;
            if (rows.isEmpty()) {
                page_messages::show(guard, QStringLiteral("No Known People from Photos are available yet."), 4000);
                return;
            }
            auto *dialog = new KnownPersonDialog(std::move(rows), guard);
            connect(dialog, &QDialog::accepted, guard, [guard, dialog] {
                // The dialog can be accepted with no row chosen; the optional is then empty and
                // must not be read.
                if (guard && dialog->chosen())
                    guard->m_state->linkPhotoName(*dialog->chosen());
            });
            guard->showDialog(dialog);
        });
}

// Its callback leads into linkKnownPerson, so a name can be linked from this dialog by the same
// path as from the connections card.
void FamilyPersonScreen::showPhotoIdentityManager()
{
    showDialog(family_connection_dialogs::photoIdentity(
        *m_state, [this] { linkKnownPerson(); }, this));
}
