/*
 * Builds the dialog that edits one story and the chooser that links family tree people to it. The
 * editor's constructor fills the text fields from the story at once, then fetches people, links
 * and attachments through async::run and merges them into m_state. Edits to people, files or cover
 * change m_state first and then call refresh(), which rebuilds the chips, attachment rows and
 * buttons from it. The six texts live in their widgets until save() copies them, together with
 * m_state, into values that a background task writes. The chooser works on its own copy of the
 * ids, which the editor takes over when the chooser is accepted.
 */
#include "screens/stories/story_editor_dialog.h"

#include "catalog_edits/story_edits.h"
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_style.h"
#include "services/story_repository.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace stories {

using namespace page_style;

namespace {

// Style shared by both dialogs. The four colours go in through one arg() call, which replaces all
// markers in a single pass; %3, the body text colour, serves the inputs as well as the check boxes
// and radio buttons.
QString sheet()
{
    return QStringLiteral("QDialog { background: %1; } QLineEdit, QPlainTextEdit { background: %2; color: %3; border: "
                          "1px solid %4; border-radius: 4px; padding: 6px; } QCheckBox, QRadioButton { color: %3; }")
        .arg(css(role(quenmoor::kNavyDeep)), css(role(quenmoor::kInputFill)), css(role(quenmoor::kBodyText)),
             css(gold(0.35)));
}

QPushButton *styledButton(const QString &text, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // The outlined style has 7 px of vertical padding plus a 1 px border, which equals the 8 px of
    // the borderless filled style, so both kinds line up in one row. Each style needs its own
    // disabled rule, because the dialogs disable buttons while loading, while saving or when
    // nothing is selected.
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "4px; padding: 8px 16px; font-weight: bold; } QPushButton:disabled { "
                                             "background: %3; }")
                                  .arg(css(gold()), css(role(quenmoor::kOnGold)), css(gold(0.4)))
                            : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                             "border-radius: 4px; padding: 7px 14px; } QPushButton:disabled { color: "
                                             "%3; border-color: %3; }")
                                  .arg(css(gold()), css(gold(0.6)), css(gold(0.3))));
    return b;
}

// Stacks a small caption over an input. Adding the input to the layout moves it under the new box,
// whatever parent it was created with, so the box owns it afterwards.
QWidget *field(const QString &text, QWidget *input, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(label(text, 12, QFont::Normal, role(quenmoor::kSecondaryText), false, box));
    v->addWidget(input);
    return box;
}

