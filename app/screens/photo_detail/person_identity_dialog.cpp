/*
 * Shows the dialogs that ask who a face or a photo name belongs to. PersonIdentityPicker::show()
 * loads the candidates in the background, opens PersonIdentityDialog and passes its selection to
 * the caller's callback. In the dialog, each change of the name field refilters the candidates and
 * rebuilds the result rows; a chosen row, the suggestion button or Enter ends in finishWith(),
 * which stores the selection and closes the dialog. When the typed text is to become an alias,
 * FamilyTreePersonSearchDialog picks the tree person first, and the alias is saved before the
 * selection is returned.
 */
#include "screens/photo_detail/person_identity_dialog.h"

#include "catalog_edits/person_link_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/photo_person_name_store.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/photo_detail_icons.h"
#include "screens/photo_detail/photo_detail_panels.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A label of the dialog, with room for the accents of capitals ("Ü", "Å") above its line.
QLabel *textLabel(const QString &text, int size, int weight, bool secondary = false)
{
    QLabel *label = page_style::label(text, size, weight,
                                      quenmoor::role(secondary ? quenmoor::kSecondaryText : quenmoor::kBodyText));
    page_style::keepInkInside(label);
    return label;
}

// The face's thumbnail in a rounded square, or a face outline on the surface colour.
QLabel *faceSquare(const std::optional<DetectedFaceRecord> &face)
{
    QPixmap pixmap(110, 110);
    // A new pixmap has undefined content. The corners outside the clip path are never painted, so
    // they have to be made transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, 110, 110), 12, 12);
    painter.setClipPath(rounded);
    QImage thumbnail;
    // A missing path, a missing file and a file that cannot be decoded all leave the image null,
    // which leads to the face outline below.
    if (face && !face->thumbnailPath.isEmpty() && QFileInfo::exists(face->thumbnailPath))
        thumbnail.load(face->thumbnailPath);
    if (!thumbnail.isNull()) {
        drawImageCover(painter, QRectF(0, 0, 110, 110), thumbnail);
    } else {
        painter.fillRect(QRectF(0, 0, 110, 110), quenmoor::role(quenmoor::kPanel));
        // The 52 pixel outline is centred in the 110 pixel square: (110 - 52) / 2 = 29.
        painter.drawPixmap(29, 29, detailIconPixmap(DetailIcon::Face, 52, quenmoor::role(quenmoor::kSecondaryText)));
    }
    // The painter must let go of the pixmap before the label takes it over.
    painter.end();
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("identityFace"));
    label->setPixmap(pixmap);
    label->setFixedSize(110, 110);
    return label;
}

// Shared by the result rows of both dialogs. The selector names the frame class, so the labels
// inside a row do not take on the hover background.
QString rowSheet()
{
    return QStringLiteral("ClickableFrame { background: transparent; border-radius: 4px; }"
                          "ClickableFrame:hover { background: %1; }")
        .arg(quenmoor::css(quenmoor::role(quenmoor::kPanelHover)));
}

} // namespace

// Returns before anything is shown; the answer arrives later through done. If the context widget
// is gone by the time the load ends, neither a dialog nor a message appears and done is not
// called. If loading fails, the user sees a message and done gets nullopt.
void PersonIdentityPicker::show(QWidget *context, const QStringList &knownPhotoNames,
                                const std::optional<DetectedFaceRecord> &face, const PersonIdentityOptions &options,
                                Done done)
{
    QPointer<QWidget> guard(context);
    async::run(
        context, [] { return PersonIdentityCandidates::load(DatabaseHelper::instance()); },
        [guard, knownPhotoNames, face, options, done](PersonIdentityCandidates::Loaded loaded) {
            if (!guard)
                return;
            auto *dialog = new PersonIdentityDialog(PersonIdentityCandidates(std::move(loaded), knownPhotoNames,
                                                                             options),
                                                    face, guard->window());
            // open() below does not wait for the user, so the dialog has to live on the heap and
            // delete itself once it is closed.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // finished is emitted after accept as well as after reject, so the caller also hears
            // about a cancelled dialog. The selection is read while the dialog still exists.
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done] {
                if (done)
                    done(dialog->selection());
            });
            dialog->open();
        },
        [guard, done](std::exception_ptr error) {
            if (!guard)
                return;
            page_messages::show(guard, QStringLiteral("Could not load people: ") + errorText(error));
            if (done)
                done(std::nullopt);
        });
}

