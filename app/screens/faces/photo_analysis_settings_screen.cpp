/*
 * Builds a page of toggles from the section list held by the state object and keeps no settings of
 * its own. A click travels from a toggle to setSwitch() on the state, whose changed() signal
 * brings control back to refresh(), which copies loading, saving and switch values into the
 * widgets. Save goes straight to the state, and the page reacts to its saved() or saveFailed().
 * Widgets and connections must exist before the first refresh() and load(), so those two calls end
 * the constructor.
 */
#include "screens/faces/photo_analysis_settings_screen.h"

#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/faces/toggle_switch.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace page_style;
using Switch = photoAnalysis::Switch;

namespace {

// The switch has no default label, so a compiler that checks enum switches can report a newly
// added value. The filter icon after it covers a value that matches no case.
PageIcon iconOf(Switch id)
{
    switch (id) {
    case Switch::AnalyzeNew:
        return PageIcon::Reset;
    case Switch::ManualOnly:
        return PageIcon::Pencil;
    case Switch::Duplicates:
        return PageIcon::Layers;
    case Switch::Faces:
        return PageIcon::Person;
    case Switch::Metadata:
        return PageIcon::EditNote;
    case Switch::Ocr:
        return PageIcon::Document;
    case Switch::CloudAi:
        return PageIcon::Lock;
    }
    return PageIcon::Filter;
}

// Hands back two things: the card as the return value and its layout through the reference
// argument. The layout is installed on the frame, so the frame owns it and callers only add to it.
QFrame *paddedCard(QVBoxLayout *&column)
{
    QFrame *frame = card();
    column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    return frame;
}

} // namespace

PhotoAnalysisSettingsScreen::PhotoAnalysisSettingsScreen(QWidget *parent) : QWidget(parent)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    QuenmoorAppBar *bar = face_pages::appBar(this, QStringLiteral("Photo Analysis Settings"),
                                             [this] { emit closed(); });
    // Spinner and Save button share one box in the app bar. refresh() shows the spinner while a
    // save runs and the button otherwise, so exactly one of them is meant to be visible.
    auto *saveBox = new QWidget;
    auto *saveRow = new QHBoxLayout(saveBox);
    saveRow->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new CircularProgressIndicator;
    m_saveSpinner->setFixedSize(20, 20);
    m_save = new QPushButton(pageIcon(PageIcon::Check, QColor(0xFFD6DEE4)), QStringLiteral("Save"));
    m_save->setFlat(true);
    saveRow->addWidget(m_saveSpinner);
    saveRow->addWidget(m_save);
    bar->addAction(saveBox);
    page->addWidget(bar);

    // The order of these two pages matters: refresh() selects them by number, 0 for the loading
    // view and 1 for the list.
    m_body = new QStackedWidget;
    m_body->addWidget(face_pages::loadingView());
    m_body->addWidget(buildList());
    page->addWidget(m_body, 1);

    connect(m_save, &QPushButton::clicked, &m_state, &PhotoAnalysisSettingsState::save);
    connect(&m_state, &PhotoAnalysisSettingsState::changed, this, &PhotoAnalysisSettingsScreen::refresh);
    connect(&m_state, &PhotoAnalysisSettingsState::saveFailed, this,
            [this](const QString &message) { page_messages::show(this, message); });
    // The page first tries to close itself through its route stack. closed() is emitted here only
    // if there is no stack or close() returns false, so a host that shows the page outside a stack
    // has to listen for it.
    connect(&m_state, &PhotoAnalysisSettingsState::saved, this, [this] {
        page_messages::show(this, QStringLiteral("Photo analysis settings saved."), 2000);
        if (auto *stack = RouteStack::of(this); !stack || !stack->close(this))
            emit closed();
    });
    // The state starts out as loading, so this first refresh shows the loading view and disables
    // Save. load() emits changed() at once, before its read has ended, and that already runs
    // refresh() on the finished widgets.
    refresh();
    m_state.load();
}