void clearLayout(QLayout *layout)
{
    // takeAt() hands over ownership of the item and returns null once the layout is empty, which
    // ends the loop. A stretch has no widget, and deleting null does nothing. Widgets inside a
    // nested layout would not be reached, so each entry put into these layouts has to be a single
    // widget or a stretch.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// ---------------------------------------------------------------- StoryPeopleChooserDialog

StoryPeopleChooserDialog::StoryPeopleChooserDialog(QList<FamilyPerson> everyone, QSet<qint64> chosen, QWidget *parent)
    : QDialog(parent), m_everyone(std::move(everyone)), m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("storyPeopleChooser"));
    setWindowTitle(QStringLiteral("Choose Family Tree People"));
    resize(620, 650);
    setStyleSheet(sheet());
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(
        label(QStringLiteral("Choose Family Tree People"), 18, QFont::Bold, role(quenmoor::kTitleText), false, this));
    m_count = label(QString(), 12, QFont::Normal, gold(), false, this);
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setIcon(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)));
    close->setToolTip(QStringLiteral("Close"));
    // Rejecting is enough to discard the choice: the editor reads chosenIds() only on accepted.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search family tree people..."));
    // Each change of the search text rebuilds the rows. The ticks survive because they are kept in
    // m_chosen, not in the check boxes.
    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_search);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    layout->addWidget(scrollArea(m_rowsHost, this), 1);
    m_clear = styledButton(QStringLiteral("Clear"), false, this);
    connect(m_clear, &QPushButton::clicked, this, &StoryPeopleChooserDialog::clear);
    auto *cancel = styledButton(QStringLiteral("Cancel"), false, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *use = styledButton(QStringLiteral("Use Selected People"), true, this);
    connect(use, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(dialogButtons(cancel, use, m_clear));
    m_search->setFocus();
    // Has to come after the rows layout, the count label and the Clear button are created, since
    // refresh() uses all three.
    refresh();
}

// Compares the trimmed, lower-cased search with the lower-cased display name, anywhere in it: "
// Ann " becomes "ann" and finds both "Anna" and "Joanna". A blank search gives everyone, in the
// order the chooser received them.
QList<FamilyPerson> StoryPeopleChooserDialog::matching() const
{
    const QString q = m_search->text().trimmed().toLower();
    QList<FamilyPerson> shown;
    for (const FamilyPerson &p : m_everyone)
        if (q.isEmpty() || p.displayName().toLower().contains(q))
            shown.append(p);
    return shown;
}

// Updates the set, the count and the Clear button without rebuilding the rows. It runs from a
// check box's toggled signal, and a rebuild would delete that box while it is still emitting.
void StoryPeopleChooserDialog::setChosen(qint64 id, bool chosen)
{
    if (chosen)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    m_count->setText(QStringLiteral("%1 selected").arg(m_chosen.size()));
    m_clear->setEnabled(!m_chosen.isEmpty());
}

void StoryPeopleChooserDialog::clear()
{
    // Empties the whole selection, including people the current search hides; the rebuild then
    // shows the visible boxes unticked.
    m_chosen.clear();
    refresh();
}

void StoryPeopleChooserDialog::refresh()
{
    clearLayout(m_rows);
    const QList<FamilyPerson> shown = matching();
    if (shown.isEmpty())
        m_rows->addWidget(label(QStringLiteral("No matching people found."), 14, QFont::Normal,
                                role(quenmoor::kSecondaryText), false, m_rowsHost));
    for (const FamilyPerson &person : shown) {
        // The selection is a set of ids, so a person without one cannot be chosen and gets no row.
        if (!person.id)
            continue;
        auto *box = new QCheckBox(person.displayName(), m_rowsHost);
        // Set before the signal is connected, so showing an existing choice does not run
        // setChosen().
        box->setChecked(m_chosen.contains(*person.id));
        const qint64 id = *person.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        m_rows->addWidget(box);
    }
    m_rows->addStretch(1);
    // Counts the whole selection, not just the rows on show: with three people chosen and a search
    // that matches one of them, it still says "3 selected".
    m_count->setText(QStringLiteral("%1 selected").arg(m_chosen.size()));
    m_clear->setEnabled(!m_chosen.isEmpty());
}

// ---------------------------------------------------------------- StoryEditorDialog

StoryEditorDialog::StoryEditorDialog(std::optional<QuenmoorStory> story, StoryRepository &repository, QWidget *parent)
    : QDialog(parent), m_story(std::move(story)), m_repository(repository)
{
    setObjectName(QStringLiteral("storyEditor"));
    setWindowTitle(m_story ? QStringLiteral("Edit Story") : QStringLiteral("New Story"));
    setFixedSize(920, 760);
    setStyleSheet(sheet());
    // An empty story stands in for a new one, so the same code fills the fields in both cases.
    // m_story keeps the difference, which save() needs later.
    const QuenmoorStory start = m_story.value_or(QuenmoorStory{});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 16, 22, 16);
    auto *header = new QHBoxLayout;
    header->addWidget(label(windowTitle(), 22, QFont::Bold, role(quenmoor::kTitleText), false, this), 1);
    auto *close = new QToolButton(this);
    close->setIcon(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);

    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 10, 0);
    form->setSpacing(12);
    m_title = new QLineEdit(start.title, content);
    form->addWidget(field(QStringLiteral("Story Title"), m_title, content));
    m_text = new QPlainTextEdit(start.storyText, content);
    // The height follows the font: with a line spacing of 18 px the field takes between 8 * 18 +
    // 16 = 160 px and 16 * 18 + 16 = 304 px. Longer text scrolls inside it.
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 8 + 16);
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 16 + 16);
    form->addWidget(field(QStringLiteral("Story"), m_text, content));
    auto *pair = new QHBoxLayout;
    m_date = new QLineEdit(start.dateText, content);
    m_place = new QLineEdit(start.place, content);
    pair->addWidget(field(QStringLiteral("Date or Time Period"), m_date, content));
    pair->addWidget(field(QStringLiteral("Place"), m_place, content));
    form->addLayout(pair);
    m_source = new QLineEdit(start.authorSource, content);
    form->addWidget(field(QStringLiteral("Author / Source"), m_source, content));
    m_notes = new QPlainTextEdit(start.notes, content);
    m_notes->setMinimumHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    m_notes->setMaximumHeight(m_notes->fontMetrics().lineSpacing() * 5 + 16);
    form->addWidget(field(QStringLiteral("Notes / Provenance"), m_notes, content));

    form->addWidget(heading(QStringLiteral("Family Tree People"), content));
    auto *peopleRow = new QHBoxLayout;
    m_peopleStatus = label(QString(), 13, QFont::Normal, role(quenmoor::kSecondaryText), false, content);
    peopleRow->addWidget(m_peopleStatus, 1);
    m_peopleButton = styledButton(QString(), false, content);
    m_peopleButton->setIcon(pageIcon(PageIcon::Groups, gold()));
    connect(m_peopleButton, &QPushButton::clicked, this, &StoryEditorDialog::choosePeople);
    peopleRow->addWidget(m_peopleButton);
    form->addLayout(peopleRow);
    m_chips = new QWidget(content);
    // A layout constructed with a widget installs itself there, so no pointer is kept. refresh()
    // gets it back through layout() and casts it to QHBoxLayout, so the type here and the cast
    // must change together.
    new QHBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_chips);

    auto *materials = new QHBoxLayout;
    auto *mt = new QVBoxLayout;
    mt->addWidget(heading(QStringLiteral("Supporting Materials"), content));
    m_attachmentsLine = label(QString(), 13, QFont::Normal, role(quenmoor::kSecondaryText), false, content);
    mt->addWidget(m_attachmentsLine);
    materials->addLayout(mt, 1);
    auto *add = styledButton(QStringLiteral("Add Files"), false, content);
    add->setIcon(pageIcon(PageIcon::Add, gold()));
    connect(add, &QPushButton::clicked, this, &StoryEditorDialog::pick);
    materials->addWidget(add);
    form->addLayout(materials);
    m_attachments = new QWidget(content);
    new QVBoxLayout(m_attachments);
    m_attachments->layout()->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_attachments);
    form->addStretch(1);
    outer->addWidget(scrollArea(content, this), 1);

    m_cancel = styledButton(QStringLiteral("Cancel"), false, this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = styledButton(QStringLiteral("Save Story"), true, this);
    m_save->setObjectName(QStringLiteral("saveStory"));
    m_save->setIcon(pageIcon(PageIcon::Check, role(quenmoor::kOnGold)));
    connect(m_save, &QPushButton::clicked, this, &StoryEditorDialog::save);
    outer->addLayout(dialogButtons(m_cancel, m_save));

    // Shows the story's own attachment as the list and the cover until the stored attachments
    // arrive.
    if (!start.attachmentPath.trimmed().isEmpty()) {
        m_state.attachmentPaths = {start.attachmentPath.trimmed()};
        m_state.coverPath = start.attachmentPath.trimmed();
    }
    // The first pass runs while peopleLoading is still true, so the people button starts disabled
    // with "Loading...".
    refresh();

    QPointer<StoryEditorDialog> self(this);
    // The task gets a plain pointer and a copy of the id instead of the dialog, which may be
    // closed while it runs. The repository has to outlive the task.
    StoryRepository *repo = &m_repository;
    const std::optional<qint64> id = start.id;
    struct Loaded {
        QList<FamilyPerson> people;
        QSet<qint64> ids;
        // Stays empty for a story without an id, which tells "nothing was looked up" apart from
        // "looked up and found none"; only a real lookup replaces the list in m_state.
        std::optional<QList<StoryAttachment>> attachments;
    };
    async::run(
        this,
        [repo, id] {
            Loaded loaded;
            loaded.people = DatabaseHelper::instance().familyTree().getFamilyPeople();
            if (id) {
                const QList<qint64> ids = repo->getPersonIds(*id);
                loaded.ids = QSet<qint64>(ids.begin(), ids.end());
                loaded.attachments = repo->getAttachments(*id);
            }
            return loaded;
        },
        [self](Loaded loaded) {
            // The dialog may have been closed and deleted during the load; the QPointer is null
            // then and the result is dropped.
            if (!self)
                return;
            self->m_allPeople = std::move(loaded.people);
            self->m_state.selectedPersonIds = std::move(loaded.ids);
            self->m_state.peopleLoading = false;
            if (loaded.attachments)
                self->m_state.setAttachments(*loaded.attachments);
            self->refresh();
            // Sent after refresh(), so a listener finds the widgets already showing the loaded
            // data.
            emit self->loadedForTesting();
        },
        [](std::exception_ptr) {});
}

