/*
 * Builds the directory page of the family tree, with its banner, action bar, tools and people
 * list, and runs the dialogs started from it. The state object holds the data: clicks and typed
 * text go to it as calls, and its changed signal runs rebuild(), which writes the current values
 * back into the widgets. Dialogs open through showDialog() without blocking, so a longer task such
 * as a merge runs as a chain of signal handlers, often with a zero timer between two dialogs.
 * Widgets are built and signals connected before the state is initialized, because rebuild() needs
 * them all.
 */
#include "screens/family_tree/family_tree_screen.h"

#include "core/async.h"
#include "database/catalog_changes.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "platform/file_reveal.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_people_list.h"
#include "screens/family_tree/family_person_search.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/family_tree/family_tree_health.h"
#include "screens/family_tree/family_tree_look.h"
#include "screens/family_tree/family_tree_tools_panel.h"
#include "screens/gedcom_import/gedcom_import_screen.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Outside any namespace, as the resource's init function is declared there.
static void registerFamilyTreeResources()
{
    Q_INIT_RESOURCE(family_tree_assets);
}

using namespace family_tree_look;
namespace people = family_tree_people;

namespace {

const QString kBannerAsset = QStringLiteral(":/assets/family_tree_decor/family_tree_banner.png");

QImage bannerImage()
{
    // The static local runs the registration once, on the first call, and before the image is read
    // from its resource path. The comma expression is there because the registering function
    // returns nothing and the initializer needs a value.
    static const bool registered = (registerFamilyTreeResources(), true);
    Q_UNUSED(registered);
    return QImage(kBannerAsset);
}

// The banner image, 210 pixels high, scaled to cover, under a faint dark vertical shade,
// in a frame with rounded corners.
class FamilyTreeBanner : public QWidget {
public:
    // The image is loaded once per widget and kept, so that a repaint just scales and draws it.
    explicit FamilyTreeBanner(QWidget *parent) : QWidget(parent), m_image(bannerImage())
    {
        setObjectName(QStringLiteral("familyTreeBanner"));
        setFixedHeight(210);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath frame;
        // The half-pixel inset keeps the 1-pixel outline inside the widget: the pen is centred on
        // the path, so with the left edge at 0.5 the stroke covers 0 to 1. On the plain rectangle,
        // half of it would fall outside.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setClipPath(frame);
        // The navy fill comes first, so that the message shown for a missing image has the panel
        // colour behind it.
        painter.fillRect(rect(), navy());
        if (m_image.isNull()) {
            painter.setClipping(false);
            painter.setPen(cream(0.8));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Family Tree banner image not found"));
        } else {
            drawImageCover(painter, QRectF(rect()), m_image);
            // The shade darkens from alpha 20 of 255 at the top, about 8 percent, to 70 at the
            // bottom, about 27 percent.
            QLinearGradient shade(0, 0, 0, height());
            shade.setColorAt(0, QColor(0, 0, 0, 20));
            shade.setColorAt(1, QColor(0, 0, 0, 70));
            painter.fillRect(rect(), shade);
            // Clipping ends before the outline is drawn. The clip path is the same as the
            // outline's path, so it would cut away the outer half of the stroke.
            painter.setClipping(false);
        }
        painter.setPen(QPen(gold(0.45), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
    }

private:
    QImage m_image;
};

// A navy panel with a gold hairline and rounded corners.
class NavyPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(gold(0.45), 1));
        painter.setBrush(navy());
        // Inset by half a pixel for the same reason as the banner's frame, so that the whole
        // hairline is visible.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

QPushButton *iconButton(const QString &text, const QString &iconName, ButtonKind kind, QWidget *parent)
{
    QPushButton *result = button(text, kind, parent);
    result->setIcon(QIcon(iconPixmap(iconName, 18, kind == ButtonKind::Filled ? cream() : gold())));
    return result;
}

} // namespace

// The order of the steps matters: the openers are in place before anything can use them, the
// panels exist before the first rebuild(), and the load starts last. The state is a child of the
// screen, so it goes away with it.
FamilyTreeScreen::FamilyTreeScreen(std::optional<qint64> initialPersonId, std::optional<QString> initialSearchText,
                                   FamilyTreeOpeners openers, QWidget *parent)
    : QWidget(parent), m_state(new FamilyTreeState(initialPersonId, std::move(initialSearchText), this))
{
    setObjectName(QStringLiteral("FamilyTreeScreen"));
    // An opener given by the caller is kept. Without one, the import opens as a page on this
    // screen's own route stack.
    if (!openers.gedcomImport)
        openers.gedcomImport = [this](std::function<void(bool)> closed) { openGedcomImport(std::move(closed)); };
    m_state->setOpeners(std::move(openers));
    connect(m_state, &FamilyTreeState::changed, this, &FamilyTreeScreen::rebuild);
    connect(m_state, &FamilyTreeState::message, this,
            [this](const QString &text, int milliseconds) { page_messages::show(this, text, milliseconds); });
    // Changes of persons, their links and faces elsewhere reload the directory.
    connect(&DatabaseHelper::instance().changes(), &CatalogChangeNotifier::changed, this,
            [this](const CatalogChanges &changes) {
                if (touches(changes, CatalogEntity::Person) || touches(changes, CatalogEntity::PersonLink)
                    || touches(changes, CatalogEntity::Face))
                    m_state->catalogChanged();
            });

    // The page scrolls as a whole when the window is too short for the banner, the action bar
    // and both panels; the people list keeps its own scrolling inside.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_scroll = page_style::scrollArea(content, this);
    m_scroll->setObjectName(QStringLiteral("familyTreeScroll"));
    page->addWidget(m_scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 20, 28, 28);
    layout->setSpacing(14);
    layout->addWidget(buildBanner());
    layout->addWidget(buildActionBar());
    // The callbacks are matched to the tools by position, so their order must stay as it is. Those
    // that first need a choice from the user go through a method of this screen; the others go
    // straight to the state.
    m_toolsPanel = new FamilyTreeToolsPanel({[this] { openVisualTreeChooser(); },
                                             [this] { m_state->openRelationships(); },
                                             [this] { openFanChartChooser(); }, [this] { m_state->importGedcom(); },
                                             [this] { m_state->exportGedcom(); }, [this] { openTreeHealthTools(); }},
                                            this);
    m_peoplePanel = buildPeoplePanel();
    // resizeEvent() turns this layout between a row and a column and addresses its two items by
    // index: 0 is the tools panel, 1 the people panel.
    m_body = new QBoxLayout(QBoxLayout::LeftToRight);
    m_body->setSpacing(14);
    m_body->addWidget(m_toolsPanel, 1);
    m_body->addWidget(m_peoplePanel, 2);
    layout->addLayout(m_body, 1);
    connectGedcomExport();
    // Fills the labels that were created empty, before the load has delivered anything.
    rebuild();
    // Comes after all connections, so that no signal of the load is missed.
    m_state->initialize();
}

// Follows an export through its stages: a question, a progress dialog while it runs, and a closing
// message. The exporter belongs to the state and knows nothing of these dialogs; it is steered by
// confirm() and cancel() and reports back through its signals.
void FamilyTreeScreen::connectGedcomExport()
{
    FamilyTreeGedcomExport &exporter = m_state->gedcomExport();
    connect(&exporter, &FamilyTreeGedcomExport::confirmationRequested, this, [this](const QString &text) {
        auto *confirm = new FamilyTreeTextDialog(QStringLiteral("Export GEDCOM"), text, 520,
                                                 {{QStringLiteral("Cancel")},
                                                  {QStringLiteral("Export"), true, QStringLiteral("file_download")}},
                                                 false, this);
        confirm->setObjectName(QStringLiteral("gedcomExportConfirmation"));
        // The index counts the buttons in the order of the list above: 0 is Cancel, 1 is Export.
        // Cancel needs no call here, as the export waits for confirm().
        connect(confirm, &FamilyTreeTextDialog::actionChosen, this, [this](int index) {
            if (index == 1)
                m_state->gedcomExport().confirm();
        });
        showDialog(confirm);
    });
    connect(&exporter, &FamilyTreeGedcomExport::runningChanged, this, [this] {
        // The one signal reports both the start and the end of a run, so the current state decides
        // whether to open the progress dialog or to close it.
        if (m_state->gedcomExport().isRunning()) {
            auto *progress = new FamilyTreeJobDialog(QStringLiteral("Exporting GEDCOM"), this);
            progress->setObjectName(QStringLiteral("gedcomExportProgress"));
            progress->setAttribute(Qt::WA_DeleteOnClose);
            connect(progress, &FamilyTreeJobDialog::cancelRequested, this,
                    [this] { m_state->gedcomExport().cancel(); });
            // The dialog deletes itself when closed, so the later handlers test this pointer
            // before they use it.
            m_exportProgress = progress;
            showDialog(progress);
        } else if (m_exportProgress) {
            m_exportProgress->accept();
        }
    });
    connect(&exporter, &FamilyTreeGedcomExport::progressChanged, this, [this] {
        if (!m_exportProgress)
            return;
        const job::Progress &p = m_state->gedcomExport().progress();
        // With a known total, 40 of 200 steps gives the phase followed by "... 40 / 200". With a
        // total of 0 there is nothing to count against, and just the phase and the dots are shown.
        const QString text = p.total > 0 ? QStringLiteral("%1... %2 / %3").arg(p.phase).arg(p.done).arg(p.total)
                                         : p.phase + QStringLiteral("...");
        m_exportProgress->setProgress(p.done, p.total, text);
    });
    connect(&exporter, &FamilyTreeGedcomExport::finished, this, [this](const QString &text, const QString &path) {
        auto *complete = new FamilyTreeTextDialog(
            QStringLiteral("GEDCOM Export Complete"), text, 560,
            {{QStringLiteral("Show in Folder"), false, QStringLiteral("folder"), true}, {QStringLiteral("Done"), true}},
            false, this);
        complete->setObjectName(QStringLiteral("gedcomExportComplete"));
        // Index 0 is "Show in Folder". The path is captured by value because the dialog is
        // answered long after this handler has returned.
        connect(complete, &FamilyTreeTextDialog::actionChosen, this, [this, path](int index) {
            if (index == 0 && !file_reveal::showInFolder(path))
                page_messages::show(this, QStringLiteral("Could not show the file in its folder."));
        });
        showDialog(complete);
    });
}

QWidget *FamilyTreeScreen::buildBanner()
{
    return new FamilyTreeBanner(this);
}

// The count label and the hints badge are created without text; rebuild() fills them from the
// state.
QWidget *FamilyTreeScreen::buildActionBar()
{
    auto *bar = new NavyPanel(this);
    bar->setObjectName(QStringLiteral("familyActionBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 10, 14, 10);
    row->setSpacing(14);
    m_countLabel = page_style::label(QString(), 18, 800, cream(), false, bar);
    m_countLabel->setObjectName(QStringLiteral("peopleCountLabel"));
    row->addWidget(m_countLabel);
    row->addWidget(icon(QStringLiteral("chevron"), 14, gold(0.6), bar));
    row->addWidget(page_style::heading(QStringLiteral("FAMILY ARCHIVE"), bar));
    row->addStretch(1);
    // Button and badge share a holder without spacing, so the badge sits directly at the button's
    // upper right and the row's spacing of 14 does not come between them.
    auto *hintsHolder = new QWidget(bar);
    auto *hintsLayout = new QHBoxLayout(hintsHolder);
    hintsLayout->setContentsMargins(0, 0, 0, 0);
    hintsLayout->setSpacing(0);
    m_hintsButton = iconButton(QStringLiteral("Hints"), QStringLiteral("lightbulb"), ButtonKind::Outlined, hintsHolder);
    m_hintsButton->setObjectName(QStringLiteral("hintsButton"));
    hintsLayout->addWidget(m_hintsButton);
    m_hintsBadge = new QLabel(hintsHolder);
    m_hintsBadge->setObjectName(QStringLiteral("hintsBadge"));
    m_hintsBadge->setAlignment(Qt::AlignCenter);
    // A minimum of 20 by 20 with a radius of 10 makes a circle for a single digit; a longer number
    // widens it into a pill.
    m_hintsBadge->setMinimumSize(20, 20);
    m_hintsBadge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; font-weight: 800;"
                                               " font-size: 11px; padding: 0 5px;")
                                    .arg(page_style::css(gold()), page_style::css(navy())));
    m_hintsBadge->hide();
    hintsLayout->addWidget(m_hintsBadge, 0, Qt::AlignTop);
    row->addWidget(hintsHolder);
    auto *import = iconButton(QStringLiteral("Import GEDCOM"), QStringLiteral("file_upload"), ButtonKind::Outlined,
                              bar);
    import->setObjectName(QStringLiteral("importGedcomButton"));
    row->addWidget(import);
    auto *add = iconButton(QStringLiteral("Add Person"), QStringLiteral("add_box"), ButtonKind::Filled, bar);
    add->setObjectName(QStringLiteral("addPersonButton"));
    row->addWidget(add);
    // Hints go through the screen because they may have to be loaded behind a progress dialog
    // first. Import and add are handled by the state.
    connect(m_hintsButton, &QPushButton::clicked, this, &FamilyTreeScreen::openVeyraHints);
    connect(import, &QPushButton::clicked, m_state, &FamilyTreeState::importGedcom);
    connect(add, &QPushButton::clicked, m_state, &FamilyTreeState::addPerson);
    return bar;
}

// Builds the panel from top to bottom: header, search row, filter chips, frequently viewed people
// and the list. Texts and visibility that depend on data are left to rebuild().
QWidget *FamilyTreeScreen::buildPeoplePanel()
{
    auto *panel = new NavyPanel(this);
    panel->setObjectName(QStringLiteral("familyPeoplePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(icon(QStringLiteral("people"), 24, gold(), panel));
    header->addWidget(page_style::label(QStringLiteral("FAMILY PEOPLE"), 16, 800, cream(), false, panel), 1);
    m_panelCount = page_style::label(QString(), 14, 700, gold(), false, panel);
    m_panelCount->setObjectName(QStringLiteral("panelCount"));
    header->addWidget(m_panelCount);
    column->addLayout(header);

    auto *search = new QHBoxLayout;
    search->setSpacing(8);
    m_searchField = new QLineEdit(panel);
    m_searchField->setObjectName(QStringLiteral("familySearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search by name, place, or family detail..."));
    m_searchField->addAction(QIcon(iconPixmap(QStringLiteral("search"), 18, gold())), QLineEdit::LeadingPosition);
    // A line edit has no signal for gaining focus, so eventFilter() watches for it and tells the
    // state.
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Text the state already holds is not sent again, which keeps the field and the state from
        // answering each other.
        if (text != m_state->searchText())
            m_state->setSearchText(text);
    });
    search->addWidget(m_searchField, 1);
    m_filterButton = iconButton(QString(), QStringLiteral("filter"), ButtonKind::Outlined, panel);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    connect(m_filterButton, &QPushButton::clicked, this, &FamilyTreeScreen::showPeopleFilters);
    search->addWidget(m_filterButton);
    m_sortButton = iconButton(QString(), QStringLiteral("sort"), ButtonKind::Outlined, panel);
    m_sortButton->setObjectName(QStringLiteral("sortButton"));
    connect(m_sortButton, &QPushButton::clicked, this, &FamilyTreeScreen::showPeopleSortMenu);
    search->addWidget(m_sortButton);
    m_clearButton = button(QStringLiteral("Clear"), ButtonKind::Text, panel);
    m_clearButton->setObjectName(QStringLiteral("clearSearchButton"));
    // The state is cleared first, then the field under a blocker, so that emptying it does not
    // start a second search through textChanged. The focus returns to the field so that the user
    // can type on.
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        m_state->clearSearch();
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
        m_searchField->setFocus();
    });
    search->addWidget(m_clearButton);
    column->addLayout(search);

    m_chips = new QWidget(panel);
    m_chipsLayout = new FlowLayout(m_chips, 8, 6);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);

    // The empty widget is a placeholder that rebuildFrequent() replaces. The height limit leaves
    // room for the list below; longer content scrolls inside the box.
    m_frequent = page_style::scrollArea(new QWidget, panel);
    m_frequent->setObjectName(QStringLiteral("frequentPeopleBox"));
    m_frequent->setMaximumHeight(225);
    column->addWidget(m_frequent);

    // The pages are added in a fixed order that rebuild() relies on: 0 is the progress indicator,
    // 1 the list, 2 the empty message. A new page belongs at the end, or the numbers there must
    // change too.
    m_listStack = new QStackedWidget(panel);
    auto *progress = new QWidget;
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new CircularProgressIndicator(progress), 0, Qt::AlignCenter);
    m_listStack->addWidget(progress);
    m_list = new FamilyPeopleListView(panel);
    // The model works on the state itself, not on a copy of the people. rebuild() tells it through
    // showVisible() and clear() when its rows have changed.
    m_model = new FamilyPeopleListModel(*m_state, m_list);
    m_list->setModel(m_model);
    connect(m_list, &FamilyPeopleListView::personActivated, m_state, &FamilyTreeState::openPerson);
    connect(m_list, &FamilyPeopleListView::personMenuRequested, this, &FamilyTreeScreen::showPersonMenu);
    m_listStack->addWidget(m_list);
    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(icon(QStringLiteral("family_tree"), 56, gold(0.8), empty), 0, Qt::AlignCenter);
    m_emptyText = page_style::label(QString(), 16, 600, cream(0.85), true, empty);
    m_emptyText->setObjectName(QStringLiteral("emptyListText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyText);
    m_addFirst = iconButton(QStringLiteral("Add First Person"), QStringLiteral("add_box"), ButtonKind::Filled, empty);
    m_addFirst->setObjectName(QStringLiteral("addFirstPersonButton"));
    connect(m_addFirst, &QPushButton::clicked, m_state, &FamilyTreeState::addPerson);
    emptyLayout->addWidget(m_addFirst, 0, Qt::AlignCenter);
    // One part of free space above and two below place the message in the upper part of the page
    // rather than in the middle.
    emptyLayout->addStretch(2);
    m_listStack->addWidget(empty);
    column->addWidget(m_listStack, 1);
    return panel;
}

// Brings every changing part of the page in line with the state. It reads from the state and
// writes to the widgets, so it can run after any change, without knowing what changed.
void FamilyTreeScreen::rebuild()
{
    const FamilyTreeState &state = *m_state;
    const int loaded = state.peopleCount();
    m_countLabel->setText(people::peopleCountLabel(loaded));
    const std::optional<int> badge = state.hintBadge();
    // No value hides the badge, and its text is emptied as well, so that no old number stays
    // behind in the hidden label.
    m_hintsBadge->setVisible(badge.has_value());
    m_hintsBadge->setText(badge ? QString::number(*badge) : QString());

    const std::vector<int> &visible = state.visiblePositions();
    // This looks at the filter keys alone; a search text does not make the list count as filtered.
    // With 12 of 80 persons visible, an active filter gives "12 of 80" in the header, and no
    // filter gives 80.
    const bool filtered = !state.activeFilters().isEmpty();
    m_panelCount->setText(people::panelCountLabel(int(visible.size()), loaded, filtered));
    m_filterButton->setText(people::filterButtonLabel(int(state.activeFilters().size())));
    m_sortButton->setText(people::sortLabel(state.peopleSort()));
    m_clearButton->setVisible(!state.searchText().isEmpty());
    // Setting the text moves the cursor to its end, so an equal text is left alone; otherwise each
    // rebuild would disturb the user while typing in the middle of a word. The blocker keeps this
    // write from coming back as a new search.
    if (m_searchField->text() != state.searchText()) {
        const QSignalBlocker blocker(m_searchField);
        m_searchField->setText(state.searchText());
    }
    rebuildChips();
    rebuildFrequent();
    // Loading is tested first, so that an empty list during a load shows the progress indicator
    // and not the message that there is nobody.
    if (state.isLoading()) {
        m_listStack->setCurrentIndex(0);
    } else if (!visible.empty()) {
        m_model->showVisible();
        m_listStack->setCurrentIndex(1);
    } else {
        m_model->clear();
        m_emptyText->setText(people::emptyListMessage(filtered, state.searchText()));
        m_addFirst->setVisible(people::showsAddFirstPerson(state.searchText()));
        m_listStack->setCurrentIndex(2);
    }
}

// Throws away all chips and makes new ones from the active filter keys, which avoids comparing old
// and new. An empty set of filters hides the whole strip, so it takes no space.
void FamilyTreeScreen::rebuildChips()
{
    // takeAt() hands over the layout item, which does not own its widget, so both have to be
    // deleted.
    while (QLayoutItem *item = m_chipsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList keys = m_state->activeFilterKeys();
    for (const QString &key : keys) {
        auto *chip = new QPushButton(people::chipLabel(key), m_chips);
        chip->setObjectName(QStringLiteral("chip_") + key);
        chip->setProperty("chip", true);
        chip->setIcon(QIcon(iconPixmap(QStringLiteral("close"), 14, cream())));
        // The reversed direction puts the close icon behind the label instead of in front of it.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setToolTip(QStringLiteral("Remove"));
        // The removal waits for the next turn of the event loop. A rebuild deletes the chips at
        // once, and without the timer that could hit the very chip whose clicked signal is still
        // being delivered. The inner function holds the state and a copy of the key, nothing of
        // the chip.
        connect(chip, &QPushButton::clicked, this,
                [this, key] { QTimer::singleShot(0, m_state, [state = m_state, key] { state->removeFilter(key); }); });
        m_chipsLayout->addWidget(chip);
    }
    m_chips->setVisible(!keys.isEmpty());
}

// Makes the box's content anew from the state each time it is shown. While it is hidden the old
// content stays in place, as the next showing replaces it anyway.
void FamilyTreeScreen::rebuildFrequent()
{
    const bool shown = m_state->showsFrequentPeople();
    m_frequent->setVisible(shown);
    if (!shown)
        return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    const QList<FamilyPerson> frequent = m_state->frequentlyViewedPeople();
    if (frequent.isEmpty()) {
        column->addWidget(
            page_style::label(QStringLiteral("Frequently viewed people will appear here as you use the Family Tree."),
                              13, 400, QColor(quenmoor::kGreyBlue), true, content));
    } else {
        column->addWidget(page_style::heading(QStringLiteral("FREQUENTLY VIEWED"), content));
        for (const FamilyPerson &person : frequent) {
            auto *row = new ClickableFrame(content);
            row->setCursor(Qt::PointingHandCursor);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 3, 4, 3);
            line->setSpacing(8);
            line->addWidget(icon(QStringLiteral("history"), 16, gold(), row));
            line->addWidget(page_style::label(person.displayName(), 13, 700, cream(), false, row));
            if (const QString span = person.lifeSpan(); !span.isEmpty())
                line->addWidget(page_style::label(span, 12, 400, QColor(quenmoor::kGreyBlue), false, row));
            line->addStretch(1);
            // The person is copied into the handler because the list is local. Giving up the focus
            // reaches the state through eventFilter() before the person is opened.
            connect(row, &ClickableFrame::clicked, this, [this, person] {
                m_searchField->clearFocus();
                m_state->openFrequentPerson(person);
            });
            column->addWidget(row);
        }
    }
    // The old content is taken out and deleted later, since setWidget() would delete it on the
    // spot. This can run inside a click on one of its rows: the click clears the search focus, the
    // state may report a change, and rebuild() leads back here while the row's handler is still
    // running.
    if (QWidget *old = m_frequent->takeWidget())
        old->deleteLater();
    m_frequent->setWidget(content);
}

// Show events come again whenever the page returns to view, so the flag limits the opening of the
// initial person to the first one.
void FamilyTreeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The timer lets the show event finish before another page or dialog comes up.
    if (m_state->initialPersonId())
        QTimer::singleShot(0, m_state, &FamilyTreeState::openInitialPerson);
}

