/*
 * Lays out a scrolling column of controls from the designer state and sends edits back to it. A
 * control's handler changes the state or calls one of the supplied actions; the state's changed
 * signal then arrives at stateChanged, which picks between refreshing a few texts in place, noting
 * that the panel is out of date, and scheduling a rebuild. The m_applying flag marks edits that
 * must leave the widgets standing, such as a slider drag or typing. The helpers at the top make
 * the individual controls and set their starting value before connecting, so building the panel
 * does not write to the design.
 */
#include "screens/page_designer/designer_side_panel.h"

#include "page_designs/composition_refit.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_design_document.h"
#include "screens/common/page_kit.h"
#include "screens/page_designer/designer_gestures.h"
#include "screens/page_designer/page_designer_state.h"
#include "theme/quenmoor_theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace page_designer {

using page_designs::boolValue;
using page_designs::numberValue;
using page_designs::textValue;

namespace {

QColor role(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

QLabel *boldLabel(const QString &text)
{
    return page_kit::text(text, 13, QFont::Bold, role(quenmoor::kTitleText));
}

QLabel *plainLabel(const QString &text)
{
    return page_kit::text(text, 12, QFont::Normal, role(quenmoor::kBodyText));
}

QLabel *note(const QString &text, bool grey = true)
{
    return page_kit::text(text, 11, QFont::Normal, role(grey ? quenmoor::kSecondaryText : quenmoor::kBodyText));
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #2A4A66;"));
    return line;
}

// The button itself is the connection's context, so the callback is destroyed together with the
// button when the panel is cleared.
QPushButton *button(const QString &text, std::function<void()> onClick, bool emphasised = false, bool enabled = true)
{
    auto *pressed = emphasised ? page_kit::filledButton({}, text) : page_kit::outlinedButton({}, text);
    pressed->setEnabled(enabled);
    QObject::connect(pressed, &QPushButton::clicked, pressed, [onClick = std::move(onClick)] { onClick(); });
    return pressed;
}

// A button that shares a row with others: it takes its share of the panel's width and never
// widens the panel beyond it.
QPushButton *inRow(QPushButton *button)
{
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

// Each entry shows a label and carries its key as item data, and onChoose receives the key. A
// label list shorter than the keys falls back to the key text. A current value that is not among
// the keys gives index -1, which is raised to 0, so the first entry is shown while the stored
// value stays as it was.
QComboBox *choice(const QStringList &keys, const QStringList &labels, const QString &current,
                  std::function<void(const QString &)> onChoose)
{
    auto *list = new QComboBox;
    for (int i = 0; i < keys.size(); ++i)
        list->addItem(labels.value(i, keys.at(i)), keys.at(i));
    list->setCurrentIndex(std::max(0, int(keys.indexOf(current))));
    // activated fires for a choice made by the user and not for setCurrentIndex, so selecting the
    // starting entry does not count as an edit.
    QObject::connect(list, &QComboBox::activated, list,
                     [list, onChoose = std::move(onChoose)](int index) { onChoose(list->itemData(index).toString()); });
    return list;
}

// A slider over [low, high] in the given number of steps; the label is rewritten by caption
// from the value as the slider moves.
QWidget *slider(const QString &name, double low, double high, int steps, double value,
                std::function<QString(double)> caption, std::function<void(double)> onChange)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A stored value outside the control's range shows at the nearest end.
    const double shown = std::isfinite(value) ? std::clamp(value, low, high) : low;
    auto *label = plainLabel(caption(shown));
    column->addWidget(label);
    auto *bar = new QSlider(Qt::Horizontal);
    bar->setObjectName(name);
    bar->setRange(0, steps);
    // Maps the value to the nearest whole step. For a range of 1 to 3 in 40 steps, 1.5 gives 0.5 /
    // 2 * 40 = position 10. This needs high to differ from low. It runs before valueChanged is
    // connected, so a stored value lying between two steps is not rounded in the design until the
    // user moves the bar.
    bar->setValue(int(json::integer(std::round((shown - low) / (high - low) * steps)).value_or(0)));
    column->addWidget(bar);
    QObject::connect(bar, &QSlider::valueChanged, bar,
                     [=, caption = std::move(caption), onChange = std::move(onChange)](int position) {
                         // The inverse of the mapping above: position 10 of 40 over 1 to 3 gives 1
                         // + 2 * 10 / 40 = 1.5. The multiplication is done in double, so no
                         // integer division cuts the fraction off.
                         const double v = low + (high - low) * position / steps;
                         label->setText(caption(v));
                         onChange(v);
                     });
    return block;
}

QString percent(const QString &prefix, double value)
{
    // Takes a fraction and shows whole percents: 0.85 becomes 85%.
    return prefix + QString::number(qRound(value * 100)) + u'%';
}

// A row of exclusive buttons, one of them checked.
QWidget *segmented(const QStringList &labels, int checked, std::function<void(int)> onChoose)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group is a child of the row and goes away with it. Its ids are the label positions, so
    // onChoose receives an index into labels. idClicked also fires when the segment that is
    // already checked is clicked, so callbacks must tolerate being given the current value again.
    auto *group = new QButtonGroup(row);
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new QPushButton(labels.at(i));
        segment->setCheckable(true);
        segment->setStyleSheet(QStringLiteral("QPushButton:checked { background: #448AFF; color: white; }"));
        segment->setChecked(i == checked);
        group->addButton(segment, i);
        layout->addWidget(segment, 1);
    }
    QObject::connect(group, &QButtonGroup::idClicked, row, [onChoose = std::move(onChoose)](int id) { onChoose(id); });
    return row;
}