// Brings everything except the text fields in line with m_state and m_saving. The text fields are
// left alone, so what the user has typed survives each call.
void StoryEditorDialog::refresh()
{
    m_peopleStatus->setText(m_state.peopleStatus());
    m_peopleButton->setText(m_state.peopleLoading ? QStringLiteral("Loading...") : m_state.peopleButtonText());
    m_peopleButton->setEnabled(!m_state.peopleLoading);
    QLayout *chips = m_chips->layout();
    clearLayout(chips);
    if (!m_state.peopleLoading)
        for (const FamilyPerson &person : m_allPeople) {
            // Walking the people instead of the id set gives the chips the order of m_allPeople,
            // as a QSet has no dependable order. A selected id with no matching person gets no
            // chip but stays selected.
            if (!person.id || !m_state.selectedPersonIds.contains(*person.id))
                continue;
            auto *chip = styledButton(person.displayName() + QStringLiteral("  ✕"), false, m_chips);
            const qint64 id = *person.id;
            connect(chip, &QPushButton::clicked, this, [this, id] {
                m_state.selectedPersonIds.remove(id);
                refresh();
            });
            chips->addWidget(chip);
        }
    static_cast<QHBoxLayout *>(chips)->addStretch(1);

    m_attachmentsLine->setText(m_state.attachmentsLine());
    QLayout *list = m_attachments->layout();
    clearLayout(list);
    // Radio buttons exclude each other by themselves only under the same parent. Here each one
    // sits in its own card, so the group is what keeps a single cover marked.
    auto *group = new QButtonGroup(m_attachments);
    for (const QString &path : m_state.attachmentPaths) {
        QFrame *row = card(m_attachments);
        auto *h = new QHBoxLayout(row);
        auto *radio = new QRadioButton(row);
        radio->setChecked(path == m_state.coverPath);
        group->addButton(radio);
        // clicked comes from the user and not from setChecked(), so marking the current cover
        // during a rebuild does not call chooseCover().
        connect(radio, &QRadioButton::clicked, this, [this, path] { chooseCover(path); });
        h->addWidget(radio);
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            label(StoryEditorState::fileNameOf(path), 14, QFont::DemiBold, role(quenmoor::kBodyText), false, row));
        // The cover test comes first, so a cover whose file is gone still reads "STORY COVER"; the
        // missing-file text is for the other attachments. The disk is asked again on each rebuild.
        const QString subtitle = path == m_state.coverPath   ? QStringLiteral("STORY COVER")
                                 : !QFileInfo(path).exists() ? QStringLiteral("Source file missing")
                                                             : path;
        texts->addWidget(label(subtitle, 12, QFont::Normal,
                               path == m_state.coverPath ? gold() : role(quenmoor::kSecondaryText), false, row));
        h->addLayout(texts, 1);
        auto *remove = new QToolButton(row);
        remove->setIcon(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)));
        remove->setToolTip(QStringLiteral("Remove attachment"));
        connect(remove, &QToolButton::clicked, this, [this, path] { removeAttachment(path); });
        h->addWidget(remove);
        list->addWidget(row);
    }
    m_save->setText(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Story"));
    // Locks Save and Cancel while a save runs; save() also checks m_saving itself, because it can
    // be called without the button.
    m_save->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
}