// Places the two panels side by side in a wide window and one above the other in a narrow one.
// Each branch sets the heights and stretches the other one changed, so the page can go back and
// forth between the two.
void FamilyTreeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 56 is the sum of the left and right content margins of 28 set in the constructor: a window
    // 1000 wide leaves 944 for the body, and that is what is compared.
    const bool wide = width() - 56 >= kWideBody;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // The narrow branch fixes the height, which sets both the minimum and the maximum, so both
        // must be released here.
        m_toolsPanel->setMinimumHeight(0);
        m_toolsPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        // The tools get one part of the width and the people two. A row 1214 wide has 1200 left
        // after the spacing of 14, giving 400 and 800 where the panels' size limits allow it.
        m_body->setStretch(0, 1);
        m_body->setStretch(1, 2);
        m_peoplePanel->setMinimumHeight(0);
    } else {
        m_toolsPanel->setFixedHeight(330);
        // Room for the search field and a few rows below the tools; the page scrolls to it.
        m_peoplePanel->setMinimumHeight(kNarrowPeopleHeight);
        // In the column the stretches apply to heights: the tools keep their fixed 330 and the
        // people panel takes what is left.
        m_body->setStretch(0, 0);
        m_body->setStretch(1, 1);
    }
}

bool FamilyTreeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_state->setSearchFocus(event->type() == QEvent::FocusIn);
    // The focus event is observed, not consumed; the field must still receive it to show its
    // cursor and accept input.
    return QWidget::eventFilter(watched, event);
}

