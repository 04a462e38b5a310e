/*
 * Builds the face scan card as a snapshot of the count and scanning flag passed in. The card keeps
 * no link to either value, so a caller has to build a new one when they change. A click on the
 * button is handed on to onScan; the scan itself is not started here.
 */
#include "screens/photo_detail/face_scan_card.h"

#include "screens/common/page_icons.h"
#include "screens/photo_detail/photo_detail_face_scan.h"
#include "screens/photo_detail/photo_detail_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace photo_detail {

QWidget *faceScanCard(int faceCount, bool scanning, std::function<void()> onScan)
{
    using quenmoor::css;
    using quenmoor::gold;
    using quenmoor::role;
    // Created without a parent, so the caller must place it in a layout or otherwise own it. The
    // widgets inside belong to the card and go with it.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("faceScanCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 4, 0, 8);
    row->setSpacing(10);
    auto *icon = new QLabel(card);
    icon->setPixmap(detailIconPixmap(DetailIcon::Face, 24, gold()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Face recognition"), card);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(css(role(quenmoor::kTitleText))));
    column->addWidget(title);
    auto *line = new QLabel(PhotoDetailFaceScan::storedFacesLine(faceCount), card);
    line->setObjectName(QStringLiteral("storedFacesLine"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(role(quenmoor::kSecondaryText))));
    column->addWidget(line);

    auto *buttonRow = new QHBoxLayout;
    auto *button = new QPushButton(card);
    button->setObjectName(QStringLiteral("faceScanButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 8px 14px; font-weight: 700; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(css(gold()), css(role(quenmoor::kOnGold)), css(gold(0.35)), css(role(quenmoor::kTitleText))));
    // scanning wins over the count: with 3 stored faces and a scan running, the button reads
    // "Scanning...", not "Rescan Faces". A disabled button emits no clicks, so this card cannot
    // start a second scan meanwhile.
    if (scanning) {
        auto *ring = new CircularProgressIndicator(card);
        ring->setFixedSize(16, 16);
        buttonRow->addWidget(ring);
        button->setText(QStringLiteral("Scanning..."));
        button->setEnabled(false);
    } else if (faceCount == 0) {
        button->setIcon(detailIcon(DetailIcon::Face, role(quenmoor::kOnGold)));
        button->setText(QStringLiteral("Scan for Faces"));
    } else {
        button->setIcon(pageIcon(PageIcon::Reset, role(quenmoor::kOnGold)));
        button->setText(QStringLiteral("Rescan Faces"));
    }
    // onScan is copied into the connection, which ends with the card. It may be empty, and calling
    // an empty std::function would throw.
    QObject::connect(button, &QPushButton::clicked, card, [onScan] {
        if (onScan)
            onScan();
    });
    buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    row->addLayout(column, 1);
    return card;
}

} // namespace photo_detail