QCheckBox *toggle(const QString &text, bool on, std::function<void(bool)> onToggle)
{
    auto *box = new QCheckBox(text);
    // toggled fires for setChecked as well as for clicks, so the starting state has to be set
    // before the connection is made.
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, [onToggle = std::move(onToggle)](bool value) { onToggle(value); });
    return box;
}

} // namespace

// The state is kept as a plain pointer and read at once by rebuild, so it must be non-null and
// must outlive the panel's use of it. The column has to exist before rebuild is called, because
// rebuild fills m_column.
DesignerSidePanel::DesignerSidePanel(PageDesignerState *state, Actions actions, QWidget *parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("designerSidePanel"));
    setFixedWidth(kWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("designerSidePanelScroll"));
    // The body follows the width of the viewport. With the horizontal scroll bar switched off,
    // content wider than that would be cut off, which is why buttons in a row ignore their size
    // hint and object rows are elided.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(8);
    scroll->setWidget(m_body);
    outer->addWidget(scroll);
    connect(state, &PageDesignerState::changed, this, &DesignerSidePanel::stateChanged);
    rebuild();
}

void DesignerSidePanel::setHeld(bool held)
{
    // The flag is cleared before stateChanged is called; otherwise that call would find the panel
    // still held and merely mark it stale again. However many changes came in during the hold, one
    // pass follows.
    m_held = held;
    if (!held && m_stale)
        stateChanged();
}

// The order of the tests matters. An edit under m_applying is handled first, so it refreshes the
// live texts even while the panel is held. A change from elsewhere is then postponed by a hold,
// and otherwise leads to a scheduled rebuild.
void DesignerSidePanel::stateChanged()
{
    // A control that changed its own key already shows the value; building the panel again
    // under it would end the slider drag or the typing that made the change.
    if (m_applying) {
        refreshLive();
        return;
    }
    if (m_held) {
        m_stale = true;
        return;
    }
    m_stale = false;
    if (m_scheduled)
        return;
    // The rebuild waits for the event loop, so several changes made in one handler cost a single
    // rebuild. Passing this as the context drops the timer call if the panel is destroyed first.
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled) // not built in the meantime
            rebuild();
    });
}