void PersonIdentityPicker::applyToFace(SqlExecutor &db, const DetectedFaceRecord &face,
                                       const PersonIdentitySelection &selection)
{
    person_identity::applyToFace(db, face, selection);
}

// Builds the fixed parts once: the face, the explanation, the optional suggestion card, the name
// field and the Cancel button. Only the content of m_results changes afterwards, through
// rebuild(). The candidates are moved into the dialog, so all filtering works on its own copy of
// the loaded data.
PersonIdentityDialog::PersonIdentityDialog(PersonIdentityCandidates candidates,
                                           const std::optional<DetectedFaceRecord> &face, QWidget *parent)
    : QDialog(parent), m_candidates(std::move(candidates))
{
    const PersonIdentityOptions &options = m_candidates.options();
    QString title = QStringLiteral("Who is this?");
    if (options.familyTreeOnly) {
        const QString name = options.currentPersonName.trimmed();
        title = QStringLiteral("Link %1 to Family Tree").arg(name.isEmpty() ? QStringLiteral("person") : name);
    }
    QVBoxLayout *layout = photo_detail_panels::dialogLayout(this, title);

    auto *content = new QWidget;
    // The fixed size keeps the dialog from growing or shrinking as the number of results changes
    // with each typed letter; the results scroll instead.
    content->setFixedSize(700, 620);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(faceSquare(face), 0, Qt::AlignTop);
    auto *explanation = new QVBoxLayout;
    explanation->setSpacing(10);
    explanation->addWidget(
        textLabel(options.familyTreeOnly
                      ? QStringLiteral("Search for the matching person in your Family Tree. Choosing a "
                                       "person keeps the current name as an alias.")
                      : QStringLiteral("Search Family Tree names, aliases, or existing people. You can "
                                       "also enter a new person."),
                  14, QFont::Normal));
    // The card stays the same while the user types, since the suggestion comes from the options
    // and was resolved when the candidates were built.
    if (m_candidates.hasSuggestion()) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("suggestionCard"));
        card->setStyleSheet(
            QStringLiteral("QFrame#suggestionCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(quenmoor::css(quenmoor::role(quenmoor::kPanel)), quenmoor::css(quenmoor::gold(0.35))));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto *sparkle = new QLabel;
        sparkle->setPixmap(quenmoorIcons::pixmap(QStringLiteral("sparkle"), quenmoor::gold(), 22));
        row->addWidget(sparkle);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString shown = m_candidates.suggestionShownName();
        texts->addWidget(textLabel(QStringLiteral("Suggested: ") + shown, 14, QFont::Bold));
        texts->addWidget(textLabel(m_candidates.suggestedPerson()
                                       ? QStringLiteral("Recognition suggestion \u2022 Family Tree")
                                       : QStringLiteral("Recognition suggestion"),
                                   12, QFont::Normal, true));
        row->addLayout(texts, 1);
        const QString buttonText = options.familyTreeOnly ? QStringLiteral("Link") : QStringLiteral("Confirm ") + shown;
        auto *confirm = new QPushButton;
        confirm->setObjectName(QStringLiteral("suggestionButton"));
        confirm->setMaximumWidth(220);
        // The text is cut to 190 pixels, which leaves 30 of the button's 220 for its padding and
        // frame. The tooltip holds the uncut text, so a long name can still be read in full.
        confirm->setText(page_style::buttonText(confirm->fontMetrics().elidedText(buttonText, Qt::ElideRight, 190)));
        confirm->setToolTip(page_style::plainToolTip(buttonText));
        connect(confirm, &QPushButton::clicked, this, [this] { finishWith(m_candidates.suggestionSelection()); });
        row->addWidget(confirm);
        explanation->addWidget(card);
    }
    explanation->addStretch(1);
    header->addLayout(explanation, 1);
    column->addLayout(header);

    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("identityNameField"));
    m_field->setPlaceholderText(QStringLiteral("Dad, Mary Turner, Robert James Ellison..."));
    m_field->addAction(detailIcon(DetailIcon::PersonSearch, quenmoor::role(quenmoor::kSecondaryText)),
                       QLineEdit::LeadingPosition);
    m_field->setToolTip(QStringLiteral("Name or alias"));
    column->addWidget(textLabel(QStringLiteral("Name or alias"), 12, QFont::Normal, true));
    column->addWidget(m_field);

    m_results = new QWidget;
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(2);
    column->addWidget(page_style::scrollArea(m_results), 1);
    layout->addWidget(content);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default, so Enter in the name field could otherwise press
    // Cancel and discard the input.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(page_style::dialogButtons(cancel, nullptr));

    // The order matters: rebuild() reads only the candidate lists, so they must be refiltered for
    // the new text before the rows are made.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_candidates.setFieldText(text);
        rebuild();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &PersonIdentityDialog::submitFreeText);
    // No text has been set yet, so this first call puts up the hint to start typing.
    rebuild();
    m_field->setFocus();
}

