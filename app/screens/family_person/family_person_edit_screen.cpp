/*
 * Builds the scrolling form for one person under a title bar and ties it to a
 * FamilyPersonEditState that holds the values and does the saving. Text flows from the editors
 * into the state through their change signals; the state answers with changed, which runs refresh,
 * and with message, which shows a text on the page. Saving copies the editors into the state once
 * more, starts the store work there and, on success, closes the route with the result. Editors and
 * error labels sit in arrays indexed by Field, so one of each must exist for the whole enum before
 * refresh or save runs.
 */
#include "screens/family_person/family_person_edit_screen.h"

#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace family_tree_look;
using Field = FamilyPersonEditState::Field;

namespace {

QString editorText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    // The unchecked cast holds because field() creates nothing but these two kinds of editor. A
    // third kind needs its own branch here.
    return static_cast<QPlainTextEdit *>(editor)->toPlainText();
}

} // namespace

// The screen is the QObject parent of the state, so the state is deleted with it. The widgets take
// their starting values from the state while they are built.
FamilyPersonEditScreen::FamilyPersonEditScreen(std::optional<FamilyPerson> person, QWidget *parent)
    : QWidget(parent), m_state(new FamilyPersonEditState(std::move(person), this))
{
    setObjectName(QStringLiteral("FamilyPersonEditScreen"));
    // refresh uses widgets that do not exist yet here. This works because no step of the
    // constructor makes the state emit changed before the closing call to refresh.
    connect(m_state, &FamilyPersonEditState::changed, this, &FamilyPersonEditScreen::refresh);
    connect(m_state, &FamilyPersonEditState::message, this,
            [this](const QString &text) { page_messages::show(this, text); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QuenmoorAppBar(m_state->title());
    auto *back = new QPushButton;
    back->setIcon(pageIcon(PageIcon::ArrowBack, QColor(0xFFD6DEE4)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *stack = RouteStack::of(this))
            stack->close(this);
    });
    bar->setLeading(back);
    outer->addWidget(bar);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);

    m_portrait = new QLabel;
    m_portrait->setFixedSize(112, 112);
    m_portrait->setAlignment(Qt::AlignCenter);
    column->addWidget(m_portrait, 0, Qt::AlignHCenter);
    m_photo = button(QString(), ButtonKind::Outlined);
    m_photo->setObjectName(QStringLiteral("profilePhotoButton"));
    connect(m_photo, &QPushButton::clicked, this, &FamilyPersonEditScreen::pickPhoto);
    column->addWidget(m_photo, 0, Qt::AlignHCenter);

    // Equal stretch makes three fields share the width, while a single one takes the whole row.
    const auto row = [&](std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        for (QWidget *w : widgets)
            line->addWidget(w, 1);
        column->addLayout(line);
    };
    row({field(Field::FirstName, QStringLiteral("First name")), field(Field::MiddleName, QStringLiteral("Middle name")),
         field(Field::LastName, QStringLiteral("Last name"))});
    row({field(Field::BirthName, QStringLiteral("Birth / maiden name"))});

    auto *sexColumn = new QVBoxLayout;
    sexColumn->setSpacing(4);
    sexColumn->addWidget(page_style::label(QStringLiteral("Sex"), 12, 600, QColor(quenmoor::kSecondaryText)));
    m_sex = new QComboBox;
    m_sex->setObjectName(QStringLiteral("sexBox"));
    for (const auto &[label, value] : FamilyPersonEditState::sexChoices())
        m_sex->addItem(label, value);
    // The lookup compares the stored value, not the label: an empty sex finds "Not specified" at
    // index 0, while "female" in lower case matches none of the four and gives -1.
    const int start = m_sex->findData(m_state->sex());
    // A stored value the drop-down does not offer is kept as it is until a choice is made.
    if (start >= 0)
        m_sex->setCurrentIndex(start);
    else {
        m_sex->addItem(m_state->sex(), m_state->sex());
        m_sex->setCurrentIndex(m_sex->count() - 1);
    }
    // activated fires for a choice by the user and not for setCurrentIndex, so preselecting an
    // entry does not write to the state.
    connect(m_sex, &QComboBox::activated, this,
            [this](int index) { m_state->setSex(m_sex->itemData(index).toString()); });
    sexColumn->addWidget(m_sex);
    column->addLayout(sexColumn);

    row({field(Field::BirthDate, QStringLiteral("Birth date")),
         field(Field::BirthPlace, QStringLiteral("Birth place"))});
    row({field(Field::DeathDate, QStringLiteral("Death date")),
         field(Field::DeathPlace, QStringLiteral("Death place"))});
    row({field(Field::Biography, QStringLiteral("Biography"), 5)});
    row({field(Field::Notes, QStringLiteral("Research notes"), 4)});

    m_save = button(QStringLiteral("Save Person"), ButtonKind::Filled);
    m_save->setObjectName(QStringLiteral("savePersonButton"));
    m_save->setIcon(QIcon(iconPixmap(QStringLiteral("check"), 18, cream())));
    connect(m_save, &QPushButton::clicked, this, &FamilyPersonEditScreen::save);
    column->addWidget(m_save);
    column->addStretch(1);
    outer->addWidget(page_style::scrollArea(content), 1);
    refresh();
}