void StoryEditorDialog::addPicked(const QString &path)
{
    m_state.addAttachment(path);
    refresh();
}

void StoryEditorDialog::pick()
{
    FileSelectionOptions options;
    options.title = QStringLiteral("Add Files");
    options.typeGroups = {{QStringLiteral("Story files"),
                           {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("txt"),
                            QStringLiteral("rtf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic")}}};
    // Takes one file per call; without a picked file the list stays as it is.
    const std::optional<QString> picked = nativePlugins::fileSelection()->openFile(this, options);
    if (picked)
        addPicked(*picked);
}

void StoryEditorDialog::choosePeople()
{
    // Before the load ends m_allPeople is empty and the linked ids are not known, so a chooser
    // opened now would start from the wrong selection.
    if (m_state.peopleLoading)
        return;
    // The chooser receives copies of the people and the ids, so ticking boxes does not touch
    // m_state until it is accepted.
    auto *chooser = new StoryPeopleChooserDialog(m_allPeople, m_state.selectedPersonIds, this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        m_state.selectedPersonIds = chooser->chosenIds();
        refresh();
    });
    // open() returns at once, which is why the chooser lives on the heap, deletes itself on close
    // and reports through the accepted signal.
    chooser->open();
}

void StoryEditorDialog::chooseCover(const QString &path)
{
    // Does not check the path against the list, so callers must pass one that is already attached.
    m_state.coverPath = path;
    refresh();
}

