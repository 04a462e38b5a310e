/*
 * Walks the user through photos whose people need a human decision, one photo at a time.
 * PersonReviewQueueState holds the position and the records; the queue dialog's buttons call it,
 * and its changed signal makes rebuild replace the body. A click on a face opens the
 * identification, which can open the tree chooser, and each of these two keeps its result in a
 * member before accept, so that the dialog beneath can read it in the accepted handler. Decoding
 * and people searches go through async::run, and their callbacks check that the dialog is still
 * there.
 */
#include "screens/photos/person_review_queue_dialog.h"

#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);
// The photo pane gets 5 of 9 parts of the width: (980 - 40 margins - 18 gap) * 5 / 9 is about 512,
// so this leaves about two image pixels per logical pixel.
constexpr int kPhotoDecodeWidth = 1100;
constexpr int kFaceSize = 94;

QLabel *text(const QString &value, int size, int weight, const QColor &color, QWidget *parent, bool wrap = true)
{
    QLabel *label = page_style::label(value, size, weight, color, wrap, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Auto-default is turned off because Enter in a text field would otherwise also press whichever
// button the dialog takes as its default.
QPushButton *button(const QString &label, QWidget *parent, std::optional<PageIcon> icon = std::nullopt)
{
    auto *b = new QPushButton(page_style::buttonText(label), parent);
    if (icon)
        b->setIcon(pageIcon(*icon, kIvory));
    b->setAutoDefault(false);
    return b;
}

// Empties a layout, including nested ones. Deleting an item does not delete its widget, so the
// widget is handled separately. deleteLater is needed because the call can come from a click on
// one of these very widgets: Remove can lead through the state and rebuild to this function while
// the button is still sending its signal.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout itself, so this one delete frees it.
        delete item;
    }
}

