/*
 * Collects catalog details for one video, shared details for a selection of videos, or a new file
 * name, in three forms. Each constructor builds the fields and wires the buttons to accept or
 * reject; nothing is stored here, so the caller reads result(), changes() or name() from the
 * dialog after it was accepted and before it is destroyed. The single form starts from existing
 * values and returns a whole record, while the batch form starts blank and reports the ticked
 * rows. Both put their rows in a scrolling body between a fixed title and fixed buttons.
 */
#include "screens/videos/video_dialogs.h"

#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The page_style colours are packed numbers with an alpha part, which fromRgba keeps and the plain
// QColor constructor for such a number would ignore.
const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);

// Set on the dialog, the sheet reaches every field below it, so the fields need no styling of
// their own. The dimmed rule for disabled fields matters in the batch form, where unticked rows
// are disabled. The single arg call with three values fills %1 to %3 in one pass, so text inside a
// colour is not searched for markers again.
QString fieldSheet()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; }"
                          "QLineEdit:disabled, QPlainTextEdit:disabled { color: %2; border-color: %3; }")
        .arg(page_style::css(page_style::gold(0.45)), page_style::css(quenmoor::withOpacity(quenmoor::kGreyBlue, 0.5)),
             page_style::css(page_style::gold(0.15)));
}

QLineEdit *lineField(const QString &objectName, const QString &hint, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    // Qt shows the hint only while the field is empty and leaves it out of text(), so it cannot
    // end up in a saved value.
    field->setPlaceholderText(hint);
    return field;
}

// A text field of two to four lines.
QPlainTextEdit *areaField(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *field = new QPlainTextEdit(text, parent);
    field->setObjectName(objectName);
    // The height follows the font: with a line spacing of 16 the field may range from 50 to 82
    // pixels. The extra 18 is more than the 14 pixels that fieldSheet takes above and below the
    // text (6 + 6 padding, 1 + 1 border).
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * 2 + 18);
    field->setMaximumHeight(line * 4 + 18);
    return field;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    return page_style::label(text, 12, QFont::DemiBold, kGrey, false, parent);
}

QPushButton *saveButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setProperty("buttonStyle", "filled");
    button->setIcon(quenmoorIcons::icon(QStringLiteral("check_mark"), QColor::fromRgba(quenmoor::kOnGold), 16));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter in a line
    // field would then press it.
    button->setAutoDefault(false);
    return button;
}

// The dialog's body in a scroll area, so that it scrolls when the window is small.
QVBoxLayout *scrollingBody(QDialog *dialog, QVBoxLayout *outer)
{
    // The returned layout belongs to the content widget, so rows added to it scroll. The stretch
    // of 1 gives the scroll area the spare height of the outer layout. It joins that layout at the
    // time of the call, so call this after adding the title and before adding the buttons.
    auto *content = new QWidget(dialog);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(8);
    auto *scroll = page_style::scrollArea(content, dialog);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    return layout;
}

} // namespace