namespace {

QString geometryLine(const OrderedJson &object)
{
    // Four decimals are needed for the smallest frame precision step, 0.0001, to show up in the
    // figures. The fallbacks stand in for missing keys and are not stored.
    const auto four = [&](const char *key, double fallback) {
        return QString::number(numberValue(object, key, fallback), 'f', 4);
    };
    return QStringLiteral("X %1  Y %2  W %3  H %4")
        .arg(four("x", 0.1), four("y", 0.1), four("w", 0.3), four("h", 0.15));
}

// Uses the first line of the label, shortened to kWidth - 60 = 255 pixels. The column margins of
// 14 and the row padding of 8 on each side take 44 of those 60. The full label remains available
// as the row's tooltip.
QString rowText(const QPushButton *row, const QString &label)
{
    return row->fontMetrics().elidedText(label.section(u'\n', 0, 0), Qt::ElideRight, DesignerSidePanel::kWidth - 60);
}

} // namespace

void DesignerSidePanel::refreshLive()
{
    // Both limits are needed: m_rows holds just the listed rows, which can be fewer than the
    // objects, and the state may have fewer objects than there were when the rows were built.
    // Texts and tooltips are updated here, not the checked row or the set of sections.
    for (int i = 0; i < m_rows.size() && i < m_state->itemCount(); ++i) {
        const QString label = objectRowLabel(m_state->objectAt(i).value_or(OrderedJson()), i);
        m_rows[i]->setText(rowText(m_rows[i], label));
        m_rows[i]->setToolTip(label);
    }
    // m_geometryLine is null unless the frame precision block was built for the selected photo.
    if (const auto selected = m_state->item(); selected && m_geometryLine)
        m_geometryLine->setText(geometryLine(*selected));
}