// Common way for this screen to show a dialog; the most recent one is remembered. Since open()
// returns at once, a caller connects its handlers beforehand and gets the answer through signals,
// not through a return value.
void FamilyTreeScreen::showDialog(QDialog *dialog)
{
    m_lastDialog = dialog;
    dialog->setModal(true);
    dialog->open();
}

// popup() returns before an entry is chosen, so both actions hold their own copy of the person
// instead of the reference passed in.
void FamilyTreeScreen::showPersonMenu(const FamilyPerson &person, const QPoint &globalPosition)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(QStringLiteral("Person options"));
    menu->addAction(QStringLiteral("Open person"), this, [this, person] { m_state->openPerson(person); });
    menu->addAction(QStringLiteral("Merge duplicate person"), this, [this, person] { mergeDuplicatePerson(person); });
    menu->popup(globalPosition);
}

// ---------------------------------------------------------------- sort and filters

void FamilyTreeScreen::showPeopleSortMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sortMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto &options = people::sortOptions();
    for (int i = 0; i < options.size(); ++i) {
        QAction *action = menu->addAction(options.at(i).menuEntry);
        action->setCheckable(true);
        // The check mark is set from the state each time, as the menu is built for one use and
        // deletes itself on closing.
        action->setChecked(options.at(i).key == m_state->peopleSort());
        connect(action, &QAction::triggered, this, [this, key = options.at(i).key] { m_state->setPeopleSort(key); });
        // Separators after the second and the fourth entry divide the six options into pairs. The
        // positions follow the order of sortOptions(), so a new or moved option needs a matching
        // change here.
        if (i == 1 || i == 3)
            menu->addSeparator();
    }
    menu->popup(mapToGlobal(QPoint(620, 150)));
}