// Fills m_switches as a side effect, so it has to run before refresh() can show any value. It is
// meant to run once per page, since a second run would replace the stored toggles.
QWidget *PhotoAnalysisSettingsScreen::buildList()
{
    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 20, 24, 28);
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    outer->addStretch();
    outer->addLayout(column, 1);
    outer->addStretch();
    content->setMaximumWidth(16777215);

    QVBoxLayout *introColumn = nullptr;
    QFrame *intro = paddedCard(introColumn);
    auto *introRow = new QHBoxLayout;
    introRow->setSpacing(14);
    introRow->addWidget(iconLabel(PageIcon::Filter, 34, gold()), 0, Qt::AlignTop);
    auto *introText = new QVBoxLayout;
    introText->addWidget(label(QStringLiteral("Choose how much Keldmark Veyra does for you"), 18, 700, QColor(kCream)));
    introText->addWidget(label(QStringLiteral("Turn analysis features on or off depending on how much automation and "
                                              "detail you want to maintain. These settings control future "
                                              "photo-processing workflows."),
                               13, 400, QColor(kIvory)));
    introRow->addLayout(introText, 1);
    introColumn->addLayout(introRow);
    column->addWidget(intro);

    for (const PhotoAnalysisSettingsState::Section &section : PhotoAnalysisSettingsState::sections()) {
        QVBoxLayout *sectionColumn = nullptr;
        QFrame *frame = paddedCard(sectionColumn);
        sectionColumn->addWidget(label(section.title, 16, 700, QColor(kCream)));
        sectionColumn->addWidget(label(section.subtitle, 13, 400, QColor(kGreyBlue)));
        sectionColumn->addWidget(new QuenmoorDivider);
        for (const PhotoAnalysisSettingsState::SwitchText &entry : section.switches) {
            auto *row = new QHBoxLayout;
            row->setSpacing(14);
            row->addWidget(iconLabel(iconOf(entry.id), 22, gold()), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(label(entry.title, 14, 600, QColor(kCream)));
            texts->addWidget(label(entry.explanation, 12, 400, QColor(kIvory)));
            row->addLayout(texts, 1);
            auto *toggle = new ToggleSwitch;
            toggle->setAccessibleName(entry.title);
            const Switch id = entry.id;
            // Uses clicked, which comes from the user, and not toggled, which setChecked() also
            // emits. With toggled, each refresh() would feed the values it displays back into
            // setSwitch() and from there into another refresh().
            connect(toggle, &ToggleSwitch::clicked, this, [this, id](bool on) { m_state.setSwitch(id, on); });
            // The map holds one toggle per id. If sections() listed the same switch twice, the
            // later toggle would replace the earlier one here and refresh() would no longer update
            // the first.
            m_switches.insert(id, toggle);
            row->addWidget(toggle, 0, Qt::AlignVCenter);
            sectionColumn->addLayout(row);
        }
        column->addWidget(frame);
    }

    QVBoxLayout *footColumn = nullptr;
    QFrame *foot = paddedCard(footColumn);
    auto *footRow = new QHBoxLayout;
    footRow->addWidget(iconLabel(PageIcon::Shield, 24, gold()), 0, Qt::AlignTop);
    footRow->addWidget(label(QStringLiteral("These switches save preferences only. Existing photo files are not "
                                            "moved, renamed, deleted, or uploaded by this screen."),
                             13, 400, QColor(kIvory)),
                       1);
    footColumn->addLayout(footRow);
    column->addWidget(foot);
    column->addStretch();

    // QLabel is itself a QFrame, so the recursive search also finds the labels inside the cards.
    // The parent test keeps the 820 pixel limit to the cards lying directly on the content widget.
    for (QFrame *frame : content->findChildren<QFrame *>())
        if (frame->parentWidget() == content)
            frame->setMaximumWidth(820);
    return scrollArea(content);
}

// Copies the whole state on every change instead of the one switch that was clicked, because one
// click can alter two toggles. Turning on ManualOnly, for example, must also show AnalyzeNew as
// off and disabled.
void PhotoAnalysisSettingsScreen::refresh()
{
    m_body->setCurrentIndex(m_state.loading() ? 0 : 1);
    m_save->setEnabled(m_state.canSave());
    m_save->setVisible(!m_state.saving());
    m_saveSpinner->setVisible(m_state.saving());
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        it.value()->setChecked(m_state.isOn(it.key()));
        it.value()->setEnabled(m_state.isEnabled(it.key()));
    }
}
