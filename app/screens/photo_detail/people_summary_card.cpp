/*
 * Shows the people of a photo as small round pictures with names, under a heading with the count
 * and an edit button. The constructor builds only the fixed parts, and the heading stays blank
 * until setInputs is called. Each call of setInputs discards the earlier items, computes the
 * entries again and switches between the list and the "No people identified" text. The labels may
 * shorten a name, while m_texts keeps it in full.
 */
#include "screens/photo_detail/people_summary_card.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/people_summary.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace photo_detail {

namespace {

using quenmoor::css;
using quenmoor::gold;
using quenmoor::role;

// Sets both the size of the drawn picture and the fixed size of its label, which have to agree.
constexpr int kAvatarRadius = 19;

QPixmap avatar(const std::optional<QString> &thumbnail)
{
    const int size = kAvatarRadius * 2;
    QPixmap pixmap(size * 2, size * 2);
    // Set before the painter opens, so drawing uses units from 0 to 38 on a pixmap of 76 by 76
    // pixels.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    // Filled first, so the icon sits on a disc.
    p.fillPath(circle, role(quenmoor::kButtonFill));
    QImage face;
    if (thumbnail) {
        QImageReader reader(*thumbnail);
        // Decodes straight to 76 by 76, one image pixel for each pixel of the pixmap.
        reader.setScaledSize(QSize(size * 2, size * 2));
        face = reader.read();
    }
    // A thumbnail that cannot be read leaves the image null and is treated like a missing one.
    if (!face.isNull()) {
        p.setClipPath(circle);
        p.drawImage(QRectF(0, 0, size, size), face);
    } else {
        // An icon of 20 in a circle of 38 starts at (38 - 20) / 2 = 9. The source rectangle counts
        // real pixels, 40 at ratio 2.
        p.drawPixmap(QRectF(9, 9, 20, 20), pageIconPixmap(PageIcon::Person, 20, gold(), 2), QRectF(0, 0, 40, 40));
    }
    return pixmap;
}

} // namespace

// The flow layout is built on m_entriesBox, so that member must be declared before m_entries in
// the class; members are initialised in the order of declaration.
PeopleSummaryCard::PeopleSummaryCard(std::function<void()> onEdit, QWidget *parent)
    : QWidget(parent), m_onEdit(std::move(onEdit)), m_heading(new QLabel(this)), m_entriesBox(new QWidget(this)),
      m_entries(new FlowLayout(m_entriesBox, 14, 10)), m_none(new QLabel(QStringLiteral("No people identified"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(pageIconPixmap(PageIcon::Groups, 20, gold()));
    row->addWidget(icon);
    m_heading->setObjectName(QStringLiteral("peopleSummaryHeading"));
    m_heading->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    row->addWidget(m_heading, 1);
    auto *edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("editPeople"));
    edit->setIcon(pageIcon(PageIcon::Pencil, gold()));
    edit->setToolTip(QStringLiteral("Edit people"));
    edit->setAutoRaise(true);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QToolButton::clicked, this, [this] {
        if (m_onEdit)
            m_onEdit();
    });
    row->addWidget(edit);
    layout->addLayout(row);

    auto *indent = new QVBoxLayout;
    // The indent of 28 is the icon's 20 plus the row's spacing of 8, which lines the entries up
    // with the heading text.
    indent->setContentsMargins(28, 0, 0, 0);
    indent->addWidget(m_entriesBox);
    m_none->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(role(quenmoor::kSecondaryText))));
    indent->addWidget(m_none);
    layout->addLayout(indent);
}

void PeopleSummaryCard::setInputs(const PeopleIdentityInputs &inputs)
{
    // takeAt hands over the layout item but does not delete its widget, so both are released here.
    // deleteLater leaves the widget alive until control is back in the event loop, in case the
    // call came from one of its own events.
    while (QLayoutItem *item = m_entries->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<PersonIdentityLabel> entries = people_identity::entries(inputs);
    // Refilled in the loop below in the same order as the items on screen.
    m_texts.clear();
    m_heading->setText(people_summary::heading(int(entries.size())));
    for (const PersonIdentityLabel &entry : entries) {
        m_texts.append(entry.name);
        auto *item = new QWidget(m_entriesBox);
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *picture = new QLabel(item);
        picture->setFixedSize(kAvatarRadius * 2, kAvatarRadius * 2);
        // With no thumbnail found, avatar draws the person icon, so each entry has a picture of
        // the same size.
        picture->setPixmap(avatar(people_summary::faceThumbnail(entry, inputs)));
        row->addWidget(picture);
        auto *name = new QLabel(item);
        name->setTextFormat(Qt::PlainText); // names come from photo files
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css(role(quenmoor::kBodyText))));
        // A name wider than 170 pixels ends in an ellipsis; the tooltip holds the full text.
        name->setText(QFontMetrics(name->font()).elidedText(entry.name, Qt::ElideRight, 170));
        name->setToolTip(page_style::plainToolTip(entry.name));
        row->addWidget(name);
        m_entries->addWidget(item);
    }
    // Exactly one of the two is switched on, so an empty list leaves the text in place of a blank
    // area.
    m_entriesBox->setVisible(!entries.isEmpty());
    m_none->setVisible(entries.isEmpty());
}

} // namespace photo_detail