// Opens the filter dialog with the active filters and with whether a starting person for the
// family branches is known. Choosing such a person leads to chooseBranchAnchor() and then back
// here, where a new dialog reads both from the state again.
void FamilyTreeScreen::showPeopleFilters()
{
    auto *dialog = new FamilyTreeFilterDialog(m_state->activeFilters(), m_state->branchAnchorId().has_value(), this);
    connect(dialog, &FamilyTreeFilterDialog::applied, m_state, &FamilyTreeState::setActiveFilters);
    connect(dialog, &FamilyTreeFilterDialog::chooseAnchorRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // The follow-up runs from a timer that is not tied to this screen, so it must check
            // for itself that the screen still exists.
            chooseBranchAnchor([guard = QPointer<FamilyTreeScreen>(this)] {
                if (guard)
                    guard->showPeopleFilters();
            });
        });
    });
    showDialog(dialog);
}

void FamilyTreeScreen::chooseBranchAnchor(std::function<void()> then)
{
    // The follow-up hangs on the dialog's end, not on a choice, so that a cancelled search also
    // brings the user back to where they came from. A chosen person without an id starts no branch
    // building.
    FamilyPersonChooserDialog::Options options;
    options.title = QStringLiteral("Choose branch starting person");
    options.size = {620, 480};
    options.hint = QStringLiteral("Search for yourself or another starting person");
    options.lifeSpanOnly = true;
    auto *dialog = new FamilyPersonChooserDialog(options, this);
    connect(dialog, &FamilyPersonChooserDialog::chosen, this, [this](const FamilyPerson &person) {
        if (person.id)
            m_state->buildFamilyBranches(*person.id);
    });
    connect(dialog, &QDialog::finished, this, [then](int) {
        if (then)
            QTimer::singleShot(0, then);
    });
    showDialog(dialog);
}