void DesignerSidePanel::rebuild()
{
    // Clearing the flag here makes a timer that is still pending do nothing when rebuild has been
    // called directly in the meantime.
    m_scheduled = false;
    page_kit::clearLayout(m_column);
    // These pointers refer to widgets of the layout just cleared. They are dropped before anything
    // else happens so that refreshLive cannot reach a control from the previous build.
    m_rows.clear();
    m_geometryLine = nullptr;
    QVBoxLayout *column = m_column;
    PageDesignerState *state = m_state;
    const OrderedJson &design = state->design();
    // Runs a change with m_applying set, which sends a changed signal emitted during the call to
    // refreshLive and keeps the slider under the mouse alive. A signal delivered after the call
    // has returned would not be covered.
    const auto apply = [this](auto change) {
        m_applying = true;
        change();
        m_applying = false;
    };

    column->addWidget(boldLabel(QStringLiteral("Page size (canvas proportions)")));
    QStringList formats;
    for (const auto &format : page_designs::pageFormats())
        formats << format.name;
    // The choice is handed to the chooseFormat action and not written to the state here. With no
    // action installed, picking a format leaves the design as it is.
    auto *formatList = choice(formats, formats, state->pageFormatShown(), [this](const QString &format) {
        if (m_actions.chooseFormat)
            m_actions.chooseFormat(format);
    });
    formatList->setObjectName(QStringLiteral("designerPageFormat"));
    column->addWidget(formatList);
    column->addWidget(note(QStringLiteral(
        "Canvas updates immediately. Photos, frames and text are fitted together without stretching. Decorative "
        "artwork may crop. Check text before printing; bleed and binding margins are not yet configured.")));

    column->addWidget(boldLabel(QStringLiteral("Background")));
    // A design without this key shows the default paper, and nothing is stored until the user
    // chooses. The change is made without m_applying, so it is treated like one from outside the
    // panel. The texture list below works the same way.
    auto *paper = choice(page_designs::paperNames(), page_designs::paperNames(),
                         textValue(design, "paper", page_designs::defaults::kPaper),
                         [state](const QString &key) { state->setDesignText("paper", key); });
    paper->setObjectName(QStringLiteral("designerPaper"));
    column->addWidget(paper);
    // The labels are built in the order of textureNames, because choice pairs keys and labels by
    // position.
    QStringList textureLabels;
    for (const QString &texture : page_designs::textureNames())
        textureLabels << page_designs::textureLabel(texture);
    auto *texture = choice(page_designs::textureNames(), textureLabels,
                           textValue(design, "texture", page_designs::defaults::kTexture),
                           [state](const QString &key) { state->setDesignText("texture", key); });
    texture->setObjectName(QStringLiteral("designerTexture"));
    column->addWidget(texture);

    if (page_designs::hasArtwork(design)) {
        column->addWidget(boldLabel(QStringLiteral("Artwork appearance")));
        const struct {
            const char *key;
            const char *label;
            double low, high, fallback;
        } sliders[] = {{"artworkOpacity", "Opacity: ", 0, 1, 1},
                       {"artworkBrightness", "Brightness: ", 0.5, 1.5, 1},
                       {"artworkSoften", "Soften: ", 0, 1, 0}};
        for (const auto &s : sliders) {
            const QString prefix = QString::fromLatin1(s.label);
            // The lambdas outlive the local sliders array, so they capture the key pointer itself.
            // It points at a string literal, which stays valid for the whole run.
            const char *key = s.key;
            // Twenty steps make each one 0.05, or five percentage points, in all three ranges.
            // Brightness 1 sits in the middle: (1 - 0.5) / 1 * 20 = position 10.
            column->addWidget(slider(
                QString::fromLatin1(key), s.low, s.high, 20, numberValue(design, key, s.fallback),
                [prefix](double v) { return percent(prefix, v); },
                [state, key, apply](double v) { apply([&] { state->setDesignNumber(key, v); }); }));
        }
        auto *looks = new QHBoxLayout;
        // The look buttons do not go through apply: a look is chosen outside the sliders, so the
        // sliders have to be built again to show the values it leaves behind.
        looks->addWidget(
            inRow(button(QStringLiteral("Subtle"), [state] { state->applyArtworkLook(ArtworkLook::Subtle); })));
        looks->addWidget(
            inRow(button(QStringLiteral("Original"), [state] { state->applyArtworkLook(ArtworkLook::Original); })));
        column->addLayout(looks);
        column->addWidget(button(QStringLiteral("Background only"),
                                 [state] { state->applyArtworkLook(ArtworkLook::BackgroundOnly); }));
        column->addWidget(button(QStringLiteral("Remove decorative artwork"), [state] { state->removeArtwork(); }));
    }
    column->addWidget(note(QStringLiteral("Decorative backgrounds are bundled offline."), false));

    auto *objectsRow = new QHBoxLayout;
    objectsRow->addWidget(boldLabel(QStringLiteral("Objects (%1)").arg(state->itemCount())), 1);
    objectsRow->addWidget(button(
        QStringLiteral("Undo"), [state] { state->undoRemoveObject(); }, false, state->canUndo()));
    column->addLayout(objectsRow);
    // The list shows a page of rows at a time (always reaching the selection); the rest
    // wait behind "Show more objects".
    const int count = state->itemCount();
    // Raises the limit far enough to include the selected row and does not lower it again. With
    // 250 objects, a limit of 100 and index 149 selected, it becomes max(100, min(250, 150)) =
    // 150, leaving 100 unlisted. With no selection the index is -1, the inner term is 0 and the
    // limit stays.
    m_rowsShown = std::max(m_rowsShown, std::min(count, state->selectedIndex() + 1));
    const int shown = std::min(count, m_rowsShown);
    for (int i = 0; i < shown; ++i) {
        const auto object = state->objectAt(i);
        const QString label = objectRowLabel(object.value_or(OrderedJson()), i);
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("designerObjectRow"));
        row->setFlat(true);
        row->setCheckable(true);
        row->setChecked(i == state->selectedIndex());
        row->setText(rowText(row, label));
        row->setToolTip(label);
        m_rows << row;
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; }"
                                          "QPushButton:checked { background: #1F4E79; }"));
        // The row remembers its index from the time it was built, so the list must be rebuilt
        // whenever objects are added, removed or reordered.
        connect(row, &QPushButton::clicked, this, [state, i] { state->selectRow(i); });
        column->addWidget(row);
    }
    if (shown < count) {
        // Only the panel's own limit changes here, not the state, so no changed signal would bring
        // the new rows up and rebuild is called directly.
        auto *more = button(QStringLiteral("Show more objects (%L1 not listed)").arg(count - shown), [this] {
            m_rowsShown += kRowsPerPage;
            rebuild();
        });
        more->setObjectName(QStringLiteral("designerMoreObjects"));
        column->addWidget(more);
    }

    // The section builders dereference the selected item without testing it, so they may be called
    // only inside this check. An object that is neither photo nor text gets the common section
    // alone.
    if (const auto selected = state->item()) {
        column->addWidget(divider());
        if (isPhoto(*selected))
            buildPhotoSection(column);
        else if (isText(*selected))
            buildTextSection(column);
        buildCommonSection(column);
    }
    column->addWidget(note(QStringLiteral("Drag an object on the canvas to position it. Use the width and height "
                                          "sliders to resize. Changes appear in Read Book after saving.")));
    column->addStretch(1);
}

