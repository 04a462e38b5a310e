#include "screens/family_tree/family_people_list.h"

#include "screens/family_tree/family_tree_look.h"
#include "screens/family_tree/family_tree_state.h"
#include "theme/quenmoor_theme.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace family_tree_look;

namespace {

constexpr int kPersonRole = Qt::UserRole + 1;
constexpr int kAvatar = 44;

struct RowData {
    FamilyPerson person;
    QString thumbnail;
    QList<family_tree_people::ContentBadge> badges;
};

RowData rowData(const FamilyPeopleListModel &model, int row)
{
    RowData data;
    data.person = model.people().at(row);
    const FamilyTreeState &state = model.state();
    if (!data.person.profilePhotoPath.isEmpty() && QFileInfo::exists(data.person.profilePhotoPath))
        data.thumbnail = data.person.profilePhotoPath;
    else if (const QString fallback = state.fallbackPhoto(data.person);
             !fallback.isEmpty() && QFileInfo::exists(fallback))
        data.thumbnail = fallback;
    data.badges = family_tree_people::contentBadges(data.person, state.contentMaps());
    return data;
}

QColor badgeColor(const QString &kind)
{
    const QuenmoorColorScheme colors = QuenmoorTheme::dark().colors();
    if (kind == QLatin1String("photo"))
        return colors.primary;
    if (kind == QLatin1String("document"))
        return colors.tertiary.isValid() ? colors.tertiary : colors.secondary;
    if (kind == QLatin1String("story"))
        return colors.secondary;
    return colors.error;
}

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

QFont nameFont()
{
    QFont font = QuenmoorTheme::dark().font(QuenmoorTextRole::TitleMedium, 700);
    font.setPixelSize(15);
    return font;
}

QFont smallFont(int size, int weight = 400)
{
    QFont font = QuenmoorTheme::dark().font(QuenmoorTextRole::BodySmall, weight);
    font.setPixelSize(size);
    return font;
}

// Lays out the name and the badges of a row; the badges follow the (elided) name.
struct NameLayout {
    QRect nameRect;
    QString name;
    QList<std::pair<QRect, family_tree_people::ContentBadge>> badges;
};

NameLayout layoutName(const QRect &row, const RowData &data)
{
    NameLayout out;
    const int left = row.left() + 12 + kAvatar + 14;
    const int right = FamilyPersonRowDelegate::menuRect(row).left() - 8;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics badgeMetrics(smallFont(11, 700));
    int badgesWidth = 0;
    QList<int> widths;
    for (const auto &badge : data.badges) {
        const int width = 8 + 14 + 4 + badgeMetrics.horizontalAdvance(QString::number(badge.count)) + 8;
        widths.append(width);
        badgesWidth += width + 6;
    }
    const int available = std::max(40, right - left - badgesWidth);
    out.name = nameMetrics.elidedText(data.person.displayName(), Qt::ElideRight, available);
    const int nameWidth = nameMetrics.horizontalAdvance(out.name);
    const int top = row.top() + 12;
    out.nameRect = QRect(left, top, nameWidth + 2, nameMetrics.height());
    int x = left + nameWidth + 10;
    for (qsizetype i = 0; i < data.badges.size(); ++i) {
        out.badges.append({QRect(x, top + 1, widths.at(i), 20), data.badges.at(i)});
        x += widths.at(i) + 6;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- model

FamilyPeopleListModel::FamilyPeopleListModel(const FamilyTreeState &state, QObject *parent)
    : QAbstractListModel(parent), m_state(state)
{}

void FamilyPeopleListModel::setPeople(QList<FamilyPerson> people)
{
    beginResetModel();
    m_people = std::move(people);
    endResetModel();
}

int FamilyPeopleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_people.size());
}

QVariant FamilyPeopleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_people.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_people.at(index.row()).displayName();
    if (role == kPersonRole)
        return index.row();
    return {};
}

// ---------------------------------------------------------------- delegate

QRect FamilyPersonRowDelegate::menuRect(const QRect &row)
{
    return QRect(row.right() - kMenuWidth - 6, row.top() + (row.height() - 32) / 2, kMenuWidth, 32);
}

QSize FamilyPersonRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void FamilyPersonRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const auto *model = static_cast<const FamilyPeopleListModel *>(index.model());
    const RowData data = rowData(*model, index.row());
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, gold(0.06));
    // divider between rows
    if (index.row() > 0) {
        painter->setPen(QPen(gold(0.16), 1));
        painter->drawLine(row.left() + 12, row.top(), row.right() - 12, row.top());
    }
    const QRect avatarRect(row.left() + 12, row.top() + (row.height() - kAvatar) / 2, kAvatar, kAvatar);
    painter->drawPixmap(avatarRect, avatar(data.thumbnail, kAvatar));

    const NameLayout layout = layoutName(row, data);
    painter->setFont(nameFont());
    painter->setPen(cream());
    painter->drawText(layout.nameRect, Qt::AlignLeft | Qt::AlignVCenter, layout.name);
    painter->setFont(smallFont(11, 700));
    for (const auto &[rect, badge] : layout.badges) {
        const QColor colour = badgeColor(badge.kind);
        QColor fill = colour;
        fill.setAlphaF(0.12);
        QColor border = colour;
        border.setAlphaF(0.48);
        painter->setPen(QPen(border, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter->drawPixmap(QRect(rect.left() + 8, rect.top() + 3, 14, 14),
                            iconPixmap(badgeIcon(badge.kind), 14, colour));
        painter->setPen(colour);
        painter->drawText(QRect(rect.left() + 26, rect.top(), rect.width() - 30, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QString::number(badge.count));
    }
    const QString subtitle = family_tree_people::personSubtitle(data.person);
    if (!subtitle.isEmpty()) {
        painter->setFont(smallFont(13));
        painter->setPen(QColor(quenmoor::kGreyBlue));
        const QRect subRect(layout.nameRect.left(), layout.nameRect.bottom() + 4,
                            menuRect(row).left() - layout.nameRect.left() - 8, 18);
        painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(painter->font()).elidedText(subtitle, Qt::ElideRight, subRect.width()));
    }
    const QRect menu = menuRect(row);
    painter->drawPixmap(QRect(menu.center().x() - 10, menu.center().y() - 10, 20, 20),
                        iconPixmap(QStringLiteral("more_vert"), 20, gold()));
    painter->restore();
}

QList<std::pair<QRect, QString>> FamilyPersonRowDelegate::badgeRects(const QStyleOptionViewItem &option,
                                                                     const QModelIndex &index)
{
    const auto *model = static_cast<const FamilyPeopleListModel *>(index.model());
    const NameLayout layout = layoutName(option.rect, rowData(*model, index.row()));
    QList<std::pair<QRect, QString>> rects;
    for (const auto &[rect, badge] : layout.badges)
        rects.append({rect, badge.tooltip});
    return rects;
}

bool FamilyPersonRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (menuRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Person options"), view);
            return true;
        }
        for (const auto &[rect, tip] : badgeRects(option, index)) {
            if (rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- view

FamilyPeopleListView::FamilyPeopleListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("familyPeopleList"));
    setItemDelegate(new FamilyPersonRowDelegate(this));
    setMouseTracking(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
}

void FamilyPeopleListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const auto *people = static_cast<const FamilyPeopleListModel *>(model());
    const FamilyPerson person = people->people().at(index.row());
    if (FamilyPersonRowDelegate::menuRect(visualRect(index)).contains(event->position().toPoint()))
        emit personMenuRequested(person, event->globalPosition().toPoint());
    else
        emit personActivated(person);
}