// The heading is also entered in m_rows, with an empty action. shownRowTitles() therefore lists it
// among the rows, while activateRow() passes over it.
void PersonIdentityDialog::addSection(const QString &title)
{
    QLabel *label = textLabel(title, 13, QFont::Bold);
    label->setContentsMargins(4, 10, 0, 4);
    m_resultsLayout->addWidget(label);
    m_rows.append({title, {}});
}

// Adds a result both as a clickable frame and as an entry of m_rows, so that activateRow() runs
// the same action as a click. The subtitle line is left out when it is empty.
void PersonIdentityDialog::addRow(const QString &title, const QString &subtitle, bool enabled,
                                  std::function<void()> run)
{
    auto *row = new ClickableFrame;
    row->setStyleSheet(rowSheet());
    row->setEnabled(enabled);
    row->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(1);
    layout->addWidget(textLabel(title, 14, QFont::Normal));
    if (!subtitle.isEmpty())
        layout->addWidget(textLabel(subtitle, 12, QFont::Normal, true));
    m_resultsLayout->addWidget(row);
    // A disabled row loses its action altogether, so it can be started neither by a click nor
    // through activateRow().
    std::function<void()> action = enabled ? std::move(run) : std::function<void()>();
    if (action)
        connect(row, &ClickableFrame::clicked, this, action);
    m_rows.append({title, action});
}