// Edits a copy of the selected object and passes the whole copy to update; with nothing selected
// it does nothing. Pass own as true for sliders and typing, where the control must survive the
// edit. Pass false where other controls depend on the value, as the border colour buttons depend
// on frameOverlay, so that the panel is rebuilt.
void DesignerSidePanel::setSelected(const char *key, OrderedJson value, bool own)
{
    auto copy = m_state->item();
    if (!copy)
        return;
    (*copy)[key] = std::move(value);
    if (own)
        m_applying = true;
    m_state->update(*copy);
    // Cleared straight after update, because a flag left set would make stateChanged treat every
    // later change as the panel's own and stop rebuilding.
    m_applying = false;
}

void DesignerSidePanel::buildPhotoSection(QVBoxLayout *column)
{
    PageDesignerState *state = m_state;
    // A snapshot for choosing and filling the controls. The handlers fetch the item again when
    // they run, because this copy would be out of date after the first edit and writing it back
    // would undo later ones.
    const OrderedJson selected = *state->item();
    const auto set = [this](const char *key, OrderedJson value, bool own) { setSelected(key, std::move(value), own); };
    const bool region = isTemplateSlot(selected);
    column->addWidget(boldLabel(QStringLiteral("Selected photo")));

    if (region && state->templateStudioMode()) {
        column->addWidget(boldLabel(QStringLiteral("Template Studio — Frame precision")));
        column->addWidget(note(QStringLiteral("Adjust each opening edge without changing the opposite edge. Changes "
                                              "affect this page until you save the master layout.")));
        const double steps[] = {0.005, 0.001, 0.0001};
        // Fine is preselected and stays so if the stored step matches none of the three. The
        // comparison allows 1e-9 because the steps are doubles: 0.005 selects Coarse, while 0.002
        // would show as Fine.
        int checked = 1;
        for (int i = 0; i < 3; ++i)
            if (std::abs(state->nudgeStep() - steps[i]) < 1e-9)
                checked = i;
        column->addWidget(segmented({QStringLiteral("Coarse"), QStringLiteral("Fine"), QStringLiteral("Ultra")},
                                    checked, [state, steps](int i) { state->setNudgeStep(steps[i]); }));
        for (const char *edge : {"left", "right", "top", "bottom"}) {
            const QString name = QString::fromLatin1(edge);
            const QString shown = name.left(1).toUpper() + name.mid(1);
            auto *row = new QHBoxLayout;
            row->addWidget(plainLabel(shown), 1);
            auto *minus = new QToolButton;
            minus->setText(QStringLiteral("−"));
            minus->setToolTip(QStringLiteral("Move ") + name + QStringLiteral(" edge inward/negative"));
            auto *plus = new QToolButton;
            plus->setText(QStringLiteral("+"));
            plus->setToolTip(QStringLiteral("Move ") + name + QStringLiteral(" edge outward/positive"));
            // The step is read at the moment of the click, so a newly chosen precision applies to
            // these buttons even if they have not been rebuilt. Minus sends the step negated and
            // plus sends it as it is; the action does the moving.
            connect(minus, &QToolButton::clicked, this, [this, state, name] {
                if (m_actions.nudgeEdge)
                    m_actions.nudgeEdge(name, -state->nudgeStep());
            });
            connect(plus, &QToolButton::clicked, this, [this, state, name] {
                if (m_actions.nudgeEdge)
                    m_actions.nudgeEdge(name, state->nudgeStep());
            });
            row->addWidget(minus);
            row->addWidget(plus);
            column->addLayout(row);
        }
        // Keeping the label in m_geometryLine lets refreshLive update the figures while the width
        // or height slider is dragged.
        m_geometryLine = note(geometryLine(selected), false);
        column->addWidget(m_geometryLine);
        column->addWidget(divider());
    }

    if (region) {
        // Any other value, including a missing key, counts as a rectangle.
        const bool chamfer = textValue(selected, "photoOpeningShape") == QLatin1String("chamfer");
        column->addWidget(plainLabel(QStringLiteral("Photo opening shape")));
        column->addWidget(
            segmented({QStringLiteral("Rectangle"), QStringLiteral("Angled corners")}, chamfer ? 1 : 0, [state](int i) {
                // Two keys may change together, so the copy is edited here and sent in one update
                // instead of through two setSelected calls. The panel is rebuilt afterwards, which
                // is what makes the corner slider appear or disappear.
                auto copy = state->item();
                if (!copy)
                    return;
                (*copy)["photoOpeningShape"] = i == 1 ? "chamfer" : "rectangle";
                // Angled corners switch the extra border off. Going back to the rectangle does not
                // switch it on again.
                if (i == 1)
                    (*copy)["frameOverlay"] = false;
                state->update(*copy);
            }));
        if (chamfer) {
            column->addWidget(slider(
                QStringLiteral("cornerCut"), 0, 0.3, 30,
                numberValue(selected, "cornerCut", page_designs::defaults::kCornerCut),
                [](double v) { return percent(QStringLiteral("Corner angle: "), v); },
                [this, state](double v) {
                    // Writes two keys in one update, like the shape buttons, but under m_applying
                    // so that the drag is not interrupted. The range of 0 to 0.3 in 30 steps moves
                    // the cut by 0.01, shown as one percent.
                    auto copy = state->item();
                    if (!copy)
                        return;
                    (*copy)["cornerCut"] = v;
                    (*copy)["frameOverlay"] = false;
                    m_applying = true;
                    state->update(*copy);
                    m_applying = false;
                }));
            column->addWidget(note(QStringLiteral("Adjust until the cut corners match the artwork. Save the master "
                                                  "layout to reuse this shape.")));
        }
        const bool overlay = boolValue(selected, "frameOverlay", false);
        // Passed with own false because the Gold and Dark buttons below exist only while the
        // border is on, so switching it has to rebuild the panel.
        column->addWidget(toggle(QStringLiteral("Extra border (plain layouts only)"), overlay,
                                 [set](bool on) { set("frameOverlay", on, false); }));
        column->addWidget(note(QStringLiteral("Draws a border above the photo. For an exact ornate border, a "
                                              "transparent foreground asset is needed.")));
        if (overlay)
            column->addWidget(segmented({QStringLiteral("Gold"), QStringLiteral("Dark")},
                                        textValue(selected, "frameOverlayColor") == QLatin1String("dark") ? 1 : 0,
                                        [set](int i) { set("frameOverlayColor", i == 1 ? "dark" : "gold", false); }));
    }

    // Disabled while the state lists no photo paths, since there would be nothing to pick a
    // replacement from.
    column->addWidget(button(
        QStringLiteral("Replace photo"),
        [this] {
            if (m_actions.replacePhoto)
                m_actions.replacePhoto();
        },
        true, !state->photoPaths().isEmpty()));

    // These buttons are tied to this one template key. A false result from fitSelectedToOpening is
    // reported through showMessage, if that action is installed.
    if (textValue(state->design(), "template") == QLatin1String("military_navy_signature")) {
        column->addWidget(plainLabel(QStringLiteral("Place in Navy artwork opening")));
        auto *frames = new QHBoxLayout;
        for (const bool right : {false, true})
            frames->addWidget(inRow(
                button(right ? QStringLiteral("Right frame") : QStringLiteral("Left frame"), [this, state, right] {
                    if (!state->fitSelectedToOpening(right) && m_actions.showMessage)
                        m_actions.showMessage(QString::fromUtf8(page_designs::kUnlockFrameMessage));
                })));
        column->addLayout(frames);
        column->addWidget(note(QStringLiteral("Fine-tune the edges by dragging the blue resize handle.")));
    }

    column->addWidget(button(state->adjustingPhoto() ? QStringLiteral("Finish photo adjustment")
                                                     : QStringLiteral("Adjust photo inside frame"),
                             [state] { state->toggleAdjustingPhoto(); }));
    column->addWidget(toggle(QStringLiteral("Lock frame"), boolValue(selected, "locked", false),
                             [state](bool on) { state->setSelectedLocked(on); }));
    column->addWidget(slider(
        QStringLiteral("cropZoom"), 1, 3, 40, numberValue(selected, "cropZoom", 1.0),
        [](double) { return QStringLiteral("Photo zoom"); },
        [this, state](double v) {
            // The zoom has its own state call instead of setSelected, so the flag is set by hand
            // to keep the slider alive during the drag. Each of the 40 steps is 0.05 of zoom.
            m_applying = true;
            state->setSelectedCropZoom(v);
            m_applying = false;
        }));
    column->addWidget(button(QStringLiteral("Reset crop"), [state] { state->resetSelectedCrop(); }));
    column->addWidget(note(QStringLiteral("Blue: move or resize frame. Orange: drag photo inside frame.")));
    column->addWidget(button(QStringLiteral("Remove photo from page"), [state] { state->removeSelectedObject(); }));
    column->addWidget(note(QStringLiteral("Replacement preserves size, position and frame.")));
}