// ---------------------------------------------------------------- choosers and openers

void FamilyTreeScreen::chooseGenealogyPerson(const QString &title, std::function<void(const FamilyPerson &)> chosen,
                                             std::function<void()> cancelled)
{
    // Asks for one person and reports through one of two callbacks: the first after a choice, the
    // second, if there is one, when the dialog ends without a choice.
    FamilyPersonChooserDialog::Options options;
    options.title = title;
    options.size = {620, 500};
    options.fieldLabel = QStringLiteral("Search family tree");
    options.hint = QStringLiteral("Type at least 2 letters");
    options.emptyText = QStringLiteral("Search for a starting person.");
    auto *dialog = new FamilyPersonChooserDialog(options, this);
    // Both handlers share this flag. It lives on the heap because showDialog() returns at once and
    // a plain local would be gone before either of them runs.
    auto picked = std::make_shared<bool>(false);
    connect(dialog, &FamilyPersonChooserDialog::chosen, this, [chosen, picked](const FamilyPerson &person) {
        *picked = true;
        // The callback gets its own copy of the person and runs after the chooser's handler has
        // returned, so it can open a dialog itself. The timer has no receiver, so the callback
        // must guard the objects it uses.
        QTimer::singleShot(0, [chosen, person] { chosen(person); });
    });
    connect(dialog, &QDialog::finished, this, [cancelled, picked](int) {
        // A choice sets the flag before the dialog finishes, so this end is then ignored; after
        // Cancel the flag is still false and the second callback runs.
        if (!*picked && cancelled)
            QTimer::singleShot(0, cancelled);
    });
    showDialog(dialog);
}