void StoryEditorDialog::removeAttachment(const QString &path)
{
    m_state.removeAttachment(path);
    refresh();
}

void StoryEditorDialog::save()
{
    // A blank title ends the call without a message, and a second call during a save does nothing,
    // so one dialog does not start two saves at once.
    if (m_title->text().trimmed().isEmpty() || m_saving)
        return;
    m_saving = true;
    refresh();
    QuenmoorStory story;
    // Without an id the story is a new one; an edited story keeps its id and, below, its creation
    // time.
    story.id = m_story ? m_story->id : std::nullopt;
    // Trimming is only for the blank test above; the title is handed on as typed, with any outer
    // spaces.
    story.title = m_title->text();
    story.storyText = m_text->toPlainText();
    story.dateText = m_date->text();
    story.place = m_place->text();
    story.authorSource = m_source->text();
    story.notes = m_notes->toPlainText();
    story.attachmentPath = m_state.coverPath;
    story.createdAtMilliseconds = m_story ? m_story->createdAtMilliseconds : 0;
    SqlExecutor *catalog = &m_repository.catalog();
    // The task works on copies of the list, cover and ids, so it never reads m_state or a widget
    // from another thread. The catalog is passed as a pointer and has to outlive the task.
    const QStringList paths = m_state.attachmentPaths;
    const QString cover = m_state.coverPath;
    const QSet<qint64> people = m_state.selectedPersonIds;
    QPointer<StoryEditorDialog> self(this);
    async::run(
        this,
        [catalog, story, paths, cover, people] {
            return catalog_edits::saveStory(*catalog, story, paths, cover, people);
        },
        [self](qint64) {
            // Closes with Accepted only after the write has succeeded, which is how callers learn
            // that something was saved. The returned number is not used.
            if (self)
                self->accept();
        },
        [](std::exception_ptr) {}); // stays in the saving state; the close icon still closes it
}

// Loads the story first and builds the dialog when it arrives. If the parent is gone by then or
// the story does not exist, no editor opens and done is not called.
void openStoryEditor(QWidget *parent, qint64 storyId, std::function<void(bool)> done)
{
    QPointer<QWidget> guard(parent);
    async::run(
        parent, [storyId] { return StoryRepository::instance().getStory(storyId); },
        [guard, done](std::optional<QuenmoorStory> story) {
            if (!guard || !story)
                return;
            auto *editor = new StoryEditorDialog(story, StoryRepository::instance(), guard);
            editor->setAttribute(Qt::WA_DeleteOnClose);
            // finished covers every way of closing through accept() or reject(), so done gets true
            // after a save and false otherwise. With the parent as context, the call is dropped if
            // the parent is destroyed first.
            QObject::connect(editor, &QDialog::finished, guard, [done](int result) {
                if (done)
                    done(result == QDialog::Accepted);
            });
            editor->open();
        },
        [](std::exception_ptr) {});
}

} // namespace stories
