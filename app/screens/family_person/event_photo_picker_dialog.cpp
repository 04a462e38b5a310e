/*
 * Ranks a person's photos on a worker and shows them as selectable tiles. The constructor builds
 * the window with a progress indicator in the grid and starts the ranking; when that ends, well or
 * badly, m_ranked is set and the first real grid is built. From then on a mode change rebuilds the
 * grid, while a tap goes through toggle(), which changes m_selected and restyles the tile in
 * place. The selection is kept apart from the tiles, so it survives mode changes, and it reaches
 * the caller through m_result once the link button is pressed.
 */
#include "screens/family_person/event_photo_picker_dialog.h"

#include "core/async.h"
#include "database/person_hub_store.h"
#include "screens/common/page_style.h"
#include "screens/family_person/event_photo_tiles.h"
#include "screens/family_person/family_person_state.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace family_tree_look;

namespace {

constexpr int kColumns = 5;
// The dialog leaves 820 pixels between its margins; four gaps of 8 and 24 spare pixels come off,
// and 764 / 5 gives tiles 152 wide. Dividing by 0.78 then gives a height of 194.
constexpr int kTileWidth = (820 - (kColumns - 1) * 8 - 24) / kColumns;
constexpr int kTileHeight = int(kTileWidth / 0.78);

} // namespace

// The set folds duplicates in selected. A selected path that is not a candidate stays in the set,
// counts on the button and is part of the result.
EventPhotoPickerDialog::EventPhotoPickerDialog(QStringList candidates, const QString &dateText, const QString &title,
                                               const QString &eventType, const QStringList &selected, QWidget *parent)
    : QDialog(parent), m_selected(selected.begin(), selected.end())
{
    setObjectName(QStringLiteral("eventPhotoPickerDialog"));
    setWindowTitle(QStringLiteral("Link Photos to Life Event"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 16);
    column->setSpacing(12);
    column->addWidget(page_style::label(QStringLiteral("Link Photos to Life Event"), 20, 800, cream(), false));

    auto *group = new QButtonGroup(this);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const auto segment = [&](const QString &text, bool suggested) {
        auto *b = new QPushButton(text);
        b->setObjectName(suggested ? QStringLiteral("suggestedSegment") : QStringLiteral("allPhotosSegment"));
        b->setCheckable(true);
        b->setChecked(suggested);
        b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                        " padding: 5px 14px; font-weight: 600; }"
                                        "QPushButton:checked { background: %3; color: %4; }")
                             .arg(page_style::css(cream()), page_style::css(gold(0.6)), page_style::css(gold(0.25)),
                                  page_style::css(gold())));
        group->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, suggested] { setSuggestedMode(suggested); });
        segments->addWidget(b);
    };
    segment(QStringLiteral("Suggested"), true);
    segment(QStringLiteral("All Person Photos"), false);
    segments->addStretch(1);
    column->addLayout(segments);
    m_summary = page_style::label(QString(), 13, 500, QColor(quenmoor::kSecondaryText));
    m_summary->setObjectName(QStringLiteral("pickerSummary"));
    column->addWidget(m_summary);

    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    m_grid->addWidget(new CircularProgressIndicator, 0, 0, Qt::AlignCenter);
    column->addWidget(page_style::scrollArea(m_gridHost), 1);

    auto *cancel = button(QStringLiteral("Cancel"), ButtonKind::Text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_link = button(QString(), ButtonKind::Filled);
    m_link->setObjectName(QStringLiteral("linkSelectedButton"));
    connect(m_link, &QPushButton::clicked, this, [this] {
        // A set has no fixed order, so the paths are sorted before they are handed over. m_result
        // stays unset on Cancel, while pressing the button with nothing selected gives an empty
        // list, so a caller can tell the two apart.
        QStringList paths(m_selected.begin(), m_selected.end());
        std::sort(paths.begin(), paths.end());
        m_result = paths;
        accept();
    });
    column->addLayout(page_style::dialogButtons(cancel, m_link));
    resize(820 + 44, 590 + 140);
    refreshButton();
    m_summary->setText(QString());

    // The job captures copies and not this, so it touches no member while it runs. With no
    // candidates it skips the catalog read.
    async::run(
        this,
        [candidates = std::move(candidates), dateText, title, eventType] {
            const QSet<QString> wanted(candidates.begin(), candidates.end());
            const QList<PhotoEventCatalogRow> rows = candidates.isEmpty() ? QList<PhotoEventCatalogRow>()
                                                                          : PersonHubStore(FamilyPersonState::catalog())
                                                                                .getPhotoEventRows(wanted);
            return event_photo_suggestions::rank(candidates, rows, dateText, title, eventType);
        },
        [this](QList<event_photo_suggestions::Suggestion> suggestions) {
            m_suggestions = std::move(suggestions);
            m_ranked = true;
            rebuildGrid();
            emit ranked();
        },
        [this](std::exception_ptr) {
            // A failed ranking leaves m_suggestions empty but still counts as ranked, so the
            // progress indicator goes away and whoever waits for ranked() gets an answer.
            m_ranked = true;
            rebuildGrid();
            emit ranked();
        });
}