void FamilyTreeScreen::openVisualTreeChooser()
{
    FamilyPersonChooserDialog::Options options;
    options.title = QStringLiteral("Choose Starting Person");
    options.size = {620, 520};
    options.fieldLabel = QStringLiteral("Search family tree");
    options.hint = QStringLiteral("Type at least 2 letters");
    options.recentMode = true;
    // The recent people are read once, when the dialog is made; the dialog does not follow later
    // changes in the state.
    options.recent = m_state->frequentlyViewedPeople();
    options.noRecentText = QStringLiteral("Recently viewed people will appear here.");
    options.emptyText = QStringLiteral("No people match this search.");
    auto *dialog = new FamilyPersonChooserDialog(options, this);
    connect(dialog, &FamilyPersonChooserDialog::chosen, m_state, [state = m_state](const FamilyPerson &person) {
        // With the state as the timer's receiver, the call is dropped if the state is destroyed
        // before it runs.
        QTimer::singleShot(0, state, [state, person] { state->openVisualTree(person); });
    });
    showDialog(dialog);
}

void FamilyTreeScreen::openFanChartChooser()
{
    // The state is held through a guarded pointer because the chooser calls back from a timer
    // without a receiver.
    chooseGenealogyPerson(QStringLiteral("Choose Fan Chart Person"),
                          [guard = QPointer<FamilyTreeState>(m_state)](const FamilyPerson &person) {
                              if (guard)
                                  guard->openFanChart(person);
                          });
}

