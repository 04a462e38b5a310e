/*
 * Makes the widget for each shell page and connects it to the rest of the program. create() asks
 * createOwnPage() for the real screen, falls back to a PlaceholderPage and tags the result with
 * its page name; update() hands new state to a screen that stays. Screens act on the shell through
 * callbacks on MuseumShellState, which switch the page, or through the RouteStack found from a
 * widget, which lays a route over the shell. The first create() also installs the openers that the
 * person page and the family connections use.
 */
#include "features/shell/shell_pages.h"

#include "features/shell/museum_shell_state.h"
#include "photo_library/photo_analysis_engines.h"
#include "screens/books/book_library_screen.h"
#include "screens/cloud_imports/cloud_imports.h"
#include "screens/coins/coin_import_screen.h"
#include "screens/coins/coin_series_explorer_screen.h"
#include "screens/coins/coins_screen.h"
#include "screens/coins/need_list_screen.h"
#include "screens/collections/all_collections_screen.h"
#include "screens/collections/collection_builder_screen.h"
#include "screens/collections/collection_item_edit_screen.h"
#include "screens/collections/custom_collection_screen.h"
#include "screens/common/page_messages.h"
#include "screens/documents/documents_page.h"
#include "screens/family_connections/family_connections_section.h"
#include "screens/family_person/family_person_routes.h"
#include "screens/family_person/family_person_screen.h"
#include "screens/family_tree/family_tree_screen.h"
#include "screens/family_tree/family_tree_state.h"
#include "screens/genealogy/fan_chart_screen.h"
#include "screens/genealogy/relationship_finder_screen.h"
#include "screens/genealogy/visual_tree_screen.h"
#include "screens/help/help_getting_started_screen.h"
#include "screens/home/home_screen.h"
#include "screens/keepsakes/keepsake_edit_screen.h"
#include "screens/keepsakes/keepsake_list_screen.h"
#include "screens/keepsakes/postcard_edit_screen.h"
#include "screens/photos/photos_page.h"
#include "screens/quick_capture/quick_capture_page.h"
#include "screens/search/veyra_search_workspace.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_screen_state.h"
#include "screens/sports_cards/card_set_manager_screen.h"
#include "screens/sports_cards/sports_cards_screen.h"
#include "screens/stories/stories_page.h"
#include "screens/sync_storage/sync_storage_screen.h"
#include "screens/videos/videos_page.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/route_stack.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// ---------------------------------------------------------------- PlaceholderPage

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setTextFormat(Qt::PlainText); // a custom collection's name is the user's text
    heading->setFont(theme.font(QuenmoorTextRole::HeadlineMedium));
    heading->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    auto *line = new QLabel(notBuiltText(), this);
    line->setObjectName(QStringLiteral("placeholderLine"));
    line->setFont(theme.font(QuenmoorTextRole::BodyLarge));
    line->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kSecondaryText)));
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("placeholderDetail"));
    // The detail can hold a search query or a file path. Plain text keeps QLabel from guessing
    // that such text is rich text and rendering its tags.
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(theme.font(QuenmoorTextRole::BodyMedium));
    m_detail->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kSecondaryText)));
    m_detail->setWordWrap(true);
    // Stays hidden until setDetail() receives some text, so an unused detail takes no room in the
    // layout.
    m_detail->hide();
    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addWidget(m_detail);
    // The stretch takes the spare height and keeps the labels together at the top.
    layout->addStretch(1);
}

QString PlaceholderPage::notBuiltText()
{
    return QStringLiteral("This page is not built yet.");
}

void PlaceholderPage::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    // An empty text hides the label again, which is how a detail is taken back.
    m_detail->setVisible(!detail.isEmpty());
}

QString PlaceholderPage::detail() const
{
    return m_detail->text();
}

// ---------------------------------------------------------------- RoutePage

RoutePage::RoutePage(QWidget *screen, QWidget *parent) : QWidget(parent)
{
    // Puts a back button above a screen. The wrapper is the widget that goes on the route stack,
    // so it is the one to be closed, not the screen inside it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("routeBackButton"));
    back->setIcon(quenmoorIcons::icon(QStringLiteral("arrow_back"), QColor::fromRgba(0xFFD6DEE4), 22));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The stack is looked up at the click, because the page is built before it is pushed and
        // has no stack around it yet. Without a stack the click does nothing.
        if (RouteStack *routes = RouteStack::of(this))
            routes->close(this);
    });
    layout->addWidget(back, 0, Qt::AlignLeft);
    // Screens are handed over without a parent; from here on this page owns the screen and deletes
    // it with itself.
    screen->setParent(this);
    layout->addWidget(screen, 1);
}