void DesignerSidePanel::buildTextSection(QVBoxLayout *column)
{
    PageDesignerState *state = m_state;
    const OrderedJson selected = *state->item();
    const auto set = [this](const char *key, OrderedJson value, bool own) { setSelected(key, std::move(value), own); };
    const QString textRole = textValue(selected, "role");
    QString label = QStringLiteral("Text");
    if (textRole == QLatin1String("continuation_story_body"))
        label = QStringLiteral("Complete service story");
    else if (textRole == QLatin1String("service_overview_body"))
        label = QStringLiteral("Short service overview");
    column->addWidget(plainLabel(label));
    auto *field = new QPlainTextEdit(textValue(selected, "text"));
    field->setObjectName(QStringLiteral("designerTextField"));
    // Story roles get a taller box. With a line spacing of 16 pixels it may range from 5 * 16 + 14
    // = 94 to 12 * 16 + 14 = 206 pixels, against 30 to 62 for other text.
    const bool story = textRole == QLatin1String("service_story_body")
                       || textRole == QLatin1String("continuation_story_body");
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * (story ? 5 : 1) + 14);
    field->setMaximumHeight(line * (story ? 12 : 3) + 14);
    // Each change to the text is stored at once. Passing own as true keeps the field, and with it
    // the cursor and focus, in place while the user types.
    connect(field, &QPlainTextEdit::textChanged, this,
            [field, set] { set("text", field->toPlainText().toStdString(), true); });
    column->addWidget(field);
    if (textRole == QLatin1String("continuation_story_body"))
        column->addWidget(note(QStringLiteral("Write the story from the beginning on this page.")));

    column->addWidget(plainLabel(QStringLiteral("Font")));
    column->addWidget(choice(page_designs::fontNames(), page_designs::fontNames(),
                             textValue(selected, "font", page_designs::defaults::kFont),
                             [set](const QString &key) { set("font", key.toStdString(), false); }));

    column->addWidget(plainLabel(QStringLiteral("Text alignment")));
    const QStringList aligns = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    int alignShown = int(aligns.indexOf(textValue(selected, "align")));
    // Without a recognised align value the buttons show what textAlignment reports: a negative
    // result selects Left and anything else Center, so Right appears only when it is stored
    // explicitly.
    if (alignShown < 0)
        alignShown = page_designs::textAlignment(selected) < 0 ? 0 : 1;
    column->addWidget(segmented({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}, alignShown,
                                [set, aligns](int i) { set("align", aligns.at(i).toStdString(), false); }));

    column->addWidget(plainLabel(QStringLiteral("Vertical alignment within text box")));
    const QStringList verticals = {QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom")};
    const QString vertical = textValue(selected, "verticalAlign");
    // Center covers a missing or unknown value as well as the stored one.
    const int verticalShown = vertical == QLatin1String("top") ? 0 : vertical == QLatin1String("bottom") ? 2 : 1;
    column->addWidget(
        segmented({QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")}, verticalShown,
                  [set, verticals](int i) { set("verticalAlign", verticals.at(i).toStdString(), false); }));

    // The range of 8 to 58 in 50 steps makes each step exactly one unit of font size.
    column->addWidget(slider(
        QStringLiteral("fontSize"), 8, 58, 50, numberValue(selected, "fontSize", page_designs::defaults::kFontSize),
        [](double v) { return QStringLiteral("Font size: %1").arg(qRound(v)); },
        [set](double v) { set("fontSize", v, true); }));

    column->addWidget(plainLabel(QStringLiteral("Text color")));
    const QStringList inks = {QStringLiteral("dark"), QStringLiteral("gold"), QStringLiteral("white")};
    column->addWidget(choice(inks, inks, textValue(selected, "ink", page_designs::defaults::kInk),
                             [set](const QString &key) { set("ink", key.toStdString(), false); }));
}

void DesignerSidePanel::buildCommonSection(QVBoxLayout *column)
{
    PageDesignerState *state = m_state;
    const OrderedJson selected = *state->item();
    const auto set = [this](const char *key, OrderedJson value, bool own) { setSelected(key, std::move(value), own); };
    column->addWidget(plainLabel(QStringLiteral("Border / frame")));
    column->addWidget(choice(page_designs::borderNames(), page_designs::borderNames(),
                             textValue(selected, "border", page_designs::defaults::kBorder),
                             [set](const QString &key) { set("border", key.toStdString(), false); }));
    // With 1000 steps the width moves by 0.0008 and the rotation by 0.05 per step. A width of 0.3
    // sits at (0.3 - 0.1) / 0.8 * 1000 = position 250, and a rotation of 0 at position 500. The
    // fallbacks are shown for missing keys without being stored.
    const struct {
        const char *key;
        const char *label;
        double low, high, fallback;
    } sliders[] = {{"w", "Width", 0.1, 0.9, 0.3},
                   {"h", "Height", 0.08, 0.85, 0.2},
                   {"rotation", "Rotation", -25, 25, 0}};
    for (const auto &s : sliders) {
        const QString label = QString::fromLatin1(s.label);
        const char *key = s.key;
        column->addWidget(slider(
            QString::fromLatin1(key), s.low, s.high, 1000, numberValue(selected, key, s.fallback),
            [label](double) { return label; }, [set, key](double v) { set(key, v, true); }));
    }
    auto *row = new QHBoxLayout;
    row->addWidget(inRow(button(QStringLiteral("Duplicate"), [state] { state->duplicateSelected(); })));
    row->addWidget(inRow(button(QStringLiteral("Remove"), [state] { state->removeSelectedObject(); })));
    column->addLayout(row);
}

} // namespace page_designer