// ---------------------------------------------------------------- Veyra Hints

void FamilyTreeScreen::openVeyraHints()
{
    // The first opening has to load the hints and shows a progress dialog meanwhile; later ones go
    // straight to the list.
    if (!m_state->hintsLoaded()) {
        auto *progress = new FamilyTreeProgressDialog(QStringLiteral("Veyra Hints"),
                                                      QStringLiteral("Checking Veyra Hints…"), this);
        progress->setObjectName(QStringLiteral("hintsProgress"));
        showDialog(progress);
        QPointer<QDialog> guard(progress);
        // The progress dialog may be gone by the time the load ends, hence the guarded pointer.
        // The hints are opened in either case.
        m_state->ensureHintsLoaded([this, guard] {
            if (guard)
                guard->accept();
            reopenHints();
        });
        return;
    }
    reopenHints();
}

// Shows the hints as they stand in the state now. After a hint has been linked or dismissed, this
// runs again and builds a new dialog from the changed list, instead of updating the old one.
void FamilyTreeScreen::reopenHints()
{
    auto *dialog = new VeyraHintsDialog(m_state->hints(), this);
    dialog->setObjectName(QStringLiteral("veyraHintsDialog"));
    QPointer<FamilyTreeScreen> guard(this);
    // Passed to the state as the completion of each action. A failure reports false, and then the
    // list is not opened again; the guard covers a screen closed in the meantime.
    const auto again = [guard](bool ok) {
        if (guard && ok)
            guard->reopenHints();
    };
    connect(dialog, &VeyraHintsDialog::linkRequested, this,
            [this, again](const FamilyTreeHint &hint) { m_state->linkHintToPerson(hint, hint.person, again); });
    connect(dialog, &VeyraHintsDialog::dismissRequested, this,
            [this, again](const FamilyTreeHint &hint) { m_state->dismissHint(hint, again); });
    connect(dialog, &VeyraHintsDialog::differentPersonRequested, this, [this, again](const FamilyTreeHint &hint) {
        // Here the user picks the person instead of taking the one the hint proposes. Cancelling
        // calls the completion with true, though nothing was linked, to bring the list of hints
        // back.
        chooseGenealogyPerson(
            QStringLiteral("Link %1 to Family Tree").arg(hint.identityName),
            [this, hint, again](const FamilyPerson &person) { m_state->linkHintToPerson(hint, person, again); },
            [again] { again(true); });
    });
    showDialog(dialog);
}

// ---------------------------------------------------------------- merging

void FamilyTreeScreen::mergeDuplicatePerson(const FamilyPerson &duplicate)
{
    // A merge works on stored records, so a person without an id is left out. The later steps rely
    // on this test when they read the duplicate's id.
    if (!duplicate.id)
        return;
    const QString name = duplicate.displayName();
    const qint64 duplicateId = *duplicate.id;
    // The search runs first, so that the chooser opens with its matches already filled in. It is
    // given copies of the name and the id and uses nothing of the screen.
    async::run(
        this, [name, duplicateId] { return FamilyPersonSearch::matches(name, duplicateId); },
        [this, duplicate, name, duplicateId](QList<FamilyPerson> matches) {
            FamilyPersonChooserDialog::Options options;
            options.title = QStringLiteral("Merge duplicate: %1").arg(name);
            options.size = {680, 520};
            options.intro = QStringLiteral(
                "Choose the existing Family Tree person to KEEP. Photos, aliases, and family "
                "relationships from the duplicate will be moved to that person.");
            options.fieldLabel = QStringLiteral("Search for the person to keep");
            options.initialText = name;
            // The duplicate is to be left out of the choice, as one record cannot be both kept and
            // merged away.
            options.excludedId = duplicateId;
            options.emptyText = QStringLiteral("No other matching people found.");
            options.profileAvatars = true;
            options.initialMatches = matches;
            auto *chooser = new FamilyPersonChooserDialog(options, this);
            connect(chooser, &FamilyPersonChooserDialog::chosen, this, [this, duplicate](const FamilyPerson &keeper) {
                if (!keeper.id)
                    return;
                // Both ids are known to exist at this point. They are shown next to the names
                // because two records of one person often bear the same name, and the user must
                // see which one stays.
                const QString text =
                    QStringList{
                        QStringLiteral("KEEP:"),
                        QStringLiteral("%1  •  ID %2").arg(keeper.displayName()).arg(*keeper.id),
                        QString(),
                        QStringLiteral("MERGE INTO IT:"),
                        QStringLiteral("%1  •  ID %2").arg(duplicate.displayName()).arg(*duplicate.id),
                        QString(),
                        QStringLiteral(
                            "The duplicate person record will be removed after its photos, photo-name aliases, "
                            "parent/child relationships, spouse relationships, and other Family Tree item links "
                            "are transferred."),
                        QString(),
                        QStringLiteral("This cannot be undone from this screen."),
                    }
                        .join(QLatin1Char('\n'));
                // The question opens after the chooser's handler has returned, so that the one
                // dialog is not started from within the other.
                QTimer::singleShot(0, this, [this, duplicate, keeper, text] {
                    auto *confirm = new FamilyTreeTextDialog(
                        QStringLiteral("Merge these Family Tree people?"), text, 620,
                        {{QStringLiteral("Cancel")}, {QStringLiteral("Merge People"), true, QStringLiteral("merge")}},
                        false, this);
                    confirm->setObjectName(QStringLiteral("mergeConfirmation"));
                    connect(confirm, &FamilyTreeTextDialog::actionChosen, this, [this, duplicate, keeper](int index) {
                        // Just the second button merges. The order of the arguments matters: the
                        // first person is removed, the second is kept.
                        if (index == 1)
                            m_state->mergePeople(duplicate, keeper);
                    });
                    showDialog(confirm);
                });
            });
            showDialog(chooser);
        },
        [this](std::exception_ptr error) {
            // This handles a failed search for matches; at that point no record has been touched.
            page_messages::show(
                this, QStringLiteral("Could not merge people: %1").arg(FamilyTreeState::messageErrorText(error)));
        });
}