VideoMetadataDialog::VideoMetadataDialog(const VideoFile &video, const VideoMetadata &metadata, QWidget *parent)
    : QDialog(parent), m_path(video.path)
{
    setObjectName(QStringLiteral("videoMetadataDialog"));
    setWindowTitle(QStringLiteral("Edit Video Details"));
    setFixedWidth(620);
    setStyleSheet(fieldSheet());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 18, 22, 18);
    outer->setSpacing(10);
    outer->addWidget(page_style::label(QStringLiteral("Edit Video Details"), 18, QFont::Bold, kIvory, false, this));
    outer->addWidget(page_style::label(video.name, 14, QFont::Bold, kIvory, false, this));
    QVBoxLayout *body = scrollingBody(this, outer);

    // The list is joined with commas because result() splits the text at commas again; the tags
    // follow the same rule.
    m_people = lineField(QStringLiteral("videoPeople"), QStringLiteral("Separate names with commas"),
                         metadata.people.join(QStringLiteral(", ")), this);
    m_date = lineField(QStringLiteral("videoDate"), QStringLiteral("Example: Summer 1998"), metadata.approximateDate,
                       this);
    m_location = lineField(QStringLiteral("videoLocation"), QString(), metadata.location, this);
    m_description = areaField(QStringLiteral("videoDescription"), metadata.description, this);
    m_tags = lineField(QStringLiteral("videoTags"), QStringLiteral("Separate tags with commas"),
                       metadata.tags.join(QStringLiteral(", ")), this);
    m_notes = areaField(QStringLiteral("videoNotes"), metadata.notes, this);
    const std::pair<QString, QWidget *> rows[] = {{QStringLiteral("People"), m_people},
                                                  {QStringLiteral("Date / Approximate Date"), m_date},
                                                  {QStringLiteral("Location"), m_location},
                                                  {QStringLiteral("Description"), m_description},
                                                  {QStringLiteral("Tags"), m_tags},
                                                  {QStringLiteral("Notes"), m_notes}};
    // The fields were created with the dialog as parent; adding them to the body's layout moves
    // them under the scrolled content widget.
    for (const auto &[label, field] : rows) {
        body->addWidget(fieldLabel(label, this));
        body->addWidget(field);
    }
    body->addSpacing(4);
    body->addWidget(page_style::label(
        QStringLiteral(
            "These details are stored in the Keldmark Veyra catalog. The video file itself is not modified."),
        12, QFont::Normal, kGrey, true, this));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *save = saveButton(QStringLiteral("Save"), QStringLiteral("videoMetadataSave"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    outer->addLayout(page_style::dialogButtons(cancel, save));
}

// Starts from a default record, not from the metadata given to the constructor, so a field that is
// not set here comes back with its default value. A detail added to the form must therefore be
// read here too. The path comes from the video, so the record names the right file even if the
// metadata was blank. Text of nothing but spaces becomes empty.
VideoMetadata VideoMetadataDialog::result() const
{
    VideoMetadata metadata;
    metadata.path = m_path;
    metadata.people = splitVideoList(m_people->text());
    metadata.tags = splitVideoList(m_tags->text());
    metadata.approximateDate = m_date->text().trimmed();
    metadata.location = m_location->text().trimmed();
    metadata.description = m_description->toPlainText().trimmed();
    metadata.notes = m_notes->toPlainText().trimmed();
    return metadata;
}

VideoBatchMetadataDialog::VideoBatchMetadataDialog(int count, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("videoBatchMetadataDialog"));
    const QString title = QStringLiteral("Edit %1 Selected Videos").arg(count);
    setWindowTitle(title);
    setFixedWidth(650);
    setStyleSheet(fieldSheet());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 18, 22, 18);
    outer->setSpacing(10);
    outer->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, this));
    outer->addWidget(page_style::label(QStringLiteral("Check only the fields you want to change. Unchecked fields stay "
                                                      "exactly as they are. A checked blank field clears that field."),
                                       13, QFont::Normal, kGrey, true, this));
    QVBoxLayout *body = scrollingBody(this, outer);
    // The position in this table is the row's number in m_checks, m_fields and the object names,
    // and changes() reads rows 0 to 5 by it. Reordering or inserting a row means changing the
    // numbers there as well.
    const std::tuple<QString, QString, bool> rows[] = {
        {QStringLiteral("People"), QStringLiteral("Separate names with commas"), false},
        {QStringLiteral("Date / Approximate Date"), QStringLiteral("Example: Summer 1998"), false},
        {QStringLiteral("Location"), QString(), false},
        {QStringLiteral("Description"), QString(), true},
        {QStringLiteral("Tags"), QStringLiteral("Separate tags with commas"), false},
        {QStringLiteral("Notes"), QString(), true}};
    int index = 0;
    for (const auto &[label, hint, area] : rows) {
        auto *check = new QCheckBox(label, this);
        check->setObjectName(QStringLiteral("batchCheck%1").arg(index));
        // The two field types are siblings, so one branch needs the cast to give the conditional a
        // common pointer type. areaField takes no hint, which is why the rows marked true have an
        // empty one.
        QWidget *field = area ? static_cast<QWidget *>(
                             areaField(QStringLiteral("batchField%1").arg(index), QString(), this))
                              : lineField(QStringLiteral("batchField%1").arg(index), hint, QString(), this);
        // The toggled signal comes only on a change, so the disabled state that matches an
        // unticked box has to be set by hand. Unticking later disables the field but keeps its
        // text.
        field->setEnabled(false);
        connect(check, &QCheckBox::toggled, field, &QWidget::setEnabled);
        body->addWidget(check);
        body->addWidget(field);
        m_checks << check;
        m_fields << field;
        ++index;
    }
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *apply = saveButton(QStringLiteral("Apply Changes"), QStringLiteral("videoBatchApply"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    outer->addLayout(page_style::dialogButtons(cancel, apply));
}

// A row that is not ticked is skipped even if its field holds text, and its member keeps the
// default value. A ticked blank row is still assigned: ticking Location and typing nothing sets
// location to an empty string.
VideoBatchMetadataChanges VideoBatchMetadataDialog::changes() const
{
    const auto text = [this](int row) {
        QWidget *field = m_fields.at(row);
        // The cast gives null for a multi-line field. The static cast below it relies on the
        // constructor making fields of just these two types.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->text();
        return static_cast<QPlainTextEdit *>(field)->toPlainText();
    };
    const auto ticked = [this](int row) { return m_checks.at(row)->isChecked(); };
    VideoBatchMetadataChanges changes;
    if (ticked(0))
        changes.people = splitVideoList(text(0));
    if (ticked(1))
        changes.approximateDate = text(1).trimmed();
    if (ticked(2))
        changes.location = text(2).trimmed();
    if (ticked(3))
        changes.description = text(3).trimmed();
    if (ticked(4))
        changes.tags = splitVideoList(text(4));
    if (ticked(5))
        changes.notes = text(5).trimmed();
    return changes;
}

RenameVideoDialog::RenameVideoDialog(const QString &initialName, const QString &extension, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("renameVideoDialog"));
    setWindowTitle(QStringLiteral("Rename video"));
    setMinimumWidth(420);
    setStyleSheet(fieldSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(page_style::label(QStringLiteral("Rename video"), 18, QFont::Bold, kIvory, false, this));
    layout->addWidget(fieldLabel(QStringLiteral("File name (without extension)"), this));
    m_field = new QLineEdit(initialName, this);
    m_field->setObjectName(QStringLiteral("renameVideoField"));
    // Enter is handled here alone: with auto-default off on both buttons, it does not press one of
    // them as well.
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(m_field);
    layout->addWidget(page_style::label(QStringLiteral("The original extension will be preserved: ") + extension, 12,
                                        QFont::Normal, kGrey, true, this));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *rename = new QPushButton(QStringLiteral("Rename"), this);
    rename->setObjectName(QStringLiteral("renameVideoButton"));
    rename->setProperty("buttonStyle", "filled");
    rename->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(page_style::dialogButtons(cancel, rename));
    // With the whole name selected, the first key typed replaces it; an arrow key keeps it for a
    // small edit.
    m_field->setFocus();
    m_field->selectAll();
}

// Returns the text as typed, neither trimmed nor checked, and without the extension. An empty
// field can be accepted too and gives an empty string.
QString RenameVideoDialog::name() const
{
    return m_field->text();
}