// Builds label, editor and hidden error label for one value and files the last two under the
// field's index. The caller puts the returned box into a layout, which gives it a parent.
QWidget *FamilyPersonEditScreen::field(Field field, const QString &label, int lines)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(page_style::label(label, 12, 600, QColor(quenmoor::kSecondaryText)));
    QWidget *editor = nullptr;
    if (lines <= 1) {
        auto *line = new QLineEdit(m_state->field(field));
        line->setPlaceholderText(label);
        connect(line, &QLineEdit::textChanged, this,
                [this, field](const QString &text) { m_state->setField(field, text); });
        editor = line;
    } else {
        auto *text = new QPlainTextEdit(m_state->field(field));
        // Five lines give 22 * 5 + 12 = 122 pixels, four give 100.
        text->setFixedHeight(22 * lines + 12);
        // This signal carries no text, so the lambda reads the editor back. The editor is also the
        // sender, so the pointer is valid whenever the lambda runs.
        connect(text, &QPlainTextEdit::textChanged, this,
                [this, field, text] { m_state->setField(field, text->toPlainText()); });
        editor = text;
    }
    // The name follows the enum's number: FirstName becomes field0, Biography field8. Reordering
    // the enum changes these names.
    editor->setObjectName(QStringLiteral("field%1").arg(int(field)));
    layout->addWidget(editor);
    auto *error = page_style::label(QString(), 11, 600, QColor(0xFFE57373));
    error->hide();
    layout->addWidget(error);
    m_editors[field] = editor;
    m_errors[field] = error;
    return box;
}

void FamilyPersonEditScreen::refresh()
{
    const QString path = m_state->profilePhotoPath();
    // A path whose file is gone is passed on as empty; the button text depends on the path alone.
    m_portrait->setPixmap(avatar(!path.isEmpty() && QFileInfo::exists(path) ? path : QString(), 56));
    m_photo->setText(m_state->photoButtonText());
    m_save->setText(m_state->isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save Person"));
    m_save->setEnabled(!m_state->isSaving());
    for (int i = 0; i < FamilyPersonEditState::FieldCount; ++i) {
        // Errors stay hidden until the first save attempt, so a new form does not open with
        // "Required" under the names.
        const QString error = m_checked ? m_state->fieldError(Field(i)) : QString();
        m_errors[i]->setText(error);
        m_errors[i]->setVisible(!error.isEmpty());
    }
}

void FamilyPersonEditScreen::save()
{
    // Reading the editors again makes the check and the stored person match what the form shows.
    for (int i = 0; i < FamilyPersonEditState::FieldCount; ++i)
        m_state->setField(Field(i), editorText(m_editors[i]));
    // Set before the state's save, because a failed check emits changed inside that call and
    // refresh must already show the errors.
    m_checked = true;
    // The guard turns null once the screen is destroyed, so a late result neither emits nor
    // closes. Listeners of saved hear the result before the route closes.
    const bool started = m_state->save([guard = QPointer<FamilyPersonEditScreen>(this)](qint64 result) {
        if (!guard)
            return;
        emit guard->saved(result);
        if (auto *stack = RouteStack::of(guard))
            stack->close(guard, QVariant(result));
    });
    if (!started)
        refresh();
}

void FamilyPersonEditScreen::pickPhoto()
{
    FileSelectionOptions options;
    options.title = QStringLiteral("Choose Profile Photo");
    options.typeGroups = {{QStringLiteral("Images"),
                           {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                            QStringLiteral("png"), QStringLiteral("webp")}}};
    try {
        // An empty optional or an empty path leaves the present photo alone. A chosen path goes to
        // the state, whose changed signal redraws portrait and button.
        const std::optional<QString> path = nativePlugins::fileSelection()->openFile(this, options);
        if (path && !path->isEmpty())
            m_state->setProfilePhotoPath(*path);
    } catch (const std::exception &error) {
        page_messages::show(this, QStringLiteral("Could not choose a photo: ") + QString::fromUtf8(error.what()));
    }
}