// ---------------------------------------------------------------- tree health

void FamilyTreeScreen::openGedcomImport(std::function<void(bool)> closed)
{
    // The import is a full page rather than a dialog, so it needs a route stack around this
    // screen. Without one, the user gets a message and nothing is opened.
    RouteStack *routes = RouteStack::of(this);
    if (!routes) {
        page_messages::show(this, QStringLiteral("The GEDCOM import cannot open here."));
        return;
    }
    routes->push(new GedcomImportScreen, [closed = std::move(closed)](const QVariant &result) {
        // An empty function must not be called, hence the test. A page left without a result gives
        // an invalid variant, which converts to false and so counts as nothing imported.
        if (closed)
            closed(result.toBool());
    });
}

void FamilyTreeScreen::openTreeHealthTools()
{
    auto *chooser = new FamilyTreeTextDialog(QStringLiteral("Tree Health & Backups"),
                                             QStringLiteral("Choose a maintenance tool for your Family Tree."), 520,
                                             {{QStringLiteral("Cancel")},
                                              {QStringLiteral("Diagnostics")},
                                              {QStringLiteral("Backup Inspector")},
                                              {QStringLiteral("Create Verified Backup"), true}},
                                             false, this);
    chooser->setObjectName(QStringLiteral("treeHealthChooser"));
    connect(chooser, &FamilyTreeTextDialog::actionChosen, this, [this](int index) {
        // The tools open dialogs of their own, so they start after the chooser's handler has
        // returned. Index 0, Cancel, matches none of the cases and does nothing.
        QTimer::singleShot(0, this, [this, index] {
            if (index == 1)
                showDiagnostics();
            else if (index == 2)
                showBackupInspector();
            else if (index == 3)
                createVerifiedBackup();
        });
    });
    showDialog(chooser);
}

// Shows a progress dialog while the state makes the backup, then replaces it with the result or an
// error message. Both outcomes close the progress dialog first, so that it does not stay open
// behind what follows.
void FamilyTreeScreen::createVerifiedBackup()
{
    auto *progress = new FamilyTreeProgressDialog(QStringLiteral("Creating Verified Backup"),
                                                  QStringLiteral("Saving and verifying the Family Tree..."), this);
    showDialog(progress);
    // The work goes on even if this dialog is gone before it ends, so the callbacks reach it
    // through a pointer that turns null on its destruction.
    QPointer<QDialog> guard(progress);
    m_state->createVerifiedBackup(
        [this, guard](const VerifiedFamilyBackup &backup) {
            if (guard)
                guard->accept();
            showDialog(new FamilyTreeTextDialog(family_tree_health::verifiedBackupTitle(backup),
                                                family_tree_health::verifiedBackupText(backup), 620,
                                                {{QStringLiteral("Close")}}, false, this));
        },
        [this, guard](const QString &message) {
            if (guard)
                guard->accept();
            page_messages::show(this, message);
        });
}

// Works like createVerifiedBackup(): the progress dialog is up until the entries or an error
// arrive, and one of the two callbacks closes it.
void FamilyTreeScreen::showBackupInspector()
{
    auto *progress = new FamilyTreeProgressDialog(QStringLiteral("Inspecting Backups"),
                                                  QStringLiteral("Reading all backup databases..."), this);
    showDialog(progress);
    QPointer<QDialog> guard(progress);
    m_state->inspectBackups(
        [this, guard](const QList<DatabaseBackupEntry> &entries) {
            if (guard)
                guard->accept();
            showDialog(new BackupInspectorDialog(entries, this));
        },
        [this, guard](const QString &message) {
            if (guard)
                guard->accept();
            page_messages::show(this, message);
        });
}

void FamilyTreeScreen::showDiagnostics()
{
    // No progress dialog is shown here. The result arrives through the first callback and opens as
    // text; an error appears as a message on the page.
    m_state->loadDiagnostics(
        [this](const FamilyDiagnostics &diagnostics) {
            auto *dialog = new FamilyTreeTextDialog(QStringLiteral("Family Tree Diagnostics"),
                                                    family_tree_health::diagnosticsText(diagnostics), 700,
                                                    {{QStringLiteral("Close")}}, true, this);
            dialog->setObjectName(QStringLiteral("diagnosticsDialog"));
            showDialog(dialog);
        },
        [this](const QString &message) { page_messages::show(this, message); });
}