void EventPhotoPickerDialog::setSuggestedMode(bool suggested)
{
    if (m_suggested == suggested)
        return;
    m_suggested = suggested;
    // Before the ranking lands just the flag changes: the progress indicator stays, and the first
    // rebuildGrid() picks up the mode.
    if (m_ranked)
        rebuildGrid();
}

QStringList EventPhotoPickerDialog::shownPaths() const
{
    QStringList paths;
    // 40 is the score a photo has before a year or clue counts, so a higher one means something
    // matched. rebuildGrid() applies the same test, and the two must agree or the count in the
    // summary will differ from the tiles.
    for (const auto &s : m_suggestions)
        if (!m_suggested || s.score > 40)
            paths.append(s.path);
    return paths;
}

QString EventPhotoPickerDialog::summaryText() const
{
    const qsizetype shown = shownPaths().size();
    return m_suggested ? QStringLiteral("Ranked using person, date, and event clues. %1 possible matches.").arg(shown)
                       : QStringLiteral("%1 photos associated with this person.").arg(shown);
}

void EventPhotoPickerDialog::toggle(const QString &path)
{
    if (m_selected.contains(path))
        m_selected.remove(path);
    else
        m_selected.insert(path);
    // The tile is updated in place: a rebuild would decode the images again and delete the tile
    // whose click is being handled. A path with no tile in the current mode still changes the
    // selection.
    for (EventPhotoTile *tile : m_gridHost->findChildren<EventPhotoTile *>())
        if (tile->path() == path)
            tile->setSelectedLook(m_selected.contains(path), true);
    refreshButton();
}

void EventPhotoPickerDialog::refreshButton()
{
    m_link->setText(QStringLiteral("Link %1 Selected").arg(m_selected.size()));
}

void EventPhotoPickerDialog::rebuildGrid()
{
    // takeAt() gives up the layout item but leaves its widget a child of the host, so both are
    // deleted. The first run removes the progress indicator this way.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_summary->setText(summaryText());
    int index = 0;
    for (const auto &s : m_suggestions) {
        if (m_suggested && s.score <= 40)
            continue;
        auto *cell = new QWidget;
        // The extra 36 pixels hold the gap of 4 and the reasons label of 30, with 2 to spare.
        cell->setFixedSize(kTileWidth, kTileHeight + (m_suggested ? 36 : 0));
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(4);
        auto *tile = new EventPhotoTile(s.path, 260, QSize(kTileWidth, kTileHeight));
        tile->setSelectedLook(m_selected.contains(s.path), true);
        tile->setToolTip(page_style::plainToolTip(s.path));
        const QString path = s.path;
        connect(tile, &EventPhotoTile::clicked, this, [this, path] { toggle(path); });
        cellColumn->addWidget(tile);
        if (m_suggested) {
            auto *reasons = page_style::label(event_photo_suggestions::reasonText(s), 11, 500, cream(0.8));
            reasons->setObjectName(QStringLiteral("tileReasons"));
            reasons->setFixedWidth(kTileWidth);
            reasons->setFixedHeight(30);
            reasons->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            reasons->setToolTip(page_style::plainToolTip(reasons->text()));
            cellColumn->addWidget(reasons);
        }
        // Tiles fill row by row: index 7 goes to row 1, column 2. index counts the tiles placed,
        // not the suggestions, so photos skipped above leave no holes.
        m_grid->addWidget(cell, index / kColumns, index % kColumns, Qt::AlignTop | Qt::AlignLeft);
        ++index;
    }
    if (index == 0)
        m_grid->addWidget(page_style::label(QStringLiteral("No suggested photos yet. Try All Person Photos."), 14, 500,
                                            QColor(quenmoor::kSecondaryText)),
                          0, 0, Qt::AlignCenter);
    m_grid->setRowStretch(index / kColumns + 1, 1);
    m_grid->setColumnStretch(kColumns, 1);
}