// The photo fitted inside a black area with rounded corners.
class FittedPhoto final : public QWidget {
public:
    // A null image is allowed and gives a plain black area; photoPane uses that for a missing file
    // and while the decode is running.
    FittedPhoto(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
    {
        setMinimumSize(200, 200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(clip, Qt::black);
        if (m_image.isNull())
            return;
        painter.setClipPath(clip);
        // A 4000x3000 photo in a 500x600 pane becomes 500x375 and starts at y = (600 - 375) / 2 =
        // 112.5.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// A face crop cut to fill the square, or the face icon when there is none.
class FaceThumbnail final : public QWidget {
public:
    FaceThumbnail(const QString &path, QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kFaceSize, kFaceSize);
        // The decode runs right here in the constructor and is asked for at 188x188, twice the
        // tile, which leaves enough pixels for a display scale of 2. An empty path or a missing
        // file leaves the image null, and paintEvent draws the icon.
        if (!path.isEmpty() && QFileInfo::exists(path))
            m_image = refused_photo::decode(path, QSize(kFaceSize, kFaceSize) * 2, Qt::KeepAspectRatioByExpanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(clip, QColor(0, 0, 0, 110));
        painter.setClipPath(clip);
        if (!m_image.isNull()) {
            drawImageCover(painter, QRectF(rect()), m_image);
            return;
        }
        const QPixmap icon = pageIconPixmap(PageIcon::Person, 44, kGrey, devicePixelRatioF());
        painter.drawPixmap(QRectF((width() - 44) / 2.0, (height() - 44) / 2.0, 44, 44), icon, QRectF(icon.rect()));
    }

private:
    QImage m_image;
};

} // namespace

// ---- the tree chooser ----------------------------------------------------------------

FamilyTreeChooserDialog::FamilyTreeChooserDialog(const QList<FamilyPerson> &people, Search search, QWidget *parent)
    : QDialog(parent), m_searchPeople(std::move(search))
{
    // An empty search function falls back to the database. Whichever is used gets called from the
    // work part of async::run, so it must not touch widgets.
    if (!m_searchPeople)
        m_searchPeople = [](const QString &text) {
            return DatabaseHelper::instance().familyTree().getFamilyPeople(text);
        };
    setObjectName(QStringLiteral("familyTreeChooser"));
    setWindowTitle(QStringLiteral("Choose from Family Tree"));
    setFixedSize(560, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(10);
    layout->addWidget(text(QStringLiteral("Choose from Family Tree"), 18, QFont::Bold, kIvory, this, false));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("familyTreeChooserSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search Family Tree"));
    m_search->addAction(pageIcon(PageIcon::Search, kGrey), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(0);
    layout->addWidget(page_style::scrollArea(m_list, this), 1);
    auto *cancel = button(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(page_style::dialogButtons(cancel, nullptr));

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &typed) {
        const QString query = typed.trimmed();
        // The work gets its own copies of the function and the query, because the dialog may be
        // destroyed while the search runs.
        const Search searchPeople = m_searchPeople;
        QPointer<FamilyTreeChooserDialog> self(this);
        async::run(
            this, [searchPeople, query] { return searchPeople(query); },
            [self](QList<FamilyPerson> found) {
                // A closed dialog can exist a little longer until it is deleted, so visibility is
                // checked besides the pointer.
                if (self && self->isVisible())
                    self->showPeople(found);
            },
            [](const std::exception_ptr &) {});
    });
    showPeople(people);
    m_search->setFocus();
}

void FamilyTreeChooserDialog::choose(const FamilyPerson &person)
{
    // Must be set before accept: the accepted handler in openTreeChooser reads it while accept is
    // still running.
    m_chosen = person;
    accept();
}

// Replaces all rows, for the opening list as well as for search results. An empty list gives a
// message instead, whose wording depends on whether the field holds anything but spaces.
void FamilyTreeChooserDialog::showPeople(const QList<FamilyPerson> &people)
{
    m_people = people;
    clearLayout(m_rows);
    if (people.isEmpty()) {
        // Together with the stretch added at the end, this centres the message vertically.
        m_rows->addStretch(1);
        QLabel *none = text(m_search->text().trimmed().isEmpty() ? QStringLiteral("No Family Tree people found.")
                                                                 : QStringLiteral("No matching Family Tree people."),
                            15, QFont::Medium, kGrey, m_list);
        none->setObjectName(QStringLiteral("familyTreeChooserEmpty"));
        none->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(none);
    }
    for (qsizetype i = 0; i < people.size(); ++i) {
        if (i > 0)
            m_rows->addWidget(new QuenmoorDivider(Qt::Horizontal, m_list));
        // A copy, captured by the click handler: the row outlives this call and the list passed
        // in.
        const FamilyPerson person = people.at(i);
        auto *row = new ClickableFrame(m_list);
        row->setObjectName(QStringLiteral("familyTreeChooserRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 8, 6, 8);
        line->setSpacing(12);
        line->addWidget(page_style::iconLabel(PageIcon::AccountTree, 22, kGold, row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(person.displayName(), 15, QFont::DemiBold, kIvory, row, false));
        if (!person.lifeSpan().isEmpty())
            texts->addWidget(text(person.lifeSpan(), 12, QFont::Normal, kGrey, row, false));
        line->addLayout(texts, 1);
        connect(row, &ClickableFrame::clicked, this, [this, person] { choose(person); });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

// ---- the identification --------------------------------------------------------------

IdentifyFaceDialog::IdentifyFaceDialog(const QStringList &offeredNames, FamilyTreeChooserDialog::Search search,
                                       QWidget *parent)
    : QDialog(parent), m_offered(offeredNames), m_search(std::move(search))
{
    setObjectName(QStringLiteral("identifyFaceDialog"));
    setWindowTitle(QStringLiteral("Identify this face"));
    setFixedWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->setSpacing(10);
    layout->addWidget(text(QStringLiteral("Identify this face"), 18, QFont::Bold, kIvory, this, false));
    layout->addWidget(text(QStringLiteral("Choose an existing Photos person, choose someone from the Family Tree, or "
                                          "type a new person name."),
                           13, QFont::Normal, kGrey, this));
    layout->addWidget(text(QStringLiteral("Person"), 12, QFont::DemiBold, kGold, this, false));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("identifyFaceName"));
    m_field->setPlaceholderText(QStringLiteral("Search or enter a name"));
    layout->addWidget(m_field);
    auto *tree = button(QStringLiteral("Choose from Family Tree"), this, PageIcon::AccountTree);
    tree->setObjectName(QStringLiteral("identifyFaceTree"));
    layout->addWidget(tree);
    m_chipsHeading = text(QStringLiteral("Existing Photos people"), 12, QFont::DemiBold, kGold, this, false);
    layout->addWidget(m_chipsHeading);
    m_chips = new QWidget(this);
    auto *flow = new FlowLayout(m_chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);

    auto *cancel = button(QStringLiteral("Cancel"), this);
    auto *identify = button(QStringLiteral("Identify"), this, PageIcon::Check);
    identify->setObjectName(QStringLiteral("identifyFaceSubmit"));
    identify->setProperty("filled", true);
    layout->addSpacing(4);
    layout->addLayout(page_style::dialogButtons(cancel, identify));

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(identify, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Typing drops the id of a person picked from the tree, since the edited text may no longer be
    // that person's name. The chips are then rebuilt for the new text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_pending = typed;
        m_personId.reset();
        redraw();
    });
    connect(tree, &QPushButton::clicked, this, &IdentifyFaceDialog::openTreeChooser);
    redraw();
    m_field->setFocus();
}

QStringList IdentifyFaceDialog::chipNames() const
{
    return PersonReviewQueueState::chipNames(m_offered, m_pending);
}

// A chip passes its own name; the Identify button and Enter pass nothing, and the pending text is
// used. After trimming, an empty name is ignored and the dialog stays open, so a name submitted
// here is not empty.
void IdentifyFaceDialog::submit(const std::optional<QString> &value)
{
    const QString name = value.value_or(m_pending).trimmed();
    if (name.isEmpty())
        return;
    m_result = name;
    accept();
}

// Sets the pending name without writing it to the field: a changed field text would fire
// textChanged, and its handler would clear the id set here. The user still has to press Identify
// or a chip.
void IdentifyFaceDialog::personChosen(const FamilyPerson &person)
{
    m_pending = person.displayName().trimmed();
    m_personId = person.id;
    redraw();
}

// Runs the search with an empty query first and opens the chooser when the people arrive, so it
// has its list from the start. If the load fails, nothing opens and this dialog stays as it was.
void IdentifyFaceDialog::openTreeChooser()
{
    const FamilyTreeChooserDialog::Search search = m_search ? m_search : [](const QString &query) {
        return DatabaseHelper::instance().familyTree().getFamilyPeople(query);
    };
    QPointer<IdentifyFaceDialog> self(this);
    async::run(
        this, [search] { return search(QString()); },
        [self, search](QList<FamilyPerson> people) {
            if (!self || !self->isVisible())
                return;
            auto *chooser = new FamilyTreeChooserDialog(people, search, self);
            chooser->setAttribute(Qt::WA_DeleteOnClose);
            chooser->setWindowModality(Qt::WindowModal);
            self->m_chooser = chooser;
            // The raw chooser pointer is still valid here: accepted is emitted from within accept,
            // and a dialog deleted on close is deleted later, from the event loop.
            connect(chooser, &QDialog::accepted, self, [self, chooser] {
                if (self && chooser->chosen())
                    self->personChosen(*chooser->chosen());
            });
            chooser->open();
        },
        [](const std::exception_ptr &) {});
}

void IdentifyFaceDialog::redraw()
{
    clearLayout(m_chips->layout());
    const QStringList chips = chipNames();
    for (const QString &name : chips) {
        auto *chip = new QPushButton(pageIcon(PageIcon::Person, kGold), page_style::buttonText(name), m_chips);
        chip->setObjectName(QStringLiteral("identifyFaceChip"));
        chip->setAutoDefault(false);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; }")
                .arg(page_style::css(page_style::gold(0.45))));
        connect(chip, &QPushButton::clicked, this, [this, name] { submit(name); });
        m_chips->layout()->addWidget(chip);
    }
    m_chipsHeading->setVisible(!chips.isEmpty());
    m_chips->setVisible(!chips.isEmpty());
    // The width is fixed, so this fits the height to the number of chip rows.
    adjustSize();
}

// ---- the queue -----------------------------------------------------------------------

PersonReviewQueueDialog::PersonReviewQueueDialog(std::shared_ptr<PersonReviewQueueState> state, QWidget *parent,
                                                 FamilyTreeChooserDialog::Search search)
    : QDialog(parent), m_state(std::move(state)), m_search(std::move(search))
{
    setObjectName(QStringLiteral("personReviewQueue"));
    setWindowTitle(QStringLiteral("People — Visual Review"));
    setFixedSize(980, 720);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(page_style::iconLabel(PageIcon::Review, 24, kGold, this));
    header->addWidget(text(QStringLiteral("People — Visual Review"), 20, QFont::Bold, kIvory, this, false));
    m_headerPosition = text(QString(), 14, QFont::Normal, kGrey, this, false);
    m_headerPosition->setObjectName(QStringLiteral("reviewHeaderPosition"));
    header->addWidget(m_headerPosition);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("reviewClose"));
    close->setIcon(pageIcon(PageIcon::Clear, kIvory));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(new QuenmoorDivider(Qt::Horizontal, this));

    // The body is emptied and refilled by rebuild; the header and the bar below stay and just get
    // new texts and states.
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    layout->addWidget(new QuenmoorDivider(Qt::Horizontal, this));

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_nameLinks = button(QString(), this, PageIcon::AccountTree);
    m_nameLinks->setObjectName(QStringLiteral("reviewNameLinks"));
    bar->addWidget(m_nameLinks);
    bar->addStretch(1);
    m_previous = button(QStringLiteral("Previous"), this, PageIcon::ArrowBack);
    m_previous->setObjectName(QStringLiteral("reviewPrevious"));
    bar->addWidget(m_previous);
    m_position = text(QString(), 14, QFont::DemiBold, kIvory, this, false);
    m_position->setObjectName(QStringLiteral("reviewPosition"));
    bar->addWidget(m_position);
    m_next = button(QStringLiteral("Next"), this, PageIcon::ArrowForward);
    m_next->setObjectName(QStringLiteral("reviewNext"));
    m_next->setLayoutDirection(Qt::RightToLeft);
    bar->addWidget(m_next);
    bar->addSpacing(12);
    m_notSure = button(QStringLiteral("Not Sure — Next"), this);
    m_notSure->setObjectName(QStringLiteral("reviewNotSure"));
    bar->addWidget(m_notSure);
    m_done = button(QStringLiteral("Done — Leave Faces Unidentified"), this, PageIcon::Check);
    m_done->setObjectName(QStringLiteral("reviewDone"));
    m_done->setProperty("filled", true);
    bar->addWidget(m_done);
    layout->addLayout(bar);

    PersonReviewQueueState *s = m_state.get();
    connect(m_previous, &QPushButton::clicked, s, &PersonReviewQueueState::previous);
    connect(m_next, &QPushButton::clicked, s, &PersonReviewQueueState::next);
    connect(m_notSure, &QPushButton::clicked, s, &PersonReviewQueueState::notSure);
    connect(m_done, &QPushButton::clicked, this, [this] { m_state->markCurrentDone(); });
    connect(m_nameLinks, &QPushButton::clicked, this, [this] {
        // Closing comes first, so the finished handlers, which make the preview modal again, are
        // done before the receiver hides it. The dialog still exists for the emit because deletion
        // on close is deferred.
        reject();
        emit nameLinksRequested();
    });
    connect(s, &PersonReviewQueueState::changed, this, &PersonReviewQueueDialog::rebuild);
    rebuild();
}

// The filter sits on the application because the presses of interest go to other windows.
// Returning early on an unchanged value keeps the install and remove calls in step with the flag.
void PersonReviewQueueDialog::setClosesOnOutsidePress(bool closes)
{
    if (closes == m_closesOnOutsidePress)
        return;
    m_closesOnOutsidePress = closes;
    if (closes)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Closes the queue on a press in a window beneath it and eats that press, so the control under the
// pointer does not react. Returning true stops an event; the rest go on to the base class.
bool PersonReviewQueueDialog::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter also sees events of objects that are not widgets, which the cast below
    // could not take.
    if (!m_closesOnOutsidePress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    QWidget *window = static_cast<QWidget *>(watched)->window();
    // The release belonging to an eaten press is eaten too, once. This comes before the visibility
    // check because the dialog is hidden by then.
    if (event->type() == QEvent::MouseButtonRelease && m_swallowRelease && window == m_swallowRelease) {
        m_swallowRelease.clear();
        return true;
    }
    // Presses inside the queue itself end here. Those in an identification opened over it fall
    // through the loop, since that window is not one of its parents.
    if (event->type() != QEvent::MouseButtonPress || !isVisible() || window == this)
        return QDialog::eventFilter(watched, event);
    // Only the windows this dialog lies over: its parent's window and theirs.
    for (QWidget *under = parentWidget() ? parentWidget()->window() : nullptr; under;
         under = under->parentWidget() ? under->parentWidget()->window() : nullptr) {
        // With the queue over the preview and the preview over the main window, the loop visits
        // the preview first and then the main window; a press in either closes the queue.
        if (under == window) {
            m_swallowRelease = window;
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Redraws everything from the state: at construction, on each changed signal and when a photo has
// been decoded. The record comes from the state and is null with nothing to show, so it is used
// during this call and not kept; the click handlers hold copies instead.
void PersonReviewQueueDialog::rebuild()
{
    const PersonReviewQueueState &s = *m_state;
    const PhotoCatalogMetadata *record = s.current();
    m_headerPosition->setText(s.queue().isEmpty() ? QString() : s.positionText());
    m_headerPosition->setVisible(!s.queue().isEmpty());
    m_position->setText(s.positionText());
    m_previous->setEnabled(s.canGoPrevious());
    m_next->setEnabled(s.canGoNext());
    m_notSure->setEnabled(s.canSkip());
    m_done->setEnabled(s.canMarkDone());
    m_nameLinks->setText(s.nameLinkButtonText());
    m_nameLinks->setVisible(s.ambiguousLinks() > 0);

    clearLayout(m_bodyLayout);
    if (!record) {
        QLabel *empty = text(QStringLiteral("No photo face reviews remain."), 16, QFont::Medium, kGrey, m_body, false);
        empty->setObjectName(QStringLiteral("reviewEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addWidget(empty, 1);
        return;
    }
    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addWidget(photoPane(*record, m_body), 5);
    columns->addWidget(detailsPane(*record, m_body), 4);
    m_bodyLayout->addLayout(columns, 1);
}

QWidget *PersonReviewQueueDialog::photoPane(const PhotoCatalogMetadata &record, QWidget *parent)
{
    const QString path = record.filePath;
    if (!QFileInfo::exists(path)) {
        auto *missing = new FittedPhoto(QImage(), parent);
        auto *layout = new QVBoxLayout(missing);
        QLabel *label = text(QStringLiteral("Photo file unavailable"), 15, QFont::Medium, kGrey, missing, false);
        label->setObjectName(QStringLiteral("reviewPhotoUnavailable"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return missing;
    }
    // m_imagePath says which photo m_image is for or is being decoded for. Rebuilding for the same
    // photo, as after removing a tag, reuses the image. It also ends the cycle: the finished
    // decode calls rebuild, which comes back here with an equal path and starts nothing.
    if (m_imagePath != path) {
        m_imagePath = path;
        m_image = QImage();
        QPointer<PersonReviewQueueDialog> self(this);
        async::run(
            this, [path] { return PhotoThumbnailCache::decode(path, kPhotoDecodeWidth); },
            [self, path](QImage image) {
                // If the user moved to another photo meanwhile, this result is dropped and the
                // newer decode fills the pane.
                if (!self || self->m_imagePath != path)
                    return;
                self->m_image = std::move(image);
                self->rebuild();
            },
            [](const std::exception_ptr &) {});
    }
    auto *photo = new FittedPhoto(m_image, parent);
    photo->setObjectName(QStringLiteral("reviewPhoto"));
    return photo;
}

// Builds the scrolling column on the right: file name, tags with their Remove buttons,
// unidentified faces and the button to the full details. It is made anew by each rebuild that has
// a record, so lasting state belongs in m_state or in the dialog's members.
QWidget *PersonReviewQueueDialog::detailsPane(const PhotoCatalogMetadata &record, QWidget *parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(10);
    QLabel *name = text(QFileInfo(record.filePath).fileName(), 20, QFont::Bold, kIvory, content);
    name->setObjectName(QStringLiteral("reviewFileName"));
    column->addWidget(name);
    column->addWidget(text(QStringLiteral("People: ") + record.people.join(QStringLiteral(", ")), 14, QFont::Normal,
                           kIvory, content));
    column->addWidget(text(QStringLiteral("People tags and unidentified faces are reviewed separately. Remove any "
                                          "incorrect People tag. If the tags are right but the remaining faces are "
                                          "unknown, mark this photo done."),
                           13, QFont::Normal, kGrey, content));

    column->addSpacing(4);
    column->addWidget(text(QStringLiteral("People already tagged"), 15, QFont::Bold, kGold, content, false));
    for (const QString &entry : record.people) {
        QFrame *card = page_style::card(content, 8);
        card->setObjectName(QStringLiteral("reviewPersonCard"));
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(10);
        line->addWidget(page_style::iconLabel(PageIcon::Person, 20, kGold, card));
        line->addWidget(text(entry, 14, QFont::Bold, kIvory, card), 1);
        auto *remove = button(QStringLiteral("Remove"), card);
        remove->setObjectName(QStringLiteral("reviewRemoveTag"));
        // The entry is captured by copy: removing the tag can change the people list that the loop
        // variable refers to, and the pane itself can then be replaced.
        connect(remove, &QPushButton::clicked, this, [this, entry] { m_state->removePersonTag(entry); });
        line->addWidget(remove);
        column->addWidget(card);
    }

    column->addSpacing(4);
    column->addWidget(text(QStringLiteral("Unidentified Faces"), 15, QFont::Bold, kGold, content, false));
    column->addWidget(text(QStringLiteral("These faces are not assigned to any of the People tags above."), 13,
                           QFont::Normal, kGrey, content));
    const QList<DetectedFaceRecord> faces = m_state->unidentifiedFaces(record.filePath);
    if (faces.isEmpty()) {
        QLabel *none = text(QStringLiteral("No unidentified face thumbnails are available for this photo."), 13,
                            QFont::Normal, kGrey, content);
        none->setObjectName(QStringLiteral("reviewNoFaces"));
        column->addWidget(none);
    } else {
        auto *tiles = new QWidget(content);
        auto *flow = new FlowLayout(tiles, 10, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const DetectedFaceRecord &face : faces)
            flow->addWidget(faceTile(face, tiles));
        column->addWidget(tiles);
    }
    column->addSpacing(6);
    auto *details = button(QStringLiteral("Open Full Photo Details"), content, PageIcon::Image);
    details->setObjectName(QStringLiteral("reviewOpenDetails"));
    connect(details, &QPushButton::clicked, this, [this] {
        // Asked at the click, not when the pane is built. With no index the queue stays open;
        // otherwise the index is taken before reject, whose handlers run first, and the receiver
        // gets the plain number.
        const std::optional<int> index = m_state->detailIndex();
        if (!index)
            return;
        reject();
        emit detailsRequested(*index);
    });
    column->addWidget(details, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page_style::scrollArea(content, parent);
}

QWidget *PersonReviewQueueDialog::faceTile(const DetectedFaceRecord &face, QWidget *parent)
{
    auto *tile = new ClickableFrame(parent);
    tile->setObjectName(QStringLiteral("reviewFaceTile"));
    tile->setCursor(Qt::PointingHandCursor);
    // The thumbnail's 94 plus the margins of 8 on both sides gives 110, so the pane's width of
    // about 410 holds three tiles and their gaps of 10 in a row (350); four would need 470.
    tile->setFixedWidth(kFaceSize + 16);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(new FaceThumbnail(face.thumbnailPath, tile), 0, Qt::AlignHCenter);
    QLabel *unknown = text(QStringLiteral("Unknown face"), 12, QFont::Bold, kIvory, tile, false);
    unknown->setAlignment(Qt::AlignCenter);
    layout->addWidget(unknown);
    QLabel *hint = text(QStringLiteral("Click to identify"), 11, QFont::Normal, kGrey, tile, false);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    connect(tile, &ClickableFrame::clicked, this, [this, face] { identify(face); });
    return tile;
}

void PersonReviewQueueDialog::identify(const DetectedFaceRecord &face)
{
    if (!face.id)
        return;
    QPointer<PersonReviewQueueDialog> self(this);
    // The names arrive through a callback, so the queue may have been closed by then; no dialog is
    // opened in that case.
    m_state->loadOfferedNames([self, face](QStringList offered) {
        if (!self || !self->isVisible())
            return;
        // An empty m_search is passed on as it is; the dialogs after it replace it with the
        // database query.
        auto *dialog = new IdentifyFaceDialog(offered, self->m_search, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        self->m_identify = dialog;
        // The name and the person id are read while the dialog still exists. Nothing is redrawn
        // here: the view follows the state's changed signal.
        connect(dialog, &QDialog::accepted, self, [self, dialog, face] {
            if (self)
                self->m_state->identifyFace(face, dialog->name(), dialog->familyPersonId());
        });
        dialog->open();
    });
}