// ---------------------------------------------------------------- the page switch

namespace ShellPages {

namespace {

// Gives an empty string when no image is pending, which makes setDetail() hide the line. A path of
// "a.jpg" gives "Pending Quick Capture image: a.jpg".
QString pendingImageText(const MuseumShellState &state)
{
    return state.pendingSportsCardImagePath()
               ? QStringLiteral("Pending Quick Capture image: %1").arg(*state.pendingSportsCardImagePath())
               : QString();
}

} // namespace

// The genealogy views the family tree page opens, as routes over the shell. A person card
// in them opens that person's hub through the family tree page's own opener.
static void installGenealogyOpeners(FamilyTreeScreen *tree)
{
    // The openers and the person callback below can be called after the tree page is gone, for
    // instance from a view that is still open as a route. They hold this guarded pointer, which is
    // null by then, instead of the raw one.
    QPointer<FamilyTreeScreen> page(tree);
    // Takes over the screen in either case: it goes into a RoutePage on the stack, or it is
    // deleted. Callers must not use it after the call.
    const auto push = [page](const QString &name, QWidget *screen, std::function<void()> closed) {
        RouteStack *routes = page ? RouteStack::of(page) : nullptr;
        if (!routes) {
            // The caller has already built the screen and it has no parent, so nobody else would
            // delete it. The closed callback is not run on this path, as no route was opened.
            delete screen;
            if (page)
                page_messages::show(
                    page, QStringLiteral("%1 could not be opened: there is no window to open it in.").arg(name));
            return;
        }
        // The callback moves into the route's own handler and runs when the route ends, with the
        // result ignored. It may be empty, and calling an empty std::function throws, hence the
        // test.
        routes->push(new RoutePage(screen), [closed = std::move(closed)](const QVariant &) {
            if (closed)
                closed();
        });
    };
    const RelationshipFinderScreen::OpenPerson openPerson = [page](const FamilyPerson &person) {
        if (page)
            page->state().openPerson(person);
    };
    // Starts from a copy of the openers that the page was constructed with and replaces three of
    // them. Building a fresh FamilyTreeOpeners here would lose the ones for the person page and
    // the person form.
    FamilyTreeOpeners openers = tree->state().openers();
    openers.relationshipFinder = [push, openPerson](std::function<void()> closed) {
        push(QStringLiteral("The relationship finder"), new RelationshipFinderScreen(openPerson), std::move(closed));
    };
    openers.visualTree = [push, openPerson](const FamilyPerson &person, std::function<void()> closed) {
        push(QStringLiteral("The visual family tree"), new VisualTreeScreen(person, openPerson), std::move(closed));
    };
    openers.fanChart = [push, openPerson](const FamilyPerson &person, std::function<void()> closed) {
        push(QStringLiteral("The fan chart"), new FanChartScreen(person, openPerson), std::move(closed));
    };
    tree->state().setOpeners(std::move(openers));
}

// The pages of other areas that the person page opens, as routes over the shell.
static void installPersonPageNeighbours()
{
    // Does the same job as the helper for the tree page, but receives the context widget at each
    // call, because these openers are installed once and serve whichever page asks. It also owns
    // the screen it is given and has no callback for the route's end.
    const auto push = [](QWidget *context, QWidget *screen, const QString &name) {
        RouteStack *routes = context ? RouteStack::of(context) : nullptr;
        if (!routes) {
            delete screen;
            if (context)
                page_messages::show(
                    context, QStringLiteral("%1 could not be opened: there is no window to open it in.").arg(name));
            return;
        }
        routes->push(new RoutePage(screen));
    };
    // Makes a person callback bound to one context. The guarded pointer matters because the chart
    // keeps the callback and may use it after the context widget has been destroyed; the tap then
    // has no effect.
    const auto openHub = [](QWidget *context) {
        const QPointer<QWidget> guard(context);
        return [guard](const FamilyPerson &person) {
            if (guard)
                family_person_routes::openHub(guard, person);
        };
    };
    family_person_routes::OtherPages pages;
    pages.visualTree = [push, openHub](QWidget *context, const FamilyPerson &person) {
        push(context, new VisualTreeScreen(person, openHub(context)), QStringLiteral("The visual family tree"));
    };
    pages.fanChart = [push, openHub](QWidget *context, const FamilyPerson &person) {
        push(context, new FanChartScreen(person, openHub(context)), QStringLiteral("The fan chart"));
    };
    // The editors close their own routes after a save or a delete.
    pages.antique = [](QWidget *context, const Antique &antique) {
        // The editor goes on the stack without a RoutePage around it, unlike the charts above, so
        // it gets no back button from here. It is built only after a stack was found, so there is
        // nothing to delete in the other branch. The postcard and collection item openers follow
        // the same pattern.
        if (RouteStack *routes = RouteStack::of(context))
            routes->push(new KeepsakeEditScreen(KeepsakeEditorConfig::antique(), KeepsakeRecord(antique)));
        else
            page_messages::show(context, QStringLiteral("The antique editor cannot open here."));
    };
    pages.postcard = [](QWidget *context, const Postcard &postcard) {
        if (RouteStack *routes = RouteStack::of(context))
            routes->push(new PostcardEditScreen(postcard));
        else
            page_messages::show(context, QStringLiteral("The postcard editor cannot open here."));
    };
    pages.collectionItem = [](QWidget *context, const CustomCollection &collection, const CustomCollectionItem &item) {
        if (RouteStack *routes = RouteStack::of(context))
            routes->push(new CustomCollectionItemEditScreen(collection, item));
        else
            page_messages::show(context, QStringLiteral("The collection item editor cannot open here."));
    };
    // Made without arguments, so this copy of the page gets neither the shell's pending image nor
    // the callback that clears it. Those belong to the page that createOwnPage() makes.
    pages.sportsCards = [push](QWidget *context) {
        push(context, new SportsCardsScreen, QStringLiteral("The sports cards page"));
    };
    family_person_routes::setOtherPages(std::move(pages));
    // A person chip of a keepsake's family connections opens the person page.
    FamilyConnectionsSection::setPersonPageFactory(
        [](const FamilyPerson &person) -> QWidget * { return new FamilyPersonScreen(person); });
}

// The screens of the shell's own pages; nullptr for the pages of other areas.
static QWidget *createOwnPage(CofraPage page, MuseumShellState &state)
{
    MuseumShellState *shell = &state; // lives as long as the shell, longer than its pages
    switch (page) {
    case CofraPage::home:
        // The callbacks take no arguments and are matched by position, so their order alone
        // decides which action leads to which page. Keep it in step with the order HomeScreen
        // expects.
        return new HomeScreen(
            {[shell] { shell->select(CofraPage::allCollections); }, [shell] { shell->select(CofraPage::photos); },
             [shell] { shell->select(CofraPage::familyTree); }, [shell] { shell->select(CofraPage::veyraBook); }});
    case CofraPage::searchAll:
        // The query is passed here for a new screen. A further search from this page leaves the
        // screen key unchanged, so the shell keeps the widget and the new query arrives through
        // update() instead.
        return new VeyraSearchWorkspace(
            state.searchQuery(),
            [shell](const VeyraSearchHit &hit) { shell->openSearchHit(hit.category, hit.title, hit.personId); },
            [shell](const QString &query) { shell->performGlobalSearch(query); });
    case CofraPage::quickCapture: {
        // Positions matter here too. The second callback is the one that carries a path: it stores
        // the image and moves to the sports-card page without adding quick capture to the history,
        // while the others use select() and do add it.
        auto *capture = new QuickCapturePage({[shell] { shell->select(CofraPage::photos); },
                                              [shell](const QString &path) { shell->sportsCardImageChosen(path); },
                                              [shell] { shell->select(CofraPage::coinSeries); },
                                              [shell] { shell->select(CofraPage::documents); }});
        // The images are copied into the new record's folder when its editor opens.
        capture->setAntiqueEditorOpener([](QWidget *page, const QStringList &paths) {
            // std::nullopt stands for no existing record, and the captured paths go along to the
            // editor. The opener receives the page at the call, so it needs no pointer of its own;
            // without a route stack nothing opens.
            if (RouteStack *routes = RouteStack::of(page))
                routes->push(antiqueEditScreen(std::nullopt, paths));
        });
        capture->setValuableEditorOpener([](QWidget *page, const QStringList &paths) {
            if (RouteStack *routes = RouteStack::of(page))
                routes->push(valuableEditScreen(std::nullopt, paths));
        });
        return capture;
    }
    case CofraPage::help:
        return new HelpGettingStartedScreen;
    case CofraPage::photos: {
        PhotosScreenServices services;
        services.analysisEngines = installedPhotoAnalysisEngines();
        return new PhotosPage(std::move(services));
    }
    case CofraPage::veyraBook:
        return new books::BookLibraryScreen;
    case CofraPage::documents:
        return new documents::DocumentsPage;
    case CofraPage::stories:
        return new stories::StoriesPage;
    case CofraPage::videos:
        return new VideosPage;
    case CofraPage::familyTree: {
        // Keyed by the focus person (the shell's screen key), so another person gives a fresh page.
        // The person page and the person form open over the tree page, made just below;
        // the genealogy views are added to its openers.
        auto page = std::make_shared<QPointer<QWidget>>();
        // The openers need the tree page as their context but are also an argument of its
        // constructor. They therefore capture a shared holder that is still empty here and is
        // filled by the next statement. An opener called during construction would get null, and
        // so does one called after the page is deleted, because the holder contains a QPointer.
        auto *tree = new FamilyTreeScreen(state.familyFocusPersonId(), state.familyFocusName(),
                                          family_person_routes::familyTreeOpeners([page] { return page->data(); }));
        *page = tree;
        // Must follow the construction, as it reads the openers out of the page's state and writes
        // the extended set back.
        installGenealogyOpeners(tree);
        return tree;
    }
    case CofraPage::coinImport:
        return new CoinCollectionImportScreen;
    case CofraPage::coinSeries: {
        auto *explorer = new CoinSeriesExplorerScreen;
        // When the page calls this, the shell returns to the previous page in its history, or
        // stays where it is if the history is empty. The coins page and the need list get the same
        // hook.
        explorer->backWithoutRoute = [shell] { shell->goBack(); };
        return explorer;
    }
    case CofraPage::collection: {
        auto *coins = new CoinsScreen;
        coins->backWithoutRoute = [shell] { shell->goBack(); };
        return coins;
    }
    // Creating the page does not consume the pending image: the path stays in the state, so
    // leaving and coming back before a card is saved hands the same path to the new screen.
    case CofraPage::sportsCards:
        // The page keeps the pending image until a card is saved with it, then tells the shell.
        return new SportsCardsScreen(state.pendingSportsCardImagePath(),
                                     [shell] { shell->clearPendingSportsCardImage(); });
    case CofraPage::sportsCardSets:
        return new CardSetManagerScreen;
    case CofraPage::allCollections:
        // Seven callbacks matched by position, as on the home page; inserting one in the middle
        // shifts the meaning of those after it.
        return new AllCollectionsScreen(
            {[shell] { shell->select(CofraPage::coinSeries); }, [shell] { shell->select(CofraPage::sportsCards); },
             [shell] { shell->select(CofraPage::antiques); }, [shell] { shell->select(CofraPage::valuables); },
             [shell] { shell->select(CofraPage::postcards); }, [shell] { shell->select(CofraPage::documents); },
             [shell] { shell->select(CofraPage::stories); }});
    case CofraPage::antiques:
        return new KeepsakeListScreen(KeepsakeListKind::Antiques);
    case CofraPage::valuables:
        return new KeepsakeListScreen(KeepsakeListKind::Valuables);
    case CofraPage::postcards:
        return new KeepsakeListScreen(KeepsakeListKind::Postcards);
    case CofraPage::settings: {
        auto *settings = new SettingsScreen;
        // The direct Google imports share the page's cloud busy flag and reload it once a
        // source was recorded.
        const auto hooks = [settings] {
            // A new set of hooks is made for each import request. An import may still report after
            // the settings page was left, so the hooks hold a guarded pointer: with the page gone,
            // isBusy answers false and the other two do nothing.
            cloud_imports::Hooks hooks;
            QPointer<SettingsScreen> page(settings);
            hooks.isBusy = [page] { return page && page->state().cloudBusy(); };
            hooks.setBusy = [page](bool busy) {
                if (page)
                    page->state().setCloudBusy(busy);
            };
            hooks.reload = [page] {
                if (page)
                    page->state().load();
            };
            return hooks;
        };
        // The settings page is both sender and context of these connections, so they end with it
        // and the captured raw pointer cannot outlive the page inside them.
        QObject::connect(settings, &SettingsScreen::googleDriveDirectRequested, settings,
                         [settings, hooks] { cloud_imports::connectGoogleDrive(settings, hooks()); });
        QObject::connect(settings, &SettingsScreen::googlePhotosRequested, settings,
                         [settings, hooks] { cloud_imports::selectGooglePhotos(settings, hooks()); });
        return settings;
    }
    case CofraPage::syncStorage:
        // Made anew at every visit; its destruction, when another page is chosen, stops
        // the local network receiver.
        return new SyncStorageScreen;
    case CofraPage::needList: {
        auto *needs = new NeedListScreen;
        needs->backWithoutRoute = [shell] { shell->goBack(); };
        return needs;
    }
    // Tells create() to make a placeholder. A page added to CofraPage without a case here ends up
    // there too.
    default:
        return nullptr;
    }
}

QWidget *create(CofraPage page, MuseumShellState &state)
{
    // The initializer of a local static runs once, on the first call, so the openers are in place
    // before the first screen is made and are not installed again. The comma expression just
    // supplies the value for the variable.
    static const bool neighbours = (installPersonPageNeighbours(), true);
    Q_UNUSED(neighbours)
    if (QWidget *screen = createOwnPage(page, state)) {
        screen->setProperty("cofraPage", cofraPageName(page));
        return screen;
    }
    // The page's label becomes the title, so the user can still tell which page was chosen.
    auto *placeholder = new PlaceholderPage(cofraPageLabel(page));
    placeholder->setProperty("cofraPage", cofraPageName(page));
    switch (page) {
    case CofraPage::searchAll:
        // The search page receives the query and the shell's two callbacks:
        // state.openSearchHit(...) and state.performGlobalSearch(...).
        placeholder->setProperty("query", state.searchQuery());
        if (!state.searchQuery().isEmpty())
            placeholder->setDetail(QStringLiteral("Search: %1").arg(state.searchQuery()));
        break;
    case CofraPage::sportsCards:
        // The sports-card page gets the pending image and, to call once the image is on a
        // card, state.clearPendingSportsCardImage().
        placeholder->setProperty("pendingImagePath", state.pendingSportsCardImagePath().value_or(QString()));
        placeholder->setDetail(pendingImageText(state));
        break;
    default:
        break;
    }
    return placeholder;
}

void update(CofraPage page, QWidget *screen, MuseumShellState &state)
{
    // Runs after any state change that keeps the screen, even a sidebar group opening or closing,
    // so the search page can receive the query it already has. The widget's type is tested rather
    // than the page id.
    if (auto *search = qobject_cast<VeyraSearchWorkspace *>(screen)) {
        search->setQuery(state.searchQuery());
        return;
    }
    // Other real screens stop here and keep what they were constructed with; the state they need
    // later reaches them through a new screen or not at all.
    auto *placeholder = qobject_cast<PlaceholderPage *>(screen);
    if (!placeholder)
        return;
    if (page == CofraPage::searchAll) {
        placeholder->setProperty("query", state.searchQuery());
        placeholder->setDetail(state.searchQuery().isEmpty() ? QString()
                                                             : QStringLiteral("Search: %1").arg(state.searchQuery()));
    } else if (page == CofraPage::sportsCards) {
        placeholder->setProperty("pendingImagePath", state.pendingSportsCardImagePath().value_or(QString()));
        placeholder->setDetail(pendingImageText(state));
    }
}

QWidget *customCollectionScreen(qint64 collectionId, const QString &name)
{
    // The page reads the collection's fields itself.
    CustomCollection collection;
    // Just the id and the name are known here, enough to title the page and to find the
    // collection. The other fields keep their defaults and are not the stored values.
    collection.id = collectionId;
    collection.name = name;
    // Removes whatever fields a new CustomCollection starts with, so that defaults are not passed
    // on as this collection's own choice.
    collection.enabledFields.clear();
    auto *page = new CustomCollectionScreen(collection);
    page->setProperty("collectionId", collectionId);
    return page;
}

QWidget *collectionBuilderScreen()
{
    return new CustomCollectionBuilderScreen;
}

// Made to be pushed as it is: the help screen shows its own back button here, and a RoutePage
// around it would add a second one. The help page made by createOwnPage() leaves that button
// alone, since the shell has its own above the page area.
QWidget *helpGettingStartedRoute()
{
    auto *help = new HelpGettingStartedScreen;
    help->setBackButtonVisible(true);
    QObject::connect(help, &HelpGettingStartedScreen::backRequested, help, [help] {
        // Closes the help widget itself, which works because that widget is the route; inside a
        // wrapper, the wrapper would have to be closed. As context of the connection it also ends
        // the connection when deleted.
        if (RouteStack *routes = RouteStack::of(help))
            routes->close(help);
    });
    return help;
}

} // namespace ShellPages