// Throws away all rows and builds them anew from the candidate lists. The layout and m_rows are
// cleared together and filled in the same order, so the titles reported by shownRowTitles() match
// what is on screen. A section without candidates gets no heading.
void PersonIdentityDialog::rebuild()
{
    photo_detail_panels::clearLayout(m_resultsLayout);
    m_rows.clear();
    if (m_candidates.queryIsEmpty()) {
        QLabel *empty = textLabel(QStringLiteral("Start typing to search identities."), 14, QFont::Normal, true);
        empty->setAlignment(Qt::AlignCenter);
        // Equal stretches above and below hold the hint in the middle of the results area.
        m_resultsLayout->addStretch(1);
        m_resultsLayout->addWidget(empty);
        m_resultsLayout->addStretch(1);
        return;
    }
    if (!m_candidates.aliasCandidates().isEmpty()) {
        addSection(QStringLiteral("Aliases"));
        // The row's action keeps its own copy of the candidate, because the next setFieldText()
        // clears the list that this reference points into.
        for (const PersonIdentityCandidates::AliasCandidate &candidate : m_candidates.aliasCandidates())
            addRow(candidate.alias, QStringLiteral("Alias for ") + candidate.person.displayName(), true,
                   [this, candidate] {
                       finishWith(PersonIdentityCandidates::selectionForFamily(candidate.person, candidate.alias));
                   });
    }
    if (!m_candidates.treeCandidates().isEmpty()) {
        addSection(QStringLiteral("Family Tree"));
        for (const FamilyPerson &person : m_candidates.treeCandidates()) {
            const QString span = person.lifeSpan().trimmed();
            addRow(person.displayName(),
                   span.isEmpty() ? QStringLiteral("Family Tree") : span + QStringLiteral(" \u2022 Family Tree"),
                   person.id.has_value(),
                   [this, person] { finishWith(PersonIdentityCandidates::selectionForFamily(person)); });
        }
    }
    if (!m_candidates.photoNameCandidates().isEmpty()) {
        addSection(QStringLiteral("Existing people"));
        for (const QString &name : m_candidates.photoNameCandidates())
            addRow(name, QStringLiteral("Photo person"), true, [this, name] {
                finishWith(PersonIdentitySelection{name, std::nullopt, name});
            });
    }
    // In tree-only mode the answer has to be a tree person, so neither of these two rows is
    // offered. With no match, the results area then stays empty.
    if (!m_candidates.options().familyTreeOnly) {
        m_resultsLayout->addWidget(new QuenmoorDivider);
        const QString typed = m_candidates.typedText();
        addRow(QStringLiteral("Link \"%1\" to Family Tree\u2026").arg(typed),
               QStringLiteral(
                   "Use this when the name you typed is an alias such as Dad, Grandma, Bunty, or a nickname."),
               true, [this] { linkTypedAliasToTree(); });
        addRow(QStringLiteral("Use \"%1\" as a new person").arg(typed),
               QStringLiteral("Keep this as a photo-only person for now. You can link the identity to the tree later."),
               true, [this] { submitFreeText(); });
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    m_resultsLayout->addStretch(1);
}

QStringList PersonIdentityDialog::shownRowTitles() const
{
    QStringList titles;
    for (const auto &row : m_rows)
        titles.append(row.first);
    return titles;
}

// Runs the first row that has both this title and an action. If "Dad" is an alias and also an
// existing photo name, the alias wins, because its section is added first. Returns false when the
// title is absent or belongs only to headings and disabled rows.
bool PersonIdentityDialog::activateRow(const QString &title)
{
    for (const auto &row : m_rows)
        if (row.first == title && row.second) {
            row.second();
            return true;
        }
    return false;
}

// The selection must be stored before accept(), which emits finished; the handler set up in show()
// reads it right then.
void PersonIdentityDialog::finishWith(const PersonIdentitySelection &selection)
{
    m_selection = selection;
    accept();
}

// Without a selection, as for blank text or an unmatched name in tree-only mode, the dialog simply
// stays open.
void PersonIdentityDialog::submitFreeText()
{
    if (const std::optional<PersonIdentitySelection> selection = m_candidates.submitFreeText())
        finishWith(*selection);
}

// Makes the typed text an alias of a tree person and then answers with that person. The steps
// depend on each other: choose the person, save the alias, and finish only when the save has
// succeeded.
void PersonIdentityDialog::linkTypedAliasToTree()
{
    const QString typed = m_candidates.typedText();
    if (typed.isEmpty())
        return;
    std::optional<FamilyPerson> person;
    // A set m_chooser takes the place of the search dialog and supplies the person directly.
    if (m_chooser) {
        person = m_chooser(this, typed);
    } else {
        // The search dialog starts with up to 100 of the people already loaded, so it has
        // something to show before its first query.
        FamilyTreePersonSearchDialog chooser(
            typed, m_candidates.treePeople().mid(0, PersonIdentityCandidates::kMaxSearchResults), this);
        if (chooser.exec() == QDialog::Accepted)
            person = chooser.chosen();
    }
    // An alias can only point to a person with an id. exec() runs its own event loop, so this
    // dialog may have been closed while the person was being chosen.
    if (!person || !person->id || !isVisible())
        return;
    const qint64 id = *person->id;
    const FamilyPerson chosen = *person;
    // The save may outlast the dialog, so the callbacks go through a guarded pointer instead of
    // this.
    QPointer<PersonIdentityDialog> self(this);
    async::run(
        this, [typed, id] { catalog_edits::setPersonAlias(DatabaseHelper::instance(), typed, id); },
        [self, chosen, typed] {
            // A dialog that was closed during the save must not be accepted afterwards. The typed
            // text becomes the entered label, next to the tree person's own name.
            if (self && self->isVisible())
                self->finishWith(PersonIdentityCandidates::selectionForFamily(chosen, typed));
        },
        [self](std::exception_ptr error) {
            // The dialog stays open after a failed save, with the typed text still in the field,
            // so the user can try again or pick another row.
            if (self)
                page_messages::show(self, QStringLiteral("Could not save the alias: ") + errorText(error));
        });
}

// Lists the given people at once; from then on, each change of the field asks the tree store
// through searchTree(), unlike the identity dialog, which filters in memory.
FamilyTreePersonSearchDialog::FamilyTreePersonSearchDialog(const QString &typed, QList<FamilyPerson> initialPeople,
                                                           QWidget *parent)
    : QDialog(parent)
{
    const QString title = QStringLiteral("Who does \"%1\" mean?").arg(typed);
    QVBoxLayout *layout = photo_detail_panels::dialogLayout(this, title);
    auto *content = new QWidget;
    content->setFixedSize(600, 500);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(textLabel(QStringLiteral("Search Family Tree"), 12, QFont::Normal, true));
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("Example: Margaret Ann Lewis"));
    m_field->addAction(quenmoorIcons::icon(QStringLiteral("search_list"), quenmoor::role(quenmoor::kSecondaryText)),
                       QLineEdit::LeadingPosition);
    column->addWidget(m_field);
    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(page_style::scrollArea(list), 1);
    layout->addWidget(content);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(page_style::dialogButtons(cancel, nullptr));
    connect(m_field, &QLineEdit::textChanged, this, &FamilyTreePersonSearchDialog::searchTree);
    showPeople(initialPeople);
    m_field->setFocus();
}

