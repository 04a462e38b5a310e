/*
 * Builds the form for a new custom collection and keeps it in step with its
 * CollectionBuilderState. Icon and field clicks go into the state, whose changed signal runs
 * render(), which writes the state back onto the chips, boxes and button. The name is the
 * exception: it stays in its line edit until create() reads it. create() hands that text to the
 * state; success closes the route with the new id and name, while a failure shows a message and
 * leaves the form open.
 */
#include "screens/collections/collection_builder_screen.h"

#include "screens/collections/collection_rules.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_kit_forms.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace page_style;

CustomCollectionBuilderScreen::CustomCollectionBuilderScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomCollectionBuilderScreen"));
    m_state = new CollectionBuilderState(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(page_kit::appBar(this, QStringLiteral("Create Collection")));
    QVBoxLayout *column = page_style::centredScrollColumn(outer, 760);

    column->addWidget(
        page_kit::sectionHeading(QStringLiteral("New Custom Collection"),
                                 QStringLiteral("Choose a name, icon, and the information each item should contain.")));
    page_kit::TextField name = page_kit::textField(QStringLiteral("Collection Name"),
                                                   QStringLiteral("Baseball Cards, Military Memorabilia, Tools..."),
                                                   QString(), 1, QStringLiteral("collectionNameField"));
    m_name = name.line;
    column->addWidget(name.widget);
    // Focus waits for the event loop, after the constructor has returned. With m_name as context,
    // the call is dropped if the line edit is destroyed first.
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus();
    });

    column->addWidget(page_kit::text(QStringLiteral("Icon"), 17, 700, role(quenmoor::kCream)));
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &key : collection_rules::iconKeys()) {
        auto *chip = new QPushButton(page_kit::svgIcon(collection_rules::iconName(key), role(quenmoor::kCream)),
                                     collection_rules::iconLabel(key));
        chip->setObjectName(QStringLiteral("iconChip_") + key);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 8px; "
                                           "padding: 6px 12px; } QPushButton:checked { background: %3; }")
                                .arg(css(role(quenmoor::kCream)), css(gold(0.4)), css(gold(0.3))));
        // clicked, unlike toggled, stays silent when render() calls setChecked(), so the chips
        // need no signal blocker. A click on the chosen chip unchecks the button itself, and the
        // changed signal from setIconKey() then makes render() check it again.
        connect(chip, &QPushButton::clicked, this, [this, key] { m_state->setIconKey(key); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);

    column->addWidget(page_kit::sectionHeading(QStringLiteral("Item Information"),
                                               QStringLiteral("Title is always included. Choose the rest.")));
    QVBoxLayout *body = nullptr;
    column->addWidget(page_kit::card(body));
    for (const QString &key : CustomCollectionField::keys()) {
        auto *box = new QCheckBox(CustomCollectionField::label(key));
        box->setObjectName(QStringLiteral("field_") + key);
        box->setStyleSheet(
            QStringLiteral("QCheckBox { color: %1; font-size: 15px; padding: 4px; }").arg(css(role(quenmoor::kCream))));
        // Title stays ticked: its box can't be clicked, and the state ignores changes to that key.
        box->setEnabled(key != QLatin1String("title"));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_state->setEnabled(key, on); });
        body->addWidget(box);
        m_fields.append(box);
    }

    m_create = page_kit::filledButton(pageIcon(PageIcon::Add, role(quenmoor::kOnGold)), QString());
    m_create->setObjectName(QStringLiteral("createButton"));
    connect(m_create, &QPushButton::clicked, this, &CustomCollectionBuilderScreen::create);
    column->addWidget(m_create, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Connected once the widgets exist, because render() uses m_create and both lists. The direct
    // call then shows the default icon and fields and gives the button its text, which was left
    // empty above.
    connect(m_state, &CollectionBuilderState::changed, this, &CustomCollectionBuilderScreen::render);
    render();
}

void CustomCollectionBuilderScreen::render()
{
    for (QPushButton *chip : m_chips)
        chip->setChecked(chip->objectName() == QStringLiteral("iconChip_") + m_state->iconKey());
    for (QCheckBox *box : m_fields) {
        // Without the blocker, setChecked() would emit toggled, which changes the state, which
        // emits changed and enters render() again in the middle of this loop.
        const QSignalBlocker block(box);
        // mid(6) drops the six characters of "field_", so "field_photos" gives "photos". The
        // prefix set in the constructor and this count must change together.
        box->setChecked(m_state->isEnabled(box->objectName().mid(6)));
    }
    m_create->setEnabled(!m_state->isCreating());
    m_create->setText(m_state->isCreating() ? QStringLiteral("Creating...") : QStringLiteral("Create Collection"));
}

void CustomCollectionBuilderScreen::setName(const QString &name)
{
    m_name->setText(name);
}

void CustomCollectionBuilderScreen::create()
{
    // The callbacks may run after the page is gone, so they hold a guarded pointer that turns null
    // when the screen is destroyed.
    QPointer<CustomCollectionBuilderScreen> self(this);
    m_state->create(
        m_name->text(),
        [self](const CustomCollection &created) {
            if (!self)
                return;
            if (RouteStack *routes = RouteStack::of(self))
                routes->close(self,
                              QVariantMap{{QStringLiteral("id"), *created.id}, {QStringLiteral("name"), created.name}});
        },
        [self](const QString &message) {
            if (self)
                page_messages::show(self, message);
        });
}
