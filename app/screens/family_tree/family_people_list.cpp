/*
 * Fills the directory's rows from the page state and turns what happens on a row back into the
 * person behind it. The model takes a snapshot of the loaded people and the visible positions,
 * keyed by the state's generation number, and gives its base class a function that builds one row
 * by position. The view hands its base class a fixed look and translates row numbers into persons
 * through the model when a signal arrives.
 */
#include "screens/family_tree/family_people_list.h"

#include "screens/family_tree/family_tree_look.h"
#include "screens/family_tree/family_tree_people_view.h"
#include "screens/family_tree/family_tree_state.h"
#include "theme/quenmoor_theme.h"

using namespace family_tree_look;

namespace {

constexpr int kAvatar = 44;

QColor badgeColor(const QString &kind)
{
    const QuenmoorColorScheme colors = QuenmoorTheme::dark().colors();
    if (kind == QLatin1String("photo"))
        return colors.primary;
    // A colour scheme may come without a tertiary colour; documents then share the stories'
    // colour.
    if (kind == QLatin1String("document"))
        return colors.tertiary.isValid() ? colors.tertiary : colors.secondary;
    if (kind == QLatin1String("story"))
        return colors.secondary;
    return colors.error;
}

// Tests the same kinds as badgeColor(), with a fallback for others, so a new kind needs a branch
// in both.
QString badgeIcon(const QString &kind)
{
    if (kind == QLatin1String("photo"))
        return QStringLiteral("photo");
    if (kind == QLatin1String("document"))
        return QStringLiteral("document");
    if (kind == QLatin1String("story"))
        return QStringLiteral("auto_stories");
    return QStringLiteral("collection");
}

person_rows::Look directoryLook()
{
    person_rows::Look look;
    look.rowHeight = FamilyPeopleListView::kRowHeight;
    look.margins = QMargins(12, 0, 7, 0);
    look.avatarSize = kAvatar;
    look.textGap = 14;
    look.lineGap = 4;
    look.trailing = QSize(40, 32);
    look.markSize = 20;
    look.textTrailGap = 8;
    look.titleFont = QuenmoorTheme::dark().font(QuenmoorTextRole::TitleMedium, 700);
    look.titleFont.setPixelSize(15);
    look.subtitleFont = QuenmoorTheme::dark().font(QuenmoorTextRole::BodySmall, 400);
    look.subtitleFont.setPixelSize(13);
    look.titleColor = cream();
    look.subtitleColor = QColor(quenmoor::kGreyBlue);
    look.hoverFill = gold(0.06);
    look.divider = person_rows::Look::Divider::Between;
    look.dividerColor = gold(0.16);
    look.dividerInset = 12;
    look.trailingToolTip = QStringLiteral("Person options");
    // The lambdas capture nothing, so the look can be copied and kept after this function returns.
    look.avatar = [](const person_rows::Row &row, int size) {
        return avatar(person_rows::firstExisting(row.photos), size);
    };
    look.markPixmap = [](const person_rows::Row &row, int size) { return iconPixmap(row.mark, size, gold()); };
    return look;
}

} // namespace

// ---------------------------------------------------------------- model

FamilyPeopleListModel::FamilyPeopleListModel(const FamilyTreeState &state, QObject *parent)
    : person_rows::Model(parent), m_state(state)
{}

void FamilyPeopleListModel::showVisible()
{
    const quint64 generation = m_state.visibleGeneration();
    // m_shown is empty before the first call and after clear(), and an empty optional equals no
    // number, so the rows are then always built, even for generation 0.
    if (m_shown == generation)
        return;
    m_shown = generation;
    // The positions are indexes into this very list, so the two are replaced together, and before
    // reset(), whose row function reads both through person(). With m_rows holding 4 and 9, row 1
    // is the person at 9.
    m_people = m_state.directory().people;
    m_rows = m_state.visiblePositions();
    reset(int(m_rows.size()), [this](int position) {
        const FamilyPerson &person = this->person(position);
        person_rows::Row row;
        row.title = person.displayName();
        row.subtitle = family_tree_people::personSubtitle(person);
        // The person's own photo goes ahead of the fallback in the list that the look's avatar
        // function searches.
        row.photos = {person.profilePhotoPath, m_state.fallbackPhoto(person)};
        row.mark = QStringLiteral("more_vert");
        for (const auto &badge : family_tree_people::contentBadges(person, m_state.contentMaps())) {
            const QColor colour = badgeColor(badge.kind);
            row.badges.append(
                {iconPixmap(badgeIcon(badge.kind), 14, colour), colour, QString::number(badge.count), badge.tooltip});
        }
        return row;
    });
}

void FamilyPeopleListModel::clear()
{
    if (m_rows.empty() && m_shown)
        return;
    // Forgetting the generation makes the next showVisible() fill the list again even if the state
    // has not changed.
    m_shown = std::nullopt;
    m_people.clear();
    m_rows.clear();
    reset(0, [](int) { return person_rows::Row(); });
}

// ---------------------------------------------------------------- view

FamilyPeopleListView::FamilyPeopleListView(QWidget *parent) : person_rows::View(directoryLook(), parent)
{
    setObjectName(QStringLiteral("familyPeopleList"));
    // The model is looked up when a signal arrives, as none is set yet during construction. It
    // must be a FamilyPeopleListModel, since the cast is unchecked. The person is a reference into
    // the model's list, so a receiver that keeps it beyond the next refill needs a copy.
    const auto personAt = [this](int row) { return static_cast<const FamilyPeopleListModel *>(model())->person(row); };
    connect(this, &person_rows::View::rowChosen, this,
            [this, personAt](int row) { emit personActivated(personAt(row)); });
    connect(this, &person_rows::View::rowMenuRequested, this,
            [this, personAt](int row, const QPoint &position) { emit personMenuRequested(personAt(row), position); });
}