void FamilyTreePersonSearchDialog::searchTree(const QString &text)
{
    // Kept as a member because showPeople() chooses its message for an empty list by it.
    m_searchText = text.trimmed();
    const QString search = m_searchText;
    QPointer<FamilyTreePersonSearchDialog> self(this);
    async::run(
        this, [search] { return DatabaseHelper::instance().familyTree().getFamilyPeople(search); },
        [self](QList<FamilyPerson> people) {
            // The answer can come after the dialog was closed or destroyed; it is dropped then.
            if (self && self->isVisible())
                self->showPeople(people.mid(0, PersonIdentityCandidates::kMaxSearchResults));
        },
        [](std::exception_ptr) {});
}

// Replaces the list with at most 100 people. The limit is applied here as well, so it holds for
// the initial list too, whatever its length. m_shown keeps exactly the people on screen, for
// shownNames().
void FamilyTreePersonSearchDialog::showPeople(const QList<FamilyPerson> &people)
{
    photo_detail_panels::clearLayout(m_listLayout);
    m_shown = people.mid(0, PersonIdentityCandidates::kMaxSearchResults);
    if (m_shown.isEmpty()) {
        // An empty list without a search text means that the tree has nobody to show; with one, it
        // means that nothing matched.
        QLabel *empty = textLabel(m_searchText.isEmpty() ? QStringLiteral("No Family Tree people found.")
                                                         : QStringLiteral("No matching Family Tree people."),
                                  14, QFont::Normal, true);
        empty->setAlignment(Qt::AlignCenter);
        m_listLayout->addStretch(1);
        m_listLayout->addWidget(empty);
        m_listLayout->addStretch(1);
        return;
    }
    for (int i = 0; i < m_shown.size(); ++i) {
        // A copy, since the click handler needs the person after m_shown has been replaced.
        const FamilyPerson person = m_shown[i];
        // Dividers go between rows only, so three people get two of them.
        if (i > 0)
            m_listLayout->addWidget(new QuenmoorDivider);
        auto *row = new ClickableFrame;
        row->setStyleSheet(rowSheet());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto *tree = new QLabel;
        tree->setPixmap(quenmoorIcons::pixmap(QStringLiteral("family_tree"), quenmoor::gold(), 20));
        line->addWidget(tree);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(textLabel(person.displayName(), 14, QFont::Normal));
        if (!person.lifeSpan().trimmed().isEmpty())
            texts->addWidget(textLabel(person.lifeSpan(), 12, QFont::Normal, true));
        line->addLayout(texts, 1);
        m_listLayout->addWidget(row);
        // Rows of people without an id are shown but do nothing when clicked, so an accepted
        // dialog always holds a person who can be linked.
        if (person.id)
            connect(row, &ClickableFrame::clicked, this, [this, person] {
                // Set before accept(), because the caller reads chosen() as soon as exec()
                // returns.
                m_chosen = person;
                accept();
            });
    }
    m_listLayout->addStretch(1);
}

QStringList FamilyTreePersonSearchDialog::shownNames() const
{
    QStringList names;
    for (const FamilyPerson &person : m_shown)
        names.append(person.displayName());
    return names;
}
